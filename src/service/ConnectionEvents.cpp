#include "service/ConnectionEvents.h"

#include "common/HelperProgram.h"
#include "common/IpAddress.h"
#include "common/LogonUser.h"
#include "common/OsVersion.h"
#include "common/ServiceState.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Security.h"
#include "platform/Text.h"
#include "suite/AdapterList.h"
#include "suite/Settings.h"

namespace tarnex {
namespace {

constexpr int kRadioToggledCommand = 20;
constexpr int kAddressTries = 5;
constexpr DWORD kRetryPauseMs = 1000;

// These settings forbid: 0 allows the launch, and one that cannot be read does not.
bool Allowed(QUELT_SETTING setting) { return ReadBoolSetting(setting) == 0; }

enum class Address { None, Static, Dhcp };

template <class Config>
Address QueryAddress(uint32_t adapter, uint32_t (*query)(uint32_t, const ProfileApiHeader*, Config*),
                     bool (*isUsable)(std::string_view)) {
    Config config{};
    if (query(adapter, &kHeaderOf<Config>, &config) != 0 || !isUsable(FieldText(config.address))) return Address::None;
    return config.dhcp ? Address::Dhcp : Address::Static;
}

Address AwaitAddress(uint32_t adapter) {
    for (int attempt = 0; attempt < kAddressTries; ++attempt) {
        const IpStacks stacks = IpStackPresence().GetIpStackPresence();
        const Address address = stacks == eIpv4Only || stacks == eBothIpStacks
                                    ? QueryAddress(adapter, GetTcpIpConfig, IsUsableIPv4Address)
                                    : QueryAddress(adapter, GetTcpIpv6Config, IsUsableIPv6Address);
        if (address != Address::None) return address;
        if (!Clock::PauseUnless(g_serviceStopping.Get(), kRetryPauseMs)) break;
    }
    return Address::None;
}

// Nothing unless the adapter's active profile has a connection application.
std::optional<std::string> ConnectionCommand(uint32_t adapter) {
    _QUELT_WLAN_PROFILE_V120 profile{};
    const WipeOnExit wipe(profile);
    if (GetActiveProfile(adapter, &kHeaderOf<_QUELT_WLAN_PROFILE_V120>, &profile) != 0) return std::nullopt;
    if (!(profile.dwOptions & kOptionConnectionApp)) return std::nullopt;
    return TerminatedText(profile.szConnectionApp);
}

void LaunchAsLogonUser(const std::string& command) {
    CLogonUser user;
    StartAsUser(user.GetUserToken(), "", command);
}

void ServeConnectionEvents() {
    const Event radioToggled = Event::CreateOpen(ResetMode::Manual, "Global\\KOVRA_RF_TOGGLE_EVENT");
    const Event authenticated = Event::CreateOpen(ResetMode::Manual, "Global\\QUELT_AUTH_SUCCEEDED");
    const Event connected = Event::CreateOpen(ResetMode::Manual, "Global\\QUELT_CONN_APP_LAUNCH");
    if (!radioToggled || !authenticated || !connected || !g_hLauncherStop) return;

    // Anyone may set the first two events, and could keep the wait from ever reporting the stop event.
    while (!g_serviceStopping.Wait(0)) {
        switch (WaitAny({radioToggled.Get(), authenticated.Get(), g_hLauncherStop.Get(), connected.Get()})) {
            case WAIT_OBJECT_0:
                radioToggled.Reset();
                if (Allowed(eRadioMsgLaunch) || Allowed(eRadioAppLaunch)) LaunchHelperCommand();
                break;
            case WAIT_OBJECT_0 + 1: authenticated.Reset(); break;
            case WAIT_OBJECT_0 + 2: return;
            case WAIT_OBJECT_0 + 3:
                connected.Reset();
                if (Allowed(eAppAutoLaunch)) LaunchConnectionApplications();
                break;
            default: Clock::PauseUnless(g_serviceStopping.Get(), kRetryPauseMs);
        }
    }
}

}  // namespace

Event g_hLauncherStop;
Thread g_hLauncherThread;

DWORD ConnectionEventThread(const void* parameter) {
    try {
        if (parameter) ServeConnectionEvents();
    } catch (...) {
        // The rest of the service does without the launches.
    }
    return 0;
}

bool LaunchHelperCommand() {
    Handle token;
    return GetShellUserToken(&token) &&
           StartHelperAsUser(token.Get(), Format("Pivex.exe /CMD:%d", kRadioToggledCommand));
}

bool GetShellUserToken(Handle* token) {
    if (!IsOsVersion(eOsNtFamily)) return false;
    for (const RunningProcess& running : ListProcesses()) {
        if (ToUpper(running.fileName).find("EXPLORER") == std::string::npos) continue;

        const Process shell = Process::Open(running.id, PROCESS_ALL_ACCESS);
        Handle shellToken;
        if (!shell || !OpenProcessToken(shell.Get(), TOKEN_QUERY | TOKEN_DUPLICATE, shellToken.Put())) return false;
        *token = DuplicatePrimaryToken(shellToken.Get(), MAXIMUM_ALLOWED);
        return static_cast<bool>(*token);
    }
    return false;
}

void LaunchConnectionApplications() {
    const AdapterList list;
    for (const KovraAdapterRecord& adapter : list.Adapters()) {
        const auto command = ConnectionCommand(adapter.id);
        if (command && AwaitAddress(adapter.id) == Address::Dhcp) LaunchAsLogonUser(*command);
    }
}

}  // namespace tarnex
