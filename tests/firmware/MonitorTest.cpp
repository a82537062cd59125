#include <mutex>

#include "common/OsVersion.h"
#include "common/Trace.h"
#include "firmware/iZMGMonitor.h"
#include "sim/state/Firmware.h"
#include "suite/Names.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

class Monitor : public testing::Test {
protected:
    void SetUp() override { g_bVistaOrLater = true; }
    void TearDown() override {
        StopIZMGMonitor();
        EXPECT_TRUE(g_hIZMGMonitorThread.Join(kPatienceMs));
    }

    static std::optional<DWORD> InControl() { return ReadMachineDword(kSuiteKey, "iZMGInControl"); }

    // Writes a record that counts, and returns once the monitor has got as far as that.
    static void CatchUp() {
        const std::string line = "ProcessEvent() - ID: 1102";
        const size_t before = Occurrences(TraceLog(), line);
        sim::WriteLogRecord({1102});
        ASSERT_TRUE(AwaitTrace(line, before + 1));
    }
};

TEST_F(Monitor, TakesOnlyNewRecordsOfTheFirmwaresSoftware) {
    SetMachineValue(kSuiteKey, "iZMGInControl", 1);
    sim::WriteLogRecord({.id = 1104, .dataSize = 3000});
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    EXPECT_EQ(StartIZMGMonitor(), 0u);

    sim::WriteLogRecord({.id = 1104, .source = "Somebody else"});
    sim::WriteLogRecord({.id = 1104, .category = 2});
    sim::WriteLogRecord({.id = 1104, .ageSeconds = 300});
    sim::WriteLogRecord({.id = 1106});
    CatchUp();
    EXPECT_EQ(InControl(), 0u);
    EXPECT_EQ(Occurrences(TraceLog(), "ProcessEvent() - ID"), 1u);
    EXPECT_EQ(Occurrences(TraceLog(), "Loop starting"), 1u);

    sim::WriteLogRecord({.id = 0x40000000 + 1104, .source = "QUELT(R) VX APPLICATION", .ageSeconds = 29});
    CatchUp();
    EXPECT_EQ(InControl(), 1u);
}

TEST_F(Monitor, GetsPastLargeAndDamagedRecords) {
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    for (const DWORD length : {0u, 20u, 0x7FFFFFFFu}) {
        // Each of these is larger than a read's first buffer.
        sim::WriteLogRecord({.id = 1104, .dataSize = 3000, .claimedLength = length});
    }
    sim::WriteLogRecord({.id = 7, .source = "Somebody else", .dataSize = 30000});
    CatchUp();
    EXPECT_EQ(InControl(), 0u);

    sim::WriteLogRecord({.id = 1104, .dataSize = 5000});
    CatchUp();
    EXPECT_EQ(InControl(), 1u);
}

TEST_F(Monitor, TakesTheRecordsBehindADamagedOneInTheSameRead) {
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    sim::Hold("EventLogEnd");
    sim::WriteLogRecord({1102});
    ASSERT_TRUE(AwaitJournal("held EventLogEnd"));
    // Too short for a record, ending inside the next one, and past the end of the read.
    for (const DWORD length : {0u, 20u, 200u, 0x7FFFFFFFu}) {
        sim::WriteLogRecord({.id = 1103, .claimedLength = length});
        sim::WriteLogRecord({1102});
    }
    sim::WriteLogRecord({1104});
    sim::Mend("EventLogEnd");
    EXPECT_TRUE(Eventually([] { return InControl() == 1u; }));
    EXPECT_EQ(Occurrences(TraceLog(), "ProcessEvent() - ID: 1102"), 5u);
    EXPECT_EQ(Occurrences(TraceLog(), "ProcessEvent() - ID: 1103"), 0u);
}

TEST_F(Monitor, ARecordThatArrivesDuringAReadIsNotMissed) {
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    sim::Hold("EventLogEnd");
    sim::WriteLogRecord({1102});
    ASSERT_TRUE(AwaitJournal("held EventLogEnd"));
    sim::WriteLogRecord({1104});
    ASSERT_TRUE(AwaitJournal("EventLog notified", 2));
    sim::Mend("EventLogEnd");
    EXPECT_TRUE(Eventually([] { return InControl() == 1u; }));
}

TEST_F(Monitor, FollowsTheLogAfterItWasCleared) {
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    sim::ClearLog();
    ASSERT_TRUE(AwaitTrace("iZMG - Failed to read Event Log"));
    CatchUp();

    // Cleared while the monitor was busy: it learns of that from a read, after the record that follows the clear.
    sim::Hold("EventLogEnd");
    sim::WriteLogRecord({1102});
    ASSERT_TRUE(AwaitJournal("held EventLogEnd"));
    sim::ClearLog();
    sim::WriteLogRecord({1104});
    sim::Mend("EventLogEnd");
    EXPECT_TRUE(AwaitTrace("iZMG - Failed to read Event Log", 2));
    EXPECT_TRUE(Eventually([] { return InControl() == 1u; }));
}

