#include "platform/File.h"
#include "suite/Names.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

class StatisticsLog : public Scenario {
protected:
    void StartLog() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(AwaitTrace("Waiting for Start/Stop events"));
        Simctl("log start " + m_folder + " 1");
        AwaitPasses(2);
    }

    // Returns when so many passes have begun and ended.
    static void AwaitPasses(size_t count) {
        const std::string pass = "call to update log data";
        ASSERT_TRUE(AwaitTrace(pass, Occurrences(TraceLog(), pass) + count + 1));
    }

    // Stops the log and gives its files' text; there are two when the test has run through midnight.
    std::string Finish() {
        Simctl("log stop");
        EXPECT_FALSE(PathExists(m_working));
        EXPECT_EQ(ReadMachineDword(kLoggingInfoKey, "LoggingStatus"), 0u);
        std::string text;
        for (const auto& file : FindFiles(m_folder + "????????_000.htm")) text += ReadFileText(m_folder + file.name);
        EXPECT_TRUE(text.starts_with(ReadFileText(std::string(sim::kBinFolder) + "header.htm")));
        EXPECT_TRUE(text.ends_with("</html>\n"));
        return text;
    }

    const std::string m_folder = ScratchFolder();
    const std::string m_working = m_folder + "WLANTMPHTM.LOG";
};

TEST_F(StatisticsLog, FollowsTheAdapterUntilItIsStopped) {
    ASSERT_NO_FATAL_FAILURE(StartLog());
    Simctl("roam Annex a");
    AwaitPasses(2);
    Simctl("range out");
    AwaitPasses(1);
    EXPECT_TRUE(ContainsInOrder(
        Finish(), {"> Office<", "Frames on 802.11g", "<TR bgcolor=FFFFFF>", "Unassociated", "Associated", "> Annex<",
                   "Frames on 5 GHz", "<TR bgcolor=FFFFFF>", "<td nowrap align=center><Out of Range>"}));
}

TEST_F(StatisticsLog, IsResumedAfterARestartOfTheService) {
    ASSERT_NO_FATAL_FAILURE(StartLog());
    const Event token = Event::Open(kAdvLoggingTokenEvent);
    ASSERT_TRUE(token.Wait(kPatienceMs));
    Stop();
    EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
    const std::string before = ReadFileText(m_working);
    ASSERT_TRUE(Contains(before, "<TR bgcolor"));

    ASSERT_NO_FATAL_FAILURE(Start());
    AwaitPasses(2);
    EXPECT_TRUE(ContainsInOrder(Finish(), {before + "<p><br></p>", "Adapter Information", "<TR bgcolor"}));
}

TEST_F(StatisticsLog, ASystemShutdownEndsTheThreadAndALogOffDoesNot) {
    const auto endSession = [](LPARAM reason) {
        sim::OnServiceDesktop([=] {
            EXPECT_EQ(SendMessageA(FindWindowA("TarnexClass", "TarnexWindow"), WM_QUERYENDSESSION, 0, reason), 1);
        });
    };
    ASSERT_NO_FATAL_FAILURE(StartLog());
    endSession(ENDSESSION_LOGOFF);
    AwaitPasses(2);
    endSession(0);
    ASSERT_TRUE(AwaitTrace("ADVLOGGINGTHREAD: Exiting Thread func"));
    Stop();
    EXPECT_TRUE(Contains(ReadFileText(m_working), "<TR bgcolor"));
    EXPECT_EQ(ReadMachineDword(kLoggingInfoKey, "LoggingStatus"), 1u);
}

}  // namespace
}  // namespace tarnex::test
