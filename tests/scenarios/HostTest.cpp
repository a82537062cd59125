#include <shlobj.h>

#include <dbghelp.h>

#include "common/SettingsBroadcast.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

const char kEngineKey[] = "Software\\Quelt\\Dadavavu\\EvTrace\\Eng";

std::string SnapshotPath() { return ReadMachineText(kEngineKey, "SnapShotFile").value_or(""); }

Bytes RecordedSession() {
    CRegApi key;
    Bytes session;
    key.OpenKey(HKEY_LOCAL_MACHINE, kEngineKey, KEY_READ);
    key.QueryValue("Session", session);
    return session;
}

class Host : public Scenario {
protected:
    void ServesTheEventQueue() {
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(SnapshotPath(), "XXXXX");
        const sim::Node session = sim::TraceSession("Kovra System Trace");
        EXPECT_TRUE(Eventually([&] { return session.Text("Provider") == "{E505C68B-05CA-4099-9EFB-1498F39C2285}"; }));
        EXPECT_EQ(session.Number("Level"), 255u);
        EXPECT_EQ(RecordedSession(), Hex("11 00 00 00 00 00 00 00"));

        EXPECT_TRUE(ContainsInOrder(Snapshot(), {"- 53 Tarnex.cpp(", "Tarnex - Entering CServiceModule::Init()",
                                                 "CreateEvents() - return 1", "Tarnexine 53 HiddenWindow.cpp("}));
        const std::string first = SnapshotPath();
        EXPECT_EQ(FolderOf(first), sim::kBinFolder);

        ResetQueue();
        const std::string afterReset = Snapshot();
        EXPECT_TRUE(Contains(afterReset, "64 0x0004C4DD: Service queue reset done."));
        EXPECT_FALSE(Contains(afterReset, "CreateEvents()"));
        EXPECT_FALSE(PathExists(first));

        const std::string last = SnapshotPath();
        Stop();
        EXPECT_EQ(SnapshotPath(), last);
        EXPECT_FALSE(PathExists(last));
        // The steps of the run thread, in the order in which it starts and stops them. Native Wifi and the helper
        // program come only from NT 6 on.
        const bool nt6 = LOBYTE(LOWORD(GetVersion())) >= 6;
        std::vector<std::string> calls = {"SetProcessMitigationPolicy 16 0x1", "EvtInitialize 3",
                                          "RegisterEvTrace Tarnexine", "StartTrace"};
        if (nt6) calls.insert(calls.end(), {"WlanOpenHandle", "Pivex: /CMD:18 1"});
        calls.insert(calls.end(), {"LoggingSettingsChanged", "UnregisterEventCallback", "ZmglinkSetLogCallback none"});
        if (nt6) calls.push_back("WlanCloseHandle");
        calls.insert(calls.end(), {"StopTrace", "UnRegisterEvTrace Tarnexine", "EvtUnInitialize"});
        EXPECT_TRUE(ContainsInOrder(JournalLog(), calls));

        std::vector<std::string> steps = {
            "Redirection trust enforced", "iZMG - # Records:",          "CreateEvents()",
            "KD6Evt - StartKD6Thread",    "create ProfileImportThread", "Enter StartProfileBackupRestoreThread"};
        if (nt6) steps.push_back("Enter StartIHVService()");
        steps.insert(steps.end(), {"create AdvanceLoggingThread", "KD6Evt - StopKD6Thread", "StopIZMGMonitor() enters",
                                   "Enter StopProfileBackupRestoreThread"});
        if (nt6) steps.push_back("Success CloseMsAcmHandle");
        steps.push_back("g_hAlertThread ended successfully");
        EXPECT_TRUE(ContainsInOrder(TraceLog(), steps));
        EXPECT_FALSE(Contains(JournalLog(), "trace through ended handle"));
    }