// The notifications of a log that was replaced go to nobody. So once a periodic look has found the log replaced, the
// next look comes soon, for what the new log already holds.
TEST_F(Monitor, LooksAgainSoonAfterFindingTheLogReplaced) {
    std::mutex lock;
    std::vector<DWORD> waits;
    const auto waited = [&] {
        const std::lock_guard held(lock);
        return waits;
    };
    const Event nextWait = Event::Create(ResetMode::Auto);
    std::atomic<bool> freeRunning = false;
    FakeClock clock;
    // Each wait of the worker that runs out ends only when the test lets it.
    clock.onPause = [&](DWORD milliseconds) {
        {
            const std::lock_guard held(lock);
            waits.push_back(milliseconds);
        }
        if (!freeRunning) nextWait.Wait(kPatienceMs);
    };
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    ASSERT_TRUE(Eventually([&] { return waited().size() == 1; }));

    // While the worker waits in no system call, the log is cleared and a record written to the new one.
    sim::ClearLog();
    sim::WriteLogRecord({1104});
    ASSERT_TRUE(AwaitJournal("EventLog notified", 2));
    nextWait.Set();
    ASSERT_TRUE(Eventually([&] { return waited().size() == 2; }));
    EXPECT_TRUE(Contains(TraceLog(), "iZMG - The event log file has changed between read operations"));
    EXPECT_EQ(InControl(), 0u);
    nextWait.Set();
    EXPECT_TRUE(Eventually([] { return InControl() == 1u; }));
    EXPECT_EQ(waited().at(1), 250u);

    freeRunning = true;
    nextWait.Set();
    ASSERT_EQ(StopIZMGMonitor(), 0u);
    ASSERT_TRUE(g_hIZMGMonitorThread.Join(kPatienceMs));
}

TEST_F(Monitor, TheLogStaysOpenUntilTheWorkerHasEnded) {
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    sim::Hold("EventLogEnd");
    sim::WriteLogRecord({1102});
    ASSERT_TRUE(AwaitJournal("held EventLogEnd"));

    const Thread stopper = Thread::Start(StopIZMGMonitor);
    EXPECT_TRUE(AwaitTrace("StopIZMGMonitor() enters"));
    sim::Journal("read ends");
    sim::Mend("EventLogEnd");
    ASSERT_TRUE(stopper.Join(kPatienceMs));
    EXPECT_TRUE(ContainsInOrder(JournalLog(), {"read ends", "CloseEventLog"}));
    EXPECT_FALSE(Event::Open("Global\\IZMG_VX_WATCHDOG_EXPIRED_EVENT"));
}

TEST_F(Monitor, GivesTheTraceLibraryARecordsOwnMessageOnlyBeforeNt6) {
    const std::string started = "65 0x00000450: iZMG - WLAN VX Link sensitive flow started";
    const std::string replaced = "65 0x00000000: iZMG - No Vista support";
    g_bVistaOrLater = false;
    g_hEvTrace = 7;
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    sim::WriteLogRecord({1104});
    EXPECT_TRUE(AwaitTrace(started));
    EXPECT_TRUE(Eventually([] { return InControl() == 1u; }));
    ASSERT_EQ(StopIZMGMonitor(), 0u);
    ASSERT_TRUE(g_hIZMGMonitorThread.Join(kPatienceMs));

    g_bVistaOrLater = true;
    ASSERT_EQ(StartIZMGMonitor(), 0u);
    const Event pulsed = Event::Open("Global\\IZMG_VX_LINK_SENSITIVE_FLOW_EVENT");
    const Thread waiter = Thread::Start([&] { return DWORD{pulsed.Wait(kPatienceMs)}; });
    EXPECT_TRUE(Eventually([&] { return sim::WriteLogRecord({1104}), waiter.Join(200); }, kPatienceMs / 2));
    EXPECT_TRUE(AwaitTrace(replaced));
    EXPECT_EQ(Occurrences(TraceLog(), started), 1u);
    EXPECT_EQ(Occurrences(TraceLog(), "65 0x00000000: iZMG - WLAN"), 0u);
    g_hEvTrace = 0;
}

// A log that cannot be opened, at the start or after it was cleared, is opened again by a later look.
TEST_F(Monitor, OpensTheLogAgainAfterOneRefusal) {
    FakeClock clock;
    clock.onPause = [](DWORD) { Sleep(10); };
    const std::string refused = "iZMG - Failed to RegisterWindowsEventLog";
    for (const char* operation : {"OpenEventLog", "NotifyChangeEventLog"}) {
        SCOPED_TRACE(operation);
        SetMachineValue(kSuiteKey, "iZMGInControl", 1);
        sim::Fail(operation, ERROR_ACCESS_DENIED, 1);
        ASSERT_EQ(StartIZMGMonitor(), 0u);
        EXPECT_EQ(InControl(), 0u);
        sim::WriteLogRecord({1104});
        EXPECT_TRUE(Eventually([] { return InControl() == 1u; }));

        const size_t before = Occurrences(TraceLog(), refused);
        sim::Fail("OpenEventLog", ERROR_ACCESS_DENIED, 1);
        sim::ClearLog();
        ASSERT_TRUE(AwaitTrace(refused, before + 1));
        sim::WriteLogRecord({1105});
        EXPECT_TRUE(Eventually([] { return InControl() == 0u; }));
        ASSERT_EQ(StopIZMGMonitor(), 0u);
        ASSERT_TRUE(g_hIZMGMonitorThread.Join(kPatienceMs));
    }
}

}  // namespace
}  // namespace tarnex::test
