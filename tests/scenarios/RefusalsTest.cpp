// Each call on a worker's path refused once, at the start or during its work: the worker serves its next event.
#include "platform/Registry.h"
#include "sim/state/Firmware.h"
#include "sim/state/Network.h"
#include "suite/Names.h"
#include "tests/support/Firmware.h"
#include "tests/support/Import.h"
#include "tests/support/Refusals.h"

namespace tarnex::test {
namespace {

// Tells in each row below whether the refusal meets the worker while it starts or while it handles
// an event.
constexpr bool kAtStart = true;
constexpr bool kDuringWork = false;
constexpr DWORD kFailed = 0x80004005;
constexpr char kEngineKey[] = "Software\\Quelt\\Dadavavu\\EvTrace\\Eng";

// A NextEvent works in two stages. Calling it makes the event happen and fixes what to look for;
// the predicate it returns then tells whether the worker has served that one event. Names, counts
// and target states are thus taken at the moment of the call, not when a table row is built, so
// one NextEvent can be run several times. The predicates capture by value because they outlive the
// call.
class Refusals : public RefusalScenario {
protected:
    // Each event has a name of its own, so that what one did is never taken for another's.
    std::string Next(const char* stem) { return Format("%s%d", stem, ++m_events); }

    NextEvent ProfileDropped() {
        return [this] {
            const std::string name = Next("P");
            Drop(name + ".p50", ProfileFile(name));
            // The space after the name ends it: without it, a search for P1 would be met by the
            // line of P10.
            return [name] { return Contains(JournalLog(), "WifiImportProfile " + name + " "); };
        };
    }

    // Deletes or renames a guarded profile that is there, as a refused correction may have left one missing. The copy
    // that a refused rename leaves under its new name is the user's, and stays.
    NextEvent Tampered(const std::string& action) {
        return [this, action] {
            const Names present = sim::NativeProfileNames();
            // An earlier row may have left Campus missing; then Lobby is the one to tamper with.
            const std::string name = std::ranges::count(present, "Campus") ? "Campus" : "Lobby";
            const std::string renamed = action == "rename" ? Next("Mine") : "";
            Simctl(Format("native %s %s %s", action, name, renamed));
            return [renamed] {
                const Names names = sim::NativeProfileNames();
                // The size comes first, since a list still short of a profile has no second entry
                // to read. The two must stand at the head in this order. Of what follows, only
                // this call's new name is looked for, so a copy that stays from an earlier call
                // does not count against it.
                return names.size() >= 2 && names[0] == "Campus" && names[1] == "Lobby" &&
                       std::ranges::count(names, renamed) == 0;
            };
        };
    }

    NextEvent Connected() {
        return [this] {
            const std::string name = Next("Net");
            sim::Connect(AdminProfile(name));
            return [name] { return Contains(sim::FirmwareListing(), "admin " + name + "\n"); };
        };
    }

    NextEvent LogRecordWritten() {
        return [this] {
            // Each record says the opposite of the one before.
            const bool inControl = ++m_events % 2;
            // With m_events at 1 the record is 1104 and the value must become 1; the next call
            // makes it 2, the record 1105 and the value 0. What one record left therefore cannot
            // pass for the result of the next.
            sim::WriteLogRecord({inControl ? 1104u : 1105u});
            return [inControl] { return ReadMachineDword(kSuiteKey, "iZMGInControl") == DWORD{inControl}; };
        };
    }

    // The cable goes in when it is out, and out when it is in; the radio is to follow it.
    static NextEvent CableMoved() {
        return [] {
            // Read from the adapter at each call: with the link down, in is true and the radio
            // must go off; the next call finds the link up and wants the radio on again.
            const bool in = !sim::NetworkAdapter().Flag("Link");
            sim::SetCable(in);
            return [in] { return sim::WirelessAdapter().Flag("RadioOff") == in; };
        };
    }