    void FollowsSettingChanges() {
        ASSERT_NO_FATAL_FAILURE(Start());
        const char support[] = "Software\\Quelt\\Dadavavu\\Settings\\SupportInfo";
        sim::SetSetting(465, "https://help.example/100%s%n");
        Simctl("setting 464 555-0100");
        EXPECT_TRUE(Eventually([&] { return ReadMachineText(support, "Contact") == "555-0100"; }));
        EXPECT_EQ(ReadMachineText(support, "HelpLink"), "https://help.example/100%s%n");

        sim::SetSetting(613, "first.log");
        Simctl("setting 611 1");
        EXPECT_TRUE(AwaitJournal("LoggingSettingsChanged machine first.log"));

        sim::SetSetting(624, 2);
        Simctl("setting 623 1");
        EXPECT_TRUE(AwaitJournal("SetDriverEventLogging 1 1"));

        sim::SetSetting(613, "second.log");
        sim::SetSetting(624, 4);
        Signal("Global\\QUELT_HRB_LOG_QUEUE_MODIFIED_EVENT");
        EXPECT_TRUE(AwaitJournal("SetDriverEventLogging 1 0"));
        EXPECT_TRUE(ContainsInOrder(JournalLog(), {"machine second.log", "SetDriverEventLogging 1 0"}));
        EXPECT_EQ(Occurrences(JournalLog(), "LoggingSettingsChanged machine"), 2u);
    }
};

TEST_F(Host, ServesTheEventQueue) { ServesTheEventQueue(); }

TEST_F(Host, ServesTheEventQueueOnNt52) { ServesTheEventQueue(); }

TEST_F(Host, FollowsSettingChanges) { FollowsSettingChanges(); }

TEST_F(Host, FollowsSettingChangesOnNt52) { FollowsSettingChanges(); }

TEST_F(Host, SessionChangesReachTheControlHandler) {
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const char* change : {"lock", "logoff", "disconnect", "connect", "logon"})
        Simctl(Format("session %s", change));
    EXPECT_TRUE(AwaitTrace("Tarnex: Settings changed", 2));
    EXPECT_TRUE(
        ContainsInOrder(TraceLog(), {"start 0x00046A59: WTS_SESSION_LOGOFF:Start trace",
                                     "start 0x00046A59: WTS_CONSOLE_DISCONNECT:Start trace", "Settings changed"}));
}

TEST_F(Host, AFailedResetStillAnswersAndRaisesAnAlert) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(AwaitJournal("ServiceAlerts"));
    const Event alert = Event::Open("Global\\QUELT_EVTRACE_ALERT_EVENT");
    sim::Fail("DeleteAllEvents", E_FAIL);
    for (int round = 0; round < 2; ++round) {
        const size_t armed = Occurrences(JournalLog(), "ServiceAlerts");
        alert.Reset();
        ResetQueue();
        EXPECT_TRUE(alert.Wait(kPatienceMs));
        EXPECT_TRUE(AwaitJournal("ServiceAlerts", armed + 1));
    }
    EXPECT_TRUE(Contains(Snapshot(), "64 0x8004C4DC: Failed to rest service queue."));
}

TEST_F(Host, ARequestThatComesWhileAWorkerIsBusyIsServedAfterwards) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::Hold("WriteEventsToFile");
    Signal("Global\\QUELT_EVT_SNAPSHOT_START_EVENT");
    ASSERT_TRUE(AwaitJournal("held WriteEventsToFile"));
    const std::string first = SnapshotPath();
    Signal("Global\\QUELT_EVT_SNAPSHOT_START_EVENT");
    sim::Mend("WriteEventsToFile");
    EXPECT_TRUE(Eventually([&] { return SnapshotPath() != first && !PathExists(first); }));

    sim::Hold("DeleteAllEvents");
    Signal("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT");
    ASSERT_TRUE(AwaitJournal("held DeleteAllEvents"));
    Signal("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT");
    sim::Mend("DeleteAllEvents");
    EXPECT_TRUE(AwaitTrace("Service queue reset done.", 2));
}

