#pragma once

#include "platform/Path.h"
#include "sim/state/Link.h"
#include "statslog/LoggingFile.h"
#include "suite/Names.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {

constexpr char kTableEnd[] = "<p><br></p></td></tr></table></center></div></body>";

// Logging is on, every 60 seconds for an hour, from 09:26:53 on 14 March 2024. Each template is its name in brackets.
class LogFixture : public testing::Test {
protected:
    LogFixture() {
        for (const std::string name : {"header", "tailend", "txrxfr5", "txrxf11b", "txrxf11g"}) {
            WriteFileText(m_templates + name + ".htm", "[" + name + "]");
        }
        SetMachineValue(kSuiteKey, "MarloxBinDir", m_templates);
        UseFolder(ScratchFolder());
        Set("LoggingStatus", 1);
        Set("LogFreq", 60);
    }

    void UseFolder(const std::string& folder) {
        m_folder = folder;
        SetMachineValue(kLoggingInfoKey, "LogFilePath", folder.substr(0, folder.size() - 1));
    }
    void RemoveTemplate(const std::string& name) const { ASSERT_TRUE(DeleteFileA((m_templates + name).c_str())); }

    static void Set(const char* name, DWORD value) { SetMachineValue(kLoggingInfoKey, name, value); }
    static DWORD Get(const char* name) { return ReadMachineDword(kLoggingInfoKey, name).value(); }

    std::string Working() const { return m_folder + "WLANTMPHTM.LOG"; }
    std::string Stored(const std::string& name = "03142024_000.htm") const { return ReadFileText(m_folder + name); }

    // One pass after a pause; gives its status.
    int Tick(DWORD seconds = 0) {
        m_clock.Advance(seconds * 1000ull);
        int status = -1;
        m_log->UpdateLog(&status);
        return status;
    }
    // Stops the log and gives its text.
    std::string Finish() {
        m_log->StopLogging();
        std::string text = Stored();
        DeleteFileA((m_folder + "03142024_000.htm").c_str());
        return text;
    }
    // What a restart of the service does to the object.
    void Restart() { m_log.emplace(); }

    FakeClock m_clock;
    const std::string m_templates = ScratchFolder();
    std::string m_folder;
    std::optional<CLoggingFile> m_log{std::in_place};
};

}  // namespace tarnex::test
