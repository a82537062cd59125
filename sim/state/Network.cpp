/*
 * Gathers the wired and the wireless adapters from their two registry branches into one list,
 * under the machine lock, and publishes the adapters' NDIS events. Nothing is cached: each call
 * reads the registry anew, so a change of cable shows in the next list.
 */
#include "sim/state/Network.h"

#include <ipifcons.h>
#include <netcfgx.h>

#include "sim/state/Wireless.h"

namespace sim {
namespace {

// Added to a wireless adapter's key name, so 1 becomes 101. The indexes stay distinct while those
// below Network are under 100.
constexpr DWORD kFirstWirelessIndex = 100;

Interface InterfaceOf(const Node& node, DWORD index, bool link) {
    return {.node = node,
            .index = index,
            .type = node.Number("Type").value_or(MIB_IF_TYPE_ETHERNET),
            .description = node.Text("Name").value_or(""),
            .mac = node.Data("Mac").value_or(Bytes()),
            .guid = node.Text("Guid").value_or(""),
            .characteristics = node.Number("Characteristics"),
            .link = link,
            .dhcp = node.Flag("Dhcp"),
            .address = link ? node.Text("Address").value_or("0.0.0.0") : "0.0.0.0"};
}

}  // namespace

std::vector<Interface> Interfaces() {
    const MachineLock lock;
    std::vector<Interface> all;
    for (const Node& node : Network().Children()) {
        all.push_back(InterfaceOf(node, std::stoul(node.Name()), node.Flag("Link")));
    }
    for (const Node& node : WirelessAdapters().Children()) {
        all.push_back(InterfaceOf(node, kFirstWirelessIndex + std::stoul(node.Name()), IsAssociated(node)));
        all.back().type = MIB_IF_TYPE_ETHERNET;
        all.back().characteristics = NCF_PHYSICAL;
    }
    return all;
}

void RaiseNdisEvent(const char* eventClass, const Node& adapter) {
    const auto guid = adapter.Text("Guid");
    Publish(NdisChannel(eventClass), adapter.Text("Name").value_or("") + "\n" + (guid ? "\\DEVICE\\" + *guid : ""));
}

void SetCable(bool in, const Node& adapter) {
    // Set before the event, so that a receiver that looks at the interfaces finds the new state.
    adapter.Set("Link", in);
    RaiseNdisEvent(in ? kMediaConnect : kMediaDisconnect, adapter);
}

}  // namespace sim