TEST_F(Host, DeletesNoFileThatItDidNotNameAsASnapshot) {
    const std::string guid = "0123abcd-4567-89ef-0123-456789abcdef";
    const std::string bin = sim::kBinFolder;
    // What the value names, and the file that this reaches: the placeholder is a name in the service's current folder.
    const std::pair<std::string, std::string> strangers[] = {
        {"XXXXX", "C:\\windows\\XXXXX"},
        {"C:\\users\\Public\\" + guid, "C:\\users\\Public\\" + guid},
        {bin + guid + ".txt", bin + guid + ".txt"},
        {bin + "0123ABCD-4567-89EF-0123-456789ABCDEF", bin + "0123ABCD-4567-89EF-0123-456789ABCDEF"},
    };
    for (const auto& [named, file] : strangers) WriteFileText(file, "not a snapshot");

    SetMachineValue(kEngineKey, "SnapShotFile", "XXXXX");
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const auto& [named, file] : strangers) {
        SetMachineValue(kEngineKey, "SnapShotFile", named);
        Snapshot();
        EXPECT_TRUE(PathExists(file)) << named;
    }
    SetMachineValue(kEngineKey, "SnapShotFile", "XXXXX");
    Stop();
    for (const auto& [named, file] : strangers) EXPECT_TRUE(PathExists(file)) << named;
}

TEST_F(Host, ASessionThatCannotBeReplacedIsReusedAndOneThatCannotStartIsMarked) {
    sim::Fail("StartTrace", ERROR_NO_SYSTEM_RESOURCES, 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(RecordedSession(), Hex("FF FF FF FF FF FF FF FF"));
    Stop();

    sim::TraceSession("Kovra System Trace").Set("Handle", 99);
    sim::Fail("StopTrace", ERROR_ACCESS_DENIED);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Eventually([] { return sim::TraceSession("Kovra System Trace").Text("Provider").has_value(); }));
    EXPECT_EQ(RecordedSession(), Hex("FF FF FF FF FF FF FF FF"));
}

TEST_F(Host, RunsOnWithoutAnEngine) {
    sim::Fail("EvtInitialize", E_FAIL);
    ASSERT_NO_FATAL_FAILURE(Start());
    Stop();
    EXPECT_FALSE(Contains(JournalLog(), "StartTrace"));
    EXPECT_FALSE(Contains(TraceLog(), "timed out"));
}

TEST_F(Host, AStopDuringStartUpWaitsForTheMessageLoop) {
    sim::Hold("EvtInitialize");
    ASSERT_EQ(RunProgram("net start Tarnex"), 0u);
    ASSERT_TRUE(AwaitJournal("held EvtInitialize"));
    const Process stop = Process::Start({.commandLine = "net stop Tarnex"});
    ASSERT_TRUE(Eventually([] { return ServiceState() == SERVICE_STOP_PENDING; }));

    sim::Mend("EvtInitialize");
    EXPECT_TRUE(Eventually([] { return ServiceState() == SERVICE_STOPPED; }));
    EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
    EXPECT_TRUE(stop.Wait(kPatienceMs));
    EXPECT_EQ(stop.ExitCode(), 0u);
}

TEST_F(Host, AStopDoesNotQueueBehindAFloodOfBroadcasts) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const Process service = std::move(m_service);
    sim::Hold("SetDriverEventLogging");
    sim::OnServiceDesktop([] {
        const SettingsMessage message;
        for (int i = 0; i < 20; ++i) BroadcastSettingChange(message, eDriverHRBITLogEnabled);
    });
    ASSERT_TRUE(AwaitJournal("held SetDriverEventLogging"));
    BeginStop();

    sim::Mend("SetDriverEventLogging");
    ASSERT_TRUE(service.Wait(kPatienceMs));
    EXPECT_EQ(Occurrences(TraceLog(), "WM_APP_SETTINGS_CHANGE_MSG"), 1u);
}

