/*
 * Runs the logging thread against a simulated clock and adapter and steers it from outside,
 * through named events and registry values. A test registers its actions first and then starts the
 * thread, because the table of actions is read without a lock. The thread's own pauses call those
 * actions, so they run on the logging thread, between two of its steps. The test then waits for
 * the stopped event, a trace text or the thread's end, and checks the files left behind. The
 * thread works on m_log, so that object may be replaced only once the thread has ended.
 */
#include "statslog/AdvanceLogging.h"

#include <atomic>
#include <map>

#include "common/ServiceState.h"
#include "tests/statslog/LogFixture.h"

namespace tarnex::test {
namespace {

constexpr char kWaiting[] = "Waiting for Start/Stop events";

// The thread's pauses take no time, so a test acts from within one: AtSecond(n) runs when the nth has passed.
class AdvanceLogging : public LogFixture {
protected:
    explicit AdvanceLogging(ResetMode mode = ResetMode::Auto) : m_mode(mode) {
        sim::SetDriverStack(true);
        // The counter moves only for pauses of exactly a second: for another length the condition
        // is false before ++m_seconds is reached.
        m_clock.onPause = [this](DWORD milliseconds) {
            if (milliseconds == 1000 && m_actions.contains(++m_seconds)) m_actions[m_seconds]();
        };
    }

    // The join has to come before the reset, or the thread could miss the request and run on while
    // the members are destroyed. Left set, this global event would end the thread of the next
    // test.
    void TearDown() override {
        g_serviceStopping.Set();
        m_thread.Join();
        g_serviceStopping.Reset();
    }

    void AtSecond(int second, std::function<void()> action) { m_actions[second] = std::move(action); }
    void StartThread() {
        m_thread = Thread::Start([this] { return AdvanceLoggingThread(&*m_log); });
    }
    void StartLog() {
        m_start.Set();
        StartThread();
    }
    void AwaitEnd() {
        // On failure ASSERT_TRUE returns from this helper, so Restart does not destroy m_log under
        // a thread that still uses it.
        ASSERT_TRUE(m_thread.Join(kPatienceMs));
        Restart();
    }
    // Returns once the thread has served a stop request and waits for the next one.
    static void AwaitIdle() {
        ASSERT_TRUE(Eventually([] { return !!ContainsInOrder(TraceLog(), {"Stop event is signaled", kWaiting}); }));
    }

    // The events are made here, before the thread makes them.
    const ResetMode m_mode;
    const Event m_start = Event::Create(m_mode, "Global\\KOVRA_ADV_LOGGING_START");
    const Event m_stop = Event::Create(m_mode, "Global\\KOVRA_ADV_LOGGING_STOP");
    const Event m_kill = Event::Create(m_mode, "Global\\KOVRA_KILL_ADV_LOGGING_THREAD");
    const Event m_token = Event::Create(m_mode, "Global\\KOVRA_ADV_PROCESS_LOG_ACTION");
    const Event m_stopped = Event::Create(m_mode, "Global\\KOVRA_ADV_LOGGING_STOPPED");
    std::map<int, std::function<void()>> m_actions;
    std::atomic<int> m_seconds = 0;
    Thread m_thread;
};

TEST_F(AdvanceLogging, PacesItselfUntilTheLogExpires) {
    Set("LogFreq", 3);
    Set("LogExpireTime", 12);
    StartLog();
    AwaitIdle();
    // The first pass, at 09:26:53, writes the opening blocks, and rows follow at seconds 3, 6 and
    // 9. At second 12 the log has expired, so that pass brings the tail and no row.
    EXPECT_TRUE(ContainsInOrder(
        Stored(), {"Unassociated  @ 09:26:53", "<td>09:26:56", "<td>09:26:59", "<td>09:27:02", "[tailend]"}));
    EXPECT_EQ(m_seconds, 12);
    EXPECT_EQ(Occurrences(TraceLog(), "Signaling logging stopped event"), 1u);
    EXPECT_EQ(Get("LoggingStatus"), 0u);
}

TEST_F(AdvanceLogging, SwitchingOffIsNoticedAtTheNextFifthStep) {
    // The next pass is due at second 60, so an end at second 9 shows that the status is also read
    // between passes.
    AtSecond(6, [] { Set("LoggingStatus", 0); });
    StartLog();
    AwaitIdle();
    EXPECT_EQ(m_seconds, 9);
    EXPECT_TRUE(Stored().ends_with("[tailend]"));
    EXPECT_EQ(Occurrences(TraceLog(), "Signaling logging stopped event"), 1u);
}

TEST_F(AdvanceLogging, AStopRequestEndsARunningLog) {
    // By then the pass at second 60 has written its row, and the stop takes effect before another
    // second passes.
    AtSecond(62, [this] { m_stop.Set(); });
    StartLog();
    ASSERT_TRUE(m_stopped.Wait(kPatienceMs));
    EXPECT_EQ(m_seconds, 62);
    EXPECT_TRUE(ContainsInOrder(Stored(), {"<TR", "[tailend]"}));
    EXPECT_EQ(Get("LoggingStatus"), 0u);
}

TEST_F(AdvanceLogging, WithoutAFrequencyPassesAreASecondApart) {
    Set("LogFreq", 0);
    Set("LogExpireTime", 5);
    StartLog();
    AwaitIdle();
    EXPECT_EQ(m_seconds, 5);
    const std::string log = Stored();
    // The expiry falls at 09:26:58, five seconds after the start, so four rows fit in between.
    // Gaps of a second must not be taken for a standby.
    EXPECT_TRUE(ContainsInOrder(log, {"<td>09:26:54", "<td>09:26:55", "<td>09:26:56", "<td>09:26:57", "[tailend]"}));
    EXPECT_EQ(Occurrences(log, "standby"), 0u);
}

TEST_F(AdvanceLogging, AFailedStartSwitchesLoggingOff) {
    RemoveTemplate("header.htm");
    StartLog();
    AwaitIdle();
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"calling StartLogging", "Signaling logging stopped event"}));
    EXPECT_EQ(Get("LoggingStatus"), 0u);
    // A dated file is made even so; with no header to copy it holds the tail alone.
    EXPECT_EQ(Stored(), "[tailend]");
}

