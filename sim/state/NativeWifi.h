// Native Wifi as the stand-in wlanapi.dll shows it: every wireless adapter is an interface.
//
// An interface is connected, with the adapter's ActiveProfile, while the adapter's "Associated" is set. Like Windows it
// does not notice at once that the radio went off, and a connection that is asked for meanwhile waits for the radio.
//
// The library writes these lines to the journal:
//   WlanOpenHandle VERSION            WlanCloseHandle                  WlanRegisterNotification 0xMASK
//   WlanConnect PROFILE               WlanDisconnect                   WlanSetInterface autoconf on|off
//   WlanSetProfilePosition NAME N     WlanIhvControl                   WlanRegisterVirtualStationNotification 0|1
#pragma once

#include <windows.h>

#include <wlanapi.h>

#include "sim/state/Wireless.h"

namespace sim {

// "OpenClients" and "Allocations" count the handles and the memory that callers have yet to give back.
inline Node NativeWifi() { return Node("NativeWifi"); }

// An interface's values, all optional:
//   "AutoConfig", "BackgroundScan"   flags, on when absent
//   "State", "ConnectionMode"        a WLAN_INTERFACE_STATE and a WLAN_CONNECTION_MODE in place of the true ones
//   "HardwareRadioOff"               a flag; the software state is the adapter's "RadioOff"
//   "Reply1", "Reply4", ...          bytes that a query of this opcode gives in place of the true answer
//   "IhvReply", "IhvRequest"         what WlanIhvControl answers, and what it was last given
inline Node NativeInterface(const Node& adapter = WirelessAdapter()) { return adapter.Child("Native"); }
inline bool AutoConfigEnabled(const Node& adapter = WirelessAdapter()) {
    return NativeInterface(adapter).Number("AutoConfig") != 0u;
}

// Carries a WLAN_NOTIFICATION_DATA and then its data.
constexpr char kWlanChannel[] = "WlanNotifications";
// Reaches every client, in any process, that has registered for the source.
void NotifyWlan(DWORD source, DWORD code, ByteView data = {}, const Node& adapter = WirelessAdapter());

constexpr DWORD kGroupPolicyProfile = 1;
constexpr DWORD kPerUserProfile = 2;

struct NativeProfile {
    std::string name;
    DWORD flags = 0;
    std::string xml = {};
    Bytes customData = {};  // empty for none
};

// The interface's profile list, in order. Group-policy profiles always come first.
std::vector<NativeProfile> NativeProfiles(const Node& adapter = WirelessAdapter());
std::vector<std::string> NativeProfileNames(const Node& adapter = WirelessAdapter());
std::optional<NativeProfile> FindNativeProfile(const std::string& name, const Node& adapter = WirelessAdapter());

// Each change of the list is notified. Those that take a name give false when there is no such profile.

// Replaces the profile of that name where it stands; a new one goes to the top.
void SetNativeProfile(const NativeProfile& profile, const Node& adapter = WirelessAdapter());
bool DeleteNativeProfile(const std::string& name, const Node& adapter = WirelessAdapter());
bool MoveNativeProfile(const std::string& name, size_t position, const Node& adapter = WirelessAdapter());
// Also false when the new name is taken.
bool RenameNativeProfile(const std::string& name, const std::string& newName, const Node& adapter = WirelessAdapter());

}  // namespace sim