// Another process may make the service's events before it does, and the service takes them as they are.
TEST_F(Host, EventsThatAnotherProcessMadeFirstServeOneRequestEach) {
    const char* const requests[] = {"Global\\QUELT_EVT_SNAPSHOT_START_EVENT",
                                    "Global\\QUELT_HRB_LOG_QUEUE_MODIFIED_EVENT"};
    std::vector<Event> events;
    for (const char* name : requests) events.push_back(Event::CreateOpen(ResetMode::Manual, name));
    ASSERT_NO_FATAL_FAILURE(Start());
    const Event snapshotDone = Event::Open("Global\\QUELT_EVT_SNAPSHOT_END_EVENT");
    for (const Event& event : events) event.Set();
    EXPECT_TRUE(snapshotDone.Wait(kPatienceMs));
    EXPECT_TRUE(AwaitJournal("SetDriverEventLogging"));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_TRUE(Eventually([&] { return !events[i].Wait(0); })) << requests[i] << " stays set";
    }
}

TEST_F(Host, AStopIsNotLostToAnotherProcessThatWaitsOnTheSharedEvents) {
    // Made first as auto-reset, and waited on before the service's workers wait on them, so that the waiters here are
    // woken first.
    const Event done = Event::Create(ResetMode::Manual);
    std::vector<Event> events;
    for (const char* name : {"Global\\QUELT_EVT_SNAPSHOT_START_EVENT", "Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT",
                             "Global\\QUELT_HRB_LOG_END_EVENT"}) {
        events.push_back(Event::CreateOpen(ResetMode::Auto, name));
    }
    std::vector<Thread> rivals;
    for (const Event& event : events) {
        rivals.push_back(Thread::Start([&] { return WaitAny({event.Get(), done.Get()}); }));
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    Stop();
    EXPECT_FALSE(Contains(TraceLog(), "Wait for Valid Thread Handles timed out"));
    done.Set();
    for (const Thread& rival : rivals) rival.Join();
}

TEST_F(Host, AWorkerThatOutlivesItsTimeOutKeepsWhatItUses) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::Hold("DeleteAllEvents");
    Snapshot();
    Signal("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT");
    ASSERT_TRUE(AwaitJournal("held DeleteAllEvents"));

    Stop();
    EXPECT_TRUE(Contains(TraceLog(), "Wait for Valid Thread Handles timed out"));
    EXPECT_FALSE(Contains(JournalLog(), "EvtUnInitialize"));
    EXPECT_FALSE(PathExists(SnapshotPath()));
}

TEST_F(Host, TheAdapterSwitchingEventOutlivesTheThreadThatWaitsOnIt) {
    const char event[] = "Global\\QUELT_WIFI_LAN_ADAPTER_SWITCHING";
    sim::SetSetting(eAdapterSwitching, 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(AwaitTrace("LAN OFF, ADSW already OFF - do nothing!"));
    sim::Hold("SetRadioStateEx");
    Simctl("cable in");
    ASSERT_TRUE(AwaitJournal("held SetRadioStateEx"));

    BeginStop();
    // The thread is told to stop only after the other workers have been.
    ASSERT_TRUE(AwaitTrace("Enter StopProfileBackupRestoreThread"));
    EXPECT_TRUE(Event::Open(event));
    sim::Mend("SetRadioStateEx");
    ASSERT_NO_FATAL_FAILURE(AwaitExit());
}

TEST_F(Host, AClientGetsTypeInformationAndLeavesTheServiceAlone) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Snapshot();
    const std::string snapshot = SnapshotPath();
    VisitAsClient();
    AwaitMessageLoop();
    EXPECT_TRUE(PathExists(snapshot));
    EXPECT_EQ(SnapshotPath(), snapshot);
    EXPECT_EQ(Occurrences(JournalLog(), "EvtInitialize"), 1u);
    EXPECT_FALSE(Contains(JournalLog(), "EvtUnInitialize"));

    Stop();
    EXPECT_EQ(Occurrences(JournalLog(), "EvtUnInitialize"), 1u);
}