TEST_F(AdvanceLogging, ALogStartedAsTheLastOneEndsIsNotEndedWithIt) {
    // Without its tail a log expires with logging still on, so a start request made during that pass is valid.
    RemoveTemplate("tailend.htm");
    Set("LogExpireTime", 60);
    // Holding this call keeps the pass at second 60 unfinished, so the start request is certain to
    // arrive during it.
    AtSecond(60, [] { sim::Hold("GetAssociationState"); });
    StartLog();
    EXPECT_TRUE(AwaitJournal("held GetAssociationState"));
    m_start.Set();
    sim::Mend("GetAssociationState");
    AwaitIdle();
    // The second log begins at second 60, which is 09:27:53, and runs for its own 60 seconds. It
    // has no tail either, so it still bears the working name.
    EXPECT_EQ(m_seconds, 120);
    EXPECT_TRUE(Contains(ReadFileText(Working()), "<td>09:27:53"));
}

TEST_F(AdvanceLogging, WhileLoggingIsOffAStartRequestStartsNothing) {
    Set("LoggingStatus", 0);
    SetMachineValue(kLoggingInfoKey, "LogFilePath", "");
    // Left over from the service's last run.
    m_kill.Set();
    StartLog();
    AwaitIdle();
    EXPECT_EQ(Occurrences(TraceLog(), "calling StartLogging"), 0u);
    EXPECT_EQ(ReadMachineText(kLoggingInfoKey, "LogFilePath"), "C:\\Program Files\\Quelt\\WiFi\\");
    // The join has to time out: the kill request that was set before the start did not end this
    // thread.
    EXPECT_FALSE(m_thread.Join(200));
}

TEST_F(AdvanceLogging, AClientThatHoldsTheTokenIsGivenFiveSeconds) {
    DWORD taken = 0;
    AtSecond(1, [&] {
        // This runs on the logging thread during a pause, so getting the token shows that the
        // thread does not keep it between passes. Nothing here gives it back.
        EXPECT_TRUE(m_token.Wait(0));
        taken = GetTickCount();
        m_stop.Set();
    });
    StartLog();
    ASSERT_TRUE(m_stopped.Wait(kPatienceMs));
    // Unlike the pauses, the wait for the token takes real time. The limit is 4900 and not 5000
    // because GetTickCount moves in coarse steps, and the unsigned difference stays right when the
    // counter wraps.
    EXPECT_GE(GetTickCount() - taken, 4900u);
}

TEST_F(AdvanceLogging, AClientThatHoldsTheTokenAtAStepDelaysTheNextPass) {
    Set("LogFreq", 2);
    // Atomic, because the test reads it while the logging thread is still running.
    std::atomic<DWORD> taken = 0;
    AtSecond(1, [&] {
        EXPECT_TRUE(m_token.Wait(0));
        taken = GetTickCount();
    });
    AtSecond(3, [this] { m_stop.Set(); });
    StartLog();
    ASSERT_TRUE(AwaitTrace("call to update log data", 2));
    EXPECT_GE(GetTickCount() - taken, 4900u);
    AwaitIdle();
}

