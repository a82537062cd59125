// The suite's settings and the wireless adapters.
#pragma once

#include "sim/state/Machine.h"
#include "suite/KovraApi.h"

namespace sim {

// The adapter of a new sandbox.
constexpr uint32_t kFirstAdapter = 1;

// Whether the calling thread acts as the logged-on user.
bool Impersonating();

// Values named by their decimal id. Those of the subkey User take precedence for a thread that impersonates.
inline Node Settings() { return Node("Settings"); }
inline void SetSetting(uint32_t id, DWORD value) { Settings().Set(std::to_string(id), value); }
inline void SetSetting(uint32_t id, const std::string& text) { Settings().Set(std::to_string(id), text); }

std::optional<DWORD> NumberSetting(uint32_t id);
// Copies a text setting out for a library call, and gives the call's status.
uint32_t CopyTextSetting(uint32_t id, char* text, uint32_t size);

// One subkey for each adapter, named by its id; sim/machine/Wireless.reg shows the values.
inline Node WirelessAdapters() { return Node("Wireless"); }
inline Node WirelessAdapter(uint32_t id = kFirstAdapter) { return WirelessAdapters().Child(std::to_string(id)); }

KovraAdapterRecord AdapterRecordOf(const Node& adapter);

// A WPA2-PSK user profile that takes its address from DHCP.
_QUELT_WLAN_PROFILE_V120 MakeProfile(const std::string& name, const std::string& ssid, const std::string& passPhrase);

// The profile that the adapter is, or last was, associated with.
_QUELT_WLAN_PROFILE_V120 ActiveProfile(const Node& adapter);
void Associate(const _QUELT_WLAN_PROFILE_V120& profile, const Node& adapter = WirelessAdapter());
bool IsAssociated(const Node& adapter);

constexpr char kDriverEventChannel[] = "DriverEvents";
inline void RaiseDriverEvent(KovraEventCode code) { Publish(kDriverEventChannel, std::to_string(code)); }

}  // namespace sim
