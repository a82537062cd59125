/*
 * Checks what the statistics log holds and when logging ends, by running the service against a
 * simulated adapter. A test starts service and log together, waits for passes so that rows are
 * written, and then reads the working or the finished file. Stopping the service leaves
 * LoggingStatus at 1, and the next start goes on with the same log.
 */
#include <atomic>

#include "platform/File.h"
#include "platform/Thread.h"
#include "suite/Names.h"
#include "tests/support/LoggingScenario.h"

namespace tarnex::test {
namespace {

class StatisticsLog : public LoggingScenario {
protected:
    void StartServiceAndLog() {
        ASSERT_NO_FATAL_FAILURE(Start());
        StartLog();
    }
};

TEST_F(StatisticsLog, FollowsTheAdapterUntilItIsStopped) {
    ASSERT_NO_FATAL_FAILURE(StartServiceAndLog());
    Simctl("roam Annex a");
    AwaitPasses(2);
    Simctl("range out");
    AwaitPasses(1);
    EXPECT_TRUE(ContainsInOrder(
        FinishLog(), {"> Office<", "Frames on 802.11g", "<TR bgcolor=FFFFFF>", "Unassociated", "Associated", "> Annex<",
                      "Frames on 5 GHz", "<TR bgcolor=FFFFFF>", "<td nowrap align=center><Out of Range>"}));
}

TEST_F(StatisticsLog, IsResumedAfterARestartOfTheService) {
    ASSERT_NO_FATAL_FAILURE(StartServiceAndLog());
    const Event token = Event::Open(kAdvLoggingTokenEvent);
    ASSERT_TRUE(token.Wait(kPatienceMs));
    Stop();
    EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
    const std::string before = ReadFileText(m_working);
    ASSERT_TRUE(Contains(before, "<TR bgcolor"));

    ASSERT_NO_FATAL_FAILURE(Start());
    AwaitPasses(2);
    // The old text must come first and unchanged, which shows that the new run appends to the file
    // instead of beginning it again.
    EXPECT_TRUE(ContainsInOrder(FinishLog(), {before + "<p><br></p>", "Adapter Information", "<TR bgcolor"}));
}

TEST_F(StatisticsLog, AStopIsNotHiddenByAFloodOfStartRequests) {
    ASSERT_NO_FATAL_FAILURE(StartServiceAndLog());
    const Event start = Event::Open(kAdvLoggingStartEvent);
    std::atomic<bool> flooding = true;
    const Thread flood = Thread::Start([&] {
        while (flooding) start.Set();
        return DWORD{0};
    });
    Stop();
    // The thread uses this local by reference and loops until it is false, so it is cleared before
    // the join, which would otherwise never return.
    flooding = false;
    flood.Join();
    EXPECT_FALSE(Contains(TraceLog(), "timed out"));
    EXPECT_EQ(ReadMachineDword(kLoggingInfoKey, "LoggingStatus"), 1u);
}

TEST_F(StatisticsLog, ASystemShutdownEndsTheThreadAndALogOffDoesNot) {
    const auto endSession = [](LPARAM reason) {
        sim::OnServiceDesktop([=] {
            EXPECT_EQ(SendMessageA(FindWindowA("TarnexClass", "TarnexWindow"), WM_QUERYENDSESSION, 0, reason), 1);
        });
    };
    ASSERT_NO_FATAL_FAILURE(StartServiceAndLog());
    endSession(ENDSESSION_LOGOFF);
    AwaitPasses(2);
    // A reason of 0 means shutdown or restart. The two passes awaited after the log-off show that
    // the thread was still logging until then.
    endSession(0);
    ASSERT_TRUE(AwaitTrace("ADVLOGGINGTHREAD: Exiting Thread func"));
    Stop();
    EXPECT_TRUE(Contains(ReadFileText(m_working), "<TR bgcolor"));
    EXPECT_EQ(ReadMachineDword(kLoggingInfoKey, "LoggingStatus"), 1u);
}

}  // namespace
}  // namespace tarnex::test