TEST_F(AdvanceLogging, TheTokenIsHeldDuringAPassAndTheServiceStopsAfterIt) {
    sim::Hold("GetRateStatistics");
    StartLog();
    EXPECT_TRUE(AwaitJournal("held GetRateStatistics"));
    EXPECT_FALSE(m_token.Wait(0));
    g_serviceStopping.Set();
    sim::Mend("GetRateStatistics");
    AwaitEnd();
    const std::string log = ReadFileText(Working());
    EXPECT_EQ(Occurrences(log, "<TR"), 1u);
    // The row is complete and no tail follows it. With the status still 1, the log is left as one
    // that can be resumed.
    EXPECT_TRUE(log.ends_with("</p></td>"));
    EXPECT_EQ(Get("LoggingStatus"), 1u);
}

TEST_F(AdvanceLogging, EndsInAPauseThoughAClientKeepsTheToken) {
    for (const Event* end : {&m_kill, &g_serviceStopping}) {
        // The count would otherwise go on from the first round, and second 2 would not come again.
        m_seconds = 0;
        AtSecond(2, [&] {
            // The first round never returns the token, so the second one also needs the new thread
            // to offer it afresh.
            EXPECT_TRUE(m_token.Wait(0));
            end->Set();
        });
        StartLog();
        AwaitEnd();
        EXPECT_EQ(m_seconds, 2);
        EXPECT_TRUE(PathExists(Working()));
        EXPECT_EQ(Get("LoggingStatus"), 1u);
    }
}

TEST_F(AdvanceLogging, AFloodOfStartRequestsHidesNoStop) {
    // A pass is held while the flood goes on, so that a start request is waiting beside the end when the pass is done.
    const std::string pass = "call to update log data";
    for (const Event* end : {&m_kill, &g_serviceStopping}) {
        std::atomic<bool> flooding = true;
        const Thread flood = Thread::Start([&] {
            while (flooding) m_start.Set();
            return DWORD{0};
        });
        // The journal still has the entry of the first round, so the second round must wait for
        // one more.
        const size_t held = Occurrences(JournalLog(), "held GetRateStatistics");
        sim::Hold("GetRateStatistics");
        StartThread();
        EXPECT_TRUE(AwaitJournal("held GetRateStatistics", held + 1));
        end->Set();
        // Counted while the pass is held, so the number cannot change before Mend. One more pass
        // afterwards would mean that a start request was served ahead of the end.
        const size_t passes = Occurrences(TraceLog(), pass);
        sim::Mend("GetRateStatistics");
        const bool ended = m_thread.Join(kPatienceMs);
        // The flood uses locals of this round by reference, so it must be over before an assertion
        // can leave the test.
        flooding = false;
        flood.Join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(Occurrences(TraceLog(), pass), passes);
        g_serviceStopping.Reset();
        Restart();
    }
}

TEST_F(AdvanceLogging, ResumesOnlyOnceTheDriverStackIsUp) {
    WriteFileText(Working(), "[earlier]");
    sim::SetDriverStack(false);
    StartThread();
    // The token becoming available shows that the thread is running, though the driver stack is
    // down and the earlier log must stay untouched.
    ASSERT_TRUE(m_token.Wait(kPatienceMs));
    m_kill.Set();
    AwaitEnd();
    EXPECT_EQ(ReadFileText(Working()), "[earlier]");

    AtSecond(61, [this] { m_stop.Set(); });
    StartThread();
    sim::SetDriverStack(true);
    ASSERT_TRUE(m_stopped.Wait(kPatienceMs));
    EXPECT_TRUE(ContainsInOrder(Stored(), {"[earlier]", "<TR", "[tailend]"}));
}

// Any program may make the control events before the service does, and make them manual-reset.
class AdvanceLoggingOfManualEvents : public AdvanceLogging {
protected:
    // The base class hands this mode to all five events, so none of them is reset by the wait that
    // it ends.
    AdvanceLoggingOfManualEvents() : AdvanceLogging(ResetMode::Manual) {}
};

TEST_F(AdvanceLoggingOfManualEvents, EachSettingServesOneRequest) {
    Set("LogFreq", 3);
    Set("LogExpireTime", 12);
    StartLog();
    AwaitIdle();
    EXPECT_TRUE(ContainsInOrder(Stored(), {"<td>09:26:56", "<td>09:26:59", "<td>09:27:02", "[tailend]"}));
    EXPECT_EQ(m_seconds, 12);

    // Logging is off now, so this start request only makes the thread stop itself once more.
    m_start.Set();
    ASSERT_TRUE(AwaitTrace("Stop event is signaled", 2));
    m_kill.Set();
    // Once the thread has ended the counts are final. Had a request stayed set after it was
    // served, the thread would have served it again and they would be higher.
    AwaitEnd();
    EXPECT_EQ(Occurrences(TraceLog(), "Log time expired"), 2u);
    EXPECT_EQ(Occurrences(TraceLog(), "Stop event is signaled"), 2u);
}

}  // namespace
}  // namespace tarnex::test
