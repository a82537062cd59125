// Verbs for the management firmware and what leads up to it.
#include <cstdio>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "sim/simctl/Verb.h"
#include "sim/state/Firmware.h"
#include "sim/state/Profiles.h"

namespace sim {
namespace {

// Longest time, in milliseconds, that one call of Await may take. ConnectWith can make two such
// calls, so it can last about twice as long.
constexpr DWORD kSettleTimeoutMs = 5000;

// Tests the condition about every 20 ms until it holds or the time is up. The condition is tested
// before the deadline, so one that already holds costs no pause. Running out of time gives false,
// not an exception.
bool Await(const std::function<bool()>& condition) {
    for (const Deadline deadline(kSettleTimeoutMs); !condition(); Clock::Pause(20)) {
        if (deadline.Passed()) return false;
    }
    return true;
}

// The service reports that it runs a moment before it listens to the driver. Its dialog events appear after that.
bool AwaitListeningService() {
    const auto isService = [](const RunningProcess& process) { return EqualsNoCase(process.fileName, "Tarnex.exe"); };
    // With no such process the && skips the wait, so a connect without the service does not spend
    // five seconds here. Otherwise the event of the first dialog answer is polled for, as a sign
    // that the service has got as far as listening.
    return std::ranges::any_of(ListProcesses(), isService) &&
           Await([] { return static_cast<bool>(Event::Open(kDialogAnswers[0].event)); });
}

// The first argument names the profile and is its SSID as well unless --ssid gives another. A
// repeated option overrides the earlier one. "Home --ssid Net --admin" gives a profile Home for
// the network Net, with the default pass phrase and kPostLogonType.
Profile ProfileFrom(const Arguments& arguments) {
    Require(!arguments.empty() && !arguments[0].starts_with("--"));
    std::string ssid = arguments[0];
    std::string passPhrase = "sandbox-pass-phrase";
    bool admin = false;
    for (auto option = arguments.begin() + 1; option != arguments.end(); ++option) {
        if (*option == "--admin") {
            admin = true;
            continue;
        }
        // Checks that a value follows before the iterator moves on to it. The value itself is
        // taken as it stands, even if it begins with "--".
        Require((*option == "--ssid" || *option == "--psk") && option + 1 != arguments.end());
        std::string& value = *option == "--ssid" ? ssid : passPhrase;
        // The increment consumes the value, so that the loop's own increment lands on the next
        // option.
        value = *++option;
    }
    Profile profile = MakeProfile(arguments[0], ssid, passPhrase);
    if (admin) profile.dwProfileType = kPostLogonType;
    return profile;
}

void ConnectWith(const Arguments& arguments) {
    const Profile profile = ProfileFrom(arguments);
    const bool listening = AwaitListeningService();
    // Read before Connect, because a quick decision could otherwise be counted already, and the
    // wait below would run to its timeout for a change that had passed.
    const auto decisions = Firmware().Number("Decisions");
    if (!Connect(profile)) throw std::runtime_error("the store is damaged");
    // So that the next command sees the outcome. A profile that the service turns down by itself leaves no sign.
    if (listening && !Firmware().Flag("Absent")) Await([&] { return Firmware().Number("Decisions") != decisions; });
}

void Forget(const Arguments& arguments) {
    Require(arguments.size() == 1);
    // Both deletions run before either result is looked at, so a name stored as both types loses
    // both. It is an error only if neither existed, and then no event is announced.
    const bool user = DeleteStoredProfile(arguments[0], PROFILE_TYPE_USERPROFILE);
    const bool admin = DeleteStoredProfile(arguments[0], PROFILE_TYPE_ITPROFILE);
    if (!user && !admin) throw std::runtime_error("there is no such profile");
    Event::Open("Global\\QUELT_WLAN_PROFILE_DELETE_EVENT").Pulse();
}

void ShowFirmware(const Arguments& arguments) {
    if (arguments.empty()) {
        std::fputs(FirmwareListing().c_str(), stdout);
        return;
    }
    Require(arguments.size() == 1 && (arguments[0] == "present" || arguments[0] == "absent"));
    // Stores 1 or 0 in the flag and touches nothing else, so the firmware's profiles are still
    // there when it is put back in.
    Firmware().Set("Absent", arguments[0] == "absent");
}

// The answer is stored while the condition is evaluated. A wrong number of arguments stops before
// that, and an unknown name makes the condition false, so both end as bad usage.
void Dialog(const Arguments& arguments) { Require(arguments.size() == 1 && ChooseDialogAnswer(arguments[0])); }

void WriteEvent(const Arguments& arguments) {
    Require(arguments.size() == 1);
    // Sets the identifier alone; source, category, age and size keep the defaults of LogRecord.
    WriteLogRecord({ParseNumber(arguments[0])});
}

// The constructor of each element enters its own address in simctl's table, so the array needs
// static storage and must not become a local variable.
const Verb kVerbs[] = {
    {"connect", "NAME [--ssid S] [--psk P] [--admin]",
     "stores a WPA2-PSK profile, associates with it, raises LINK_UP and then DHCP_SUCCESS", ConnectWith},
    {"forget", "NAME", "deletes a stored profile and announces that", Forget},
    {"firmware", "[present|absent]", "prints the firmware's profiles, or puts the firmware in or takes it away",
     ShowFirmware},
    {"dialog", "accept|accept-all|reject|reject-all|none",
     "chooses what the user answers when asked about a profile; at first, accept", Dialog},
    {"eventlog", "ID", "writes a record of the firmware software to the Application log", WriteEvent},
};

}  // namespace
}  // namespace sim