    // The suite's traces reach the session only while the provider is enabled in it.
    static NextEvent Traced() {
        // Nothing is raised here. The enabled provider is itself the sign, so the outer call only
        // hands back the check.
        return [] {
            return [] {
                return sim::TraceSession("Kovra System Trace").Text("Provider") ==
                       "{E505C68B-05CA-4099-9EFB-1498F39C2285}";
            };
        };
    }

    static NextEvent Requested(const char* request, const char* served) {
        return [=] {
            // Counted before the signal, or a quick worker's answer would already be in the count
            // and never be seen as new. Lines of earlier events stay in the logs, so only a rise
            // counts, say from 2 to 3. The lambdas copy the two pointers and not their text, so
            // the arguments must outlive them, as string literals do.
            const size_t before = Occurrences(JournalLog() + TraceLog(), served);
            Signal(request);
            return [=] { return Occurrences(JournalLog() + TraceLog(), served) > before; };
        };
    }

    // Shared by the names and the log records, so the numbers rise over both. GoogleTest makes a
    // new fixture for each test, which begins again at 0.
    int m_events = 0;
};

TEST_F(Refusals, TheImportWatchesAndImportsAgain) {
    ExpectEachWorksAgain({
        {"ListFolder", ERROR_ACCESS_DENIED, kAtStart, ProfileDropped()},
        {"FindFirstChangeNotification", ERROR_ACCESS_DENIED, kAtStart, ProfileDropped()},
        {"FindNextChangeNotification", ERROR_FILE_NOT_FOUND, kDuringWork, ProfileDropped()},
        {"WifiImportProfile", kFailed, kDuringWork, ProfileDropped()},
        {"GetFileInformationByHandle", ERROR_ACCESS_DENIED, kDuringWork, ProfileDropped()},
    });
}

TEST_F(Refusals, TheGuardAndTheRenameHandlerCorrectAgain) {
    // In order before each start, so that a guard that a refusal keeps from its first run has nothing to do.
    m_beforeStart = [] {
        Simctl("prelogon Campus");
        Simctl("prelogon Lobby");
        for (const std::string& name : sim::NativeProfileNames()) {
            if (name != "Campus" && name != "Lobby") sim::DeleteNativeProfile(name);
        }
        // With only the two profiles left, putting Campus at index 0 settles the order, whichever
        // was made first.
        ASSERT_TRUE(sim::MoveNativeProfile("Campus", 0));
        ASSERT_EQ(sim::NativeProfileNames(), (Names{"Campus", "Lobby"}));
    };
    ExpectEachWorksAgain({
        {"WlanEnumInterfaces", ERROR_NOT_ENOUGH_MEMORY, kAtStart, Tampered("delete")},
        {"WlanEnumInterfaces", ERROR_NOT_ENOUGH_MEMORY, kAtStart, Tampered("rename")},
        {"EvtInitialize", kFailed, kAtStart, Tampered("delete")},
        {"WlanOpenHandle", ERROR_SERVICE_NOT_ACTIVE, kAtStart, Tampered("delete")},
        {"WlanRegisterNotification", ERROR_SERVICE_NOT_ACTIVE, kAtStart, Tampered("rename")},
        {"WlanGetProfileList", ERROR_NOT_ENOUGH_MEMORY, kDuringWork, Tampered("delete")},
        {"WlanGetProfileList", ERROR_NOT_ENOUGH_MEMORY, kDuringWork, Tampered("rename")},
        {"WlanGetProfile", ERROR_NOT_ENOUGH_MEMORY, kDuringWork, Tampered("delete")},
        {"WifiAddProfile", kFailed, kDuringWork, Tampered("delete")},
    });
}

TEST_F(Refusals, TheBackupIsMadeAgain) {
    // Two rows can share this one, since it counts the served line afresh at each call.
    const NextEvent backup = Requested("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION", "WifiBackupProfiles C:\\");
    ExpectEachWorksAgain({
        {"EvtInitialize", kFailed, kAtStart, backup},
        {"WifiBackupProfiles", kFailed, kDuringWork, backup},
        {"WifiRestoreProfiles", kFailed, kDuringWork,
         Requested("Global\\NCPA_START_PROFILE_RESTORE_FUNCTION", "WifiRestoreProfiles C:\\")},
    });
}

TEST_F(Refusals, TheFirmwareIsSynchronisedAgain) {
    ExpectEachWorksAgain({
        {"ZmglinkGetVersion", kFailed, kAtStart, Connected()},
        {"RegisterEventCallback", kFailed, kAtStart, Connected()},
        {"ZmglinkConnect", kFailed, kDuringWork, Connected()},
        {"ZmglinkEnumProfiles", kFailed, kDuringWork, Connected()},
        {"ZmglinkAddProfile", kFailed, kDuringWork, Connected()},
    });
}

TEST_F(Refusals, TheEventLogIsWatchedAgain) {
    ExpectEachWorksAgain({
        {"OpenEventLog", ERROR_ACCESS_DENIED, kAtStart, LogRecordWritten()},
        {"NotifyChangeEventLog", ERROR_ACCESS_DENIED, kAtStart, LogRecordWritten()},
        {"ReadEventLog", ERROR_ACCESS_DENIED, kDuringWork, LogRecordWritten()},
    });
}

TEST_F(Refusals, TheAdapterSwitchesAgain) {
    m_beforeStart = [] {
        sim::SetSetting(eAdapterSwitching, 1);
        sim::SetCable(false);
    };
    ExpectEachWorksAgain({
        {"CreateWbemLocator", kFailed, kAtStart, CableMoved()},
        {"ConnectServer", kFailed, kAtStart, CableMoved()},
        {"SetBlanket", kFailed, kAtStart, CableMoved()},
        {"ExecNotificationQueryAsync", kFailed, kAtStart, CableMoved()},
        {"GetIfTable", ERROR_NOT_SUPPORTED, kDuringWork, CableMoved()},
        {"GetAdaptersInfo", ERROR_NOT_SUPPORTED, kDuringWork, CableMoved()},
    });
}

TEST_F(Refusals, OneThatLastsHoldsUpNoStopAndLeavesNothingToTheNextRun) {
    m_beforeStart = [] {
        // The two rows with CableMoved need this. WlanOpenHandle is one of them because no guarded
        // profiles are prepared here to tamper with.
        sim::SetSetting(eAdapterSwitching, 1);
        sim::SetCable(false);
    };
    ExpectEachStopsWhileAskingAgain({
        {"FindFirstChangeNotification", ERROR_ACCESS_DENIED, kAtStart, ProfileDropped()},
        {"ZmglinkGetVersion", kFailed, kAtStart, Connected()},
        {"RegisterEventCallback", kFailed, kAtStart, Connected()},
        {"OpenEventLog", ERROR_ACCESS_DENIED, kAtStart, LogRecordWritten()},
        {"ConnectServer", kFailed, kAtStart, CableMoved()},
        {"WlanOpenHandle", ERROR_SERVICE_NOT_ACTIVE, kAtStart, CableMoved()},
        {"EnableTrace", ERROR_NO_SYSTEM_RESOURCES, kAtStart, Traced()},
        {"ServiceAlerts", kFailed, kAtStart, Traced()},
    });
}

TEST_F(Refusals, TheLauncherLaunchesAgain) {
    m_beforeStart = [] { sim::SetSetting(eRadioMsgLaunch, 0); };
    // The line break closes the command line, so a longer one that merely begins this way is not
    // counted.
    const NextEvent toggled = Requested("Global\\KOVRA_RF_TOGGLE_EVENT", "Pivex: Pivex.exe /CMD:20\n");
    ExpectEachWorksAgain({
        {"GetBoolSetting", kFailed, kDuringWork, toggled},
        {"Pivex", 1, kDuringWork, toggled},
    });
}

TEST_F(Refusals, TheStatisticsLogGoesOn) {
    const std::string folder = ScratchFolder();
    // The service holds the working file while it logs, so only its size can be read meanwhile.
    const auto size = [working = folder + "WLANTMPHTM.LOG"] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        return GetFileAttributesExA(working.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
    };
    m_started = [=] {
        ASSERT_TRUE(AwaitTrace("Waiting for Start/Stop events"));
        Simctl("log start " + folder + " 1");
        ASSERT_TRUE(Eventually([=] { return size() > 0; }));
    };
    // A running log needs no prompting: the event is the next growth of the working file, measured
    // from its size at the call.
    const NextEvent pass = [=] {
        const DWORD before = size();
        return [=] { return size() > before; };
    };
    ExpectEachWorksAgain({
        {"GetLinkStatistics", ERROR_GEN_FAILURE, kDuringWork, pass},
        {"GetRateStatistics", ERROR_GEN_FAILURE, kDuringWork, pass},
        {"GetConnectionInfo", ERROR_GEN_FAILURE, kDuringWork, pass},
    });
}

TEST_F(Refusals, TheTraceWorkersServeAgain) {
    const NextEvent snapshot = [] {
        const auto named = [] {
            return ReadMachineText("Software\\Quelt\\Dadavavu\\EvTrace\\Eng", "SnapShotFile").value_or("");
        };
        // The old name is read before the request; a snapshot counts only when the registry names
        // another file and that file has text in it.
        const std::string before = named();
        Signal("Global\\QUELT_EVT_SNAPSHOT_START_EVENT");
        return [=] { return named() != before && !ReadFileText(named()).empty(); };
    };
    const NextEvent reset = Requested("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT", "Service queue reset done.");
    // A failed reset traces a failure, which raises an alert while the alerter is armed. Such failures go on coming.
    const NextEvent alert = [] {
        const auto raise = [] {
            // The order matters: the alert event is cleared first so that an older alert does not
            // count, the failure is armed next, and only then is the reset requested that will
            // meet it.
            Event::Open("Global\\QUELT_EVTRACE_ALERT_EVENT").Reset();
            sim::Fail("DeleteAllEvents", kFailed, 1);
            Signal("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT");
            return GetTickCount();
        };
        // Held by pointer because the predicate is called repeatedly and must remember the latest
        // attempt; a plain value captured by copy would be const inside it.
        auto raised = std::make_shared<DWORD>(raise());
        return [=] {
            if (Event::Open("Global\\QUELT_EVTRACE_ALERT_EVENT").Wait(0)) return true;
            // A failure traced while the alerter is not armed raises nothing, so it is repeated,
            // but only after more than 500 ms and once the last refusal has been used up. The
            // unsigned difference survives the wrap of the tick count: from 0xFFFFFF00 to 0x100 it
            // is 0x200, or 512.
            if (GetTickCount() - *raised > 500 && RefusalTaken("DeleteAllEvents")) *raised = raise();
            return false;
        };
    };
    ExpectEachWorksAgain({
        {"EnableTrace", ERROR_NO_SYSTEM_RESOURCES, kAtStart, Traced()},
        {"EvtInitialize", kFailed, kAtStart, snapshot},
        {"RegisterEvTrace", kFailed, kAtStart, snapshot},
        {"WriteEventsToFile", kFailed, kDuringWork, snapshot},
        {"DeleteAllEvents", kFailed, kDuringWork, reset},
        {"ServiceAlerts", kFailed, kAtStart, alert},
        {"ServiceAlerts", kFailed, kDuringWork, alert},
    });
    // The awaited alert may come after a further failure was armed, which would otherwise remain
    // for a later reset.
    sim::Mend("DeleteAllEvents");
}

}  // namespace
}  // namespace tarnex::test