TEST_F(Host, StartedByHandItRunsAsALocalServer) {
    const Process server = Process::Start({.application = ServiceProgram()});
    HWND window = nullptr;
    ASSERT_TRUE(Eventually([&] { return (window = FindWindowA("TarnexClass", "TarnexWindow")) != nullptr; }));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(ServiceState(), DWORD{SERVICE_STOPPED});
    EXPECT_TRUE(Contains(Snapshot(), "CreateEvents() - return 1"));

    PostThreadMessageA(GetWindowThreadProcessId(window, nullptr), WM_QUIT, 0, 0);
    ASSERT_TRUE(server.Wait(kPatienceMs));
    EXPECT_EQ(server.ExitCode(), 0u);
    EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
}

template <class Record>
Record ReadAt(const File& file, uint64_t offset) {
    Record record{};
    EXPECT_TRUE(file.Seek(offset) && file.ReadExact(WritableBytesOf(record))) << offset;
    return record;
}

// Where a dump's stream of that type begins; 0 without one.
uint64_t FindStream(const File& dump, MINIDUMP_STREAM_TYPE type) {
    const auto header = ReadAt<MINIDUMP_HEADER>(dump, 0);
    for (size_t i = 0; i < header.NumberOfStreams; ++i) {
        const auto stream =
            ReadAt<MINIDUMP_DIRECTORY>(dump, header.StreamDirectoryRva + i * sizeof(MINIDUMP_DIRECTORY));
        if (stream.StreamType == type) return stream.Location.Rva;
    }
    return 0;
}

// Where a full-memory dump keeps the byte at that address; 0 when it does not.
uint64_t FindMemory(const File& dump, uint64_t address) {
    const uint64_t list = FindStream(dump, Memory64ListStream);
    const auto count = ReadAt<uint64_t>(dump, list);
    auto offset = ReadAt<uint64_t>(dump, list + 8);
    for (uint64_t i = 1; list != 0 && i <= count; ++i) {
        const auto [start, size] = ReadAt<MINIDUMP_MEMORY_DESCRIPTOR64>(dump, list + 16 * i);
        if (address - start < size) return offset + (address - start);
        offset += size;
    }
    return 0;
}

TEST_F(Host, AFaultLeavesAMinidumpAndSetsTheEvent) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const Process service = std::move(m_service);
    const uint64_t marker = 0x1122334455667788;
    const auto memory = static_cast<char*>(VirtualAllocEx(service.Get(), nullptr, 1 << 20, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(memory && WriteProcessMemory(service.Get(), memory + 700000, &marker, sizeof marker, nullptr));

    const Event dumped = Event::Open("Global\\QUELT_CRASH_DUMP_CREATED_EVENT");
    DWORD threadId = 0;
    const Handle thread(CreateRemoteThread(service.Get(), nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(0x10),
                                           nullptr, 0, &threadId));
    ASSERT_TRUE(dumped.Wait(4 * kPatienceMs));
    EXPECT_TRUE(service.Wait(kPatienceMs));

    const File dump = File::OpenRead(ShellFolder(CSIDL_APPDATA).value() + "\\Quelt\\Dadavavu\\CrashDumps\\Tarnex.dmp");
    const auto header = ReadAt<MINIDUMP_HEADER>(dump, 0);
    ASSERT_EQ(BytesText(BytesOf(header).first(4)), "MDMP");
    EXPECT_EQ(header.Flags + 0, 2u);

    const auto exception = ReadAt<MINIDUMP_EXCEPTION_STREAM>(dump, FindStream(dump, ExceptionStream));
    EXPECT_EQ(exception.ThreadId, threadId);
    EXPECT_EQ(exception.ExceptionRecord.ExceptionCode, 0xC0000005);
    EXPECT_EQ(ReadAt<uint64_t>(dump, FindMemory(dump, reinterpret_cast<uint64_t>(memory + 700000))), marker);
}

}  // namespace
}  // namespace tarnex::test
