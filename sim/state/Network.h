// The network interfaces as Windows sees them, and what NDIS tells WMI about them.
#pragma once

#include "sim/state/Machine.h"

namespace sim {

// The interfaces of a new sandbox.
constexpr DWORD kWiredInterface = 2;
constexpr DWORD kVirtualInterface = 3;

// One subkey for each interface that is not wireless, named by its index; sim/machine/Network.reg shows the values.
inline Node Network() { return Node("Network"); }
inline Node NetworkAdapter(DWORD index = kWiredInterface) { return Network().Child(std::to_string(index)); }

struct Interface {
    Node node;
    DWORD index;
    DWORD type;
    std::string description;
    Bytes mac;
    // Empty for an interface without an adapter.
    std::string guid;
    // Nothing when the network configuration does not list the adapter.
    std::optional<DWORD> characteristics;
    bool link;
    bool dhcp;
    std::string address;
};

// All of them. Like most drivers of their time, the wireless ones call themselves Ethernet.
std::vector<Interface> Interfaces();

constexpr char kMediaConnect[] = "MSNdis_StatusMediaConnect";
constexpr char kMediaDisconnect[] = "MSNdis_StatusMediaDisconnect";
constexpr char kAdapterArrival[] = "MSNdis_NotifyAdapterArrival";
constexpr char kAdapterRemoval[] = "MSNdis_NotifyAdapterRemoval";

// Each class of event has a channel, whose messages are "InstanceName\nDeviceName".
inline std::string NdisChannel(const std::string& eventClass) { return "Wmi_" + eventClass; }
// A value that the adapter lacks is null in the event.
void RaiseNdisEvent(const char* eventClass, const Node& adapter = NetworkAdapter());

// Gives the adapter its link and address, or takes them, and raises the event.
void SetCable(bool in, const Node& adapter = NetworkAdapter());

}  // namespace sim
