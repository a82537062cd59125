#pragma once

#include "platform/File.h"
#include "suite/Names.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {

// A scenario in which the service writes a statistics log, a pass a second.
class LoggingScenario : public Scenario {
protected:
    void StartLog() {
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
    std::string FinishLog() {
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

}  // namespace tarnex::test
