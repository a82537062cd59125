#pragma once

#include "common/Folders.h"
#include "common/ServiceState.h"
#include "package/AutoImport.h"
#include "package/DroppedFile.h"
#include "package/ImportLog.h"
#include "package/ItImport.h"
#include "platform/Path.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Import.h"

namespace tarnex::test {

inline const std::string kApplied = "Successfully auto-imported IT Administrator Preferences from file a.sso.";
inline const std::string kNotApplied = "Failed to auto-import IT Administrator Preferences a.sso.";

// An empty watched folder, a temporary folder of the test's own, a clock that does not wait, and a window that hears
// the broadcasts.
class ImportFixture : public testing::Test {
protected:
    using Broadcasts = std::vector<std::pair<WPARAM, LPARAM>>;

    ImportFixture() {
        SetEnvironmentVariableA("TMP", m_temp.c_str());
        g_strWatchDir = std::string(sim::kProductFolder) + "AutoImport";
        EnsureFolder(g_strWatchDir);
        for (const std::string& folder : {g_strWatchDir, FolderInfo().GetWlanProfilesFolder()}) {
            DeleteFolderContents(folder);
        }
        ForgetVanishedBusyFiles();
    }

    ~ImportFixture() override {
        g_serviceStopping.Reset();
        EXPECT_EQ(sim::WirelessAdapters().Number("OpenLists").value_or(0), 0u);
        EXPECT_EQ(sim::ProfileLibrary().Number("OpenGroups").value_or(0), 0u);
    }

    static std::string Drop(const std::string& name, std::string_view content) {
        WriteFileText(kWatchedFolder + name, content);
        return kWatchedFolder + name;
    }

    // Hands a file to the import as a pass would, and gives what was logged for it.
    static Names Import(std::string path) {
        DeleteFileA((kWatchedFolder + kImportLogName).c_str());
        CItImport import(g_uImportSettingsChangedMsg);
        const File log = OpenImportLog();
        ImportProfile(import, path, &log);
        return LoggedTexts();
    }

    template <class Package>
    static Names Apply(const Package& package) {
        return Import(Drop("a.sso", FileOf(package)));
    }

    // What the journal gains while the package is applied.
    template <class Package>
    static std::string JournalOf(const Package& package) {
        const size_t before = JournalLog().size();
        Apply(package);
        return JournalLog().substr(before);
    }

    Broadcasts Heard() const {
        Broadcasts heard;
        const UINT id = RegisterWindowMessageA("QUELT_APP_SETTING_CHANGED_BROADCAST_MSG");
        for (MSG message; PeekMessageA(&message, m_window.Get(), id, id, PM_REMOVE);) {
            heard.emplace_back(message.wParam, message.lParam);
        }
        return heard;
    }

    // The service's working folder in the test's temporary folder, made when it is missing.
    std::string Working() const {
        EXPECT_EQ(WorkingFolder(), m_temp + "Tarnex\\");
        return m_temp + "Tarnex\\";
    }

    // The folders in the working folder, each with a backslash at its end.
    Names RunFolders() const {
        Names folders;
        for (const FolderEntry& entry : FindFiles(Working() + "*")) {
            if (entry.IsFolder() && entry.name != "." && entry.name != "..")
                folders.push_back(Working() + entry.name + "\\");
        }
        return folders;
    }

    FakeClock m_clock;
    const std::string m_temp = ScratchFolder();
    const Owned<HWND, DestroyWindow> m_window{
        CreateWindowA("STATIC", "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)};
};

}  // namespace tarnex::test
