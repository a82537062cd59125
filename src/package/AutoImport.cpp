#include "package/AutoImport.h"

#include <algorithm>
#include <mutex>

#include "common/Folders.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "package/DroppedFile.h"
#include "package/ImportExecutable.h"
#include "package/ImportLog.h"
#include "package/ItImport.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "suite/Settings.h"

namespace tarnex {

const SettingsMessage g_uImportSettingsChangedMsg BUILT_AT(kRankImportMessage);

namespace {

// Lets files that are dropped together arrive before the folder is listed.
constexpr DWORD kSettleMs = 1000;
// How long the thread waits before it asks again for a notification that was refused.
constexpr DWORD kWatchRetryMs = 5000;

using Listing = std::vector<FolderEntry>;
using ChangeNotification = Owned<HANDLE, FindCloseChangeNotification>;

std::string ProductFolder() {
    if (const auto folder = ReadTextSetting(eProductFolder, 200)) return *folder;
    return WindowsFolder().value_or("").substr(0, 3) + "Program Files\\Quelt\\";
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PrepareWatchedFolder() {
    g_strWatchDir = ProductFolder() + "AutoImport";
    // Until they are applied, the packages in it hold the firmware's account and the administrator's profiles. A folder
    // that exists keeps the rights its installer gave it.
    // A listing that was refused says nothing of the folder, whose creation then fails because it is there.
    const bool ready = FileExists(g_strWatchDir) || CreatePrivateFolder(g_strWatchDir) || IsFolder(g_strWatchDir);
    TRACE(kTraceNormal, "Watchdir: ");
    TRACE(kTraceNormal, "%s", g_strWatchDir);
    return ready;
}

Listing ListFolder(const std::string& folder) { return FindFiles(JoinPath(folder, "*.*")); }

bool IsDropped(const FolderEntry& entry) { return !entry.IsFolder() && entry.name != kImportLogName; }

bool AnythingDroppedSince(const Listing& earlier) {
    return std::ranges::any_of(ListFolder(g_strWatchDir), [&](const FolderEntry& entry) {
        return IsDropped(entry) && std::ranges::find(earlier, entry.name, &FolderEntry::name) == earlier.end();
    });
}

void ImportListing(CItImport& import, const Listing& listing, const File& log) {
    const auto handOver = [&](const FolderEntry& entry) { ImportEntry(import, g_strWatchDir, entry, &log); };

    TRACE(kTraceNormal, "PROFILEMONITORTHREAD: Entering while (hFind != INVALID_HANDLE_VALUE) ");
    if (IsDropped(listing.front())) {
        TRACE(kTraceNormal, "PROFILEMONITORTHREAD: 1 Calling to ImportProfile");
        handOver(listing.front());
    }

    TRACE(kTraceNormal, "PROFILEMONITORTHREAD: Begin while (FindNextFile(hFind, &fileData))");
    bool announced = false;
    for (const FolderEntry& entry : std::span(listing).subspan(1)) {
        if (ServiceIsStopping()) break;
        TRACE(kTraceNormal, "PROFILEMONITORTHREAD: Entering while (FindNextFile(hFind, &fileData))");
        if (!IsDropped(entry)) continue;
        if (!std::exchange(announced, true)) TraceStart(kMsgImportStarted, "Starting an auto-import process.");
        TRACE(kTraceNormal, "PROFILEMONITORTHREAD: 2. Calling ImportProfile(&itImport,fileName, pLogFile)))");
        handOver(entry);
    }
    TRACE(kTraceNormal, "PROFILEMONITORTHREAD: End while (FindNextFile(hFind, &fileData))");
}

void RunChangePass(CItImport& import) {
    TRACE(kTraceNormal, "PROFILEMONITORTHREAD: AutoImport Folder change event");
    // Before the lock, which the guard, the rename handler and Native Wifi's notifications wait for.
    const WorkingFolderOfPass working;
    if (const std::lock_guard lock(g_csProfiles); Clock::PauseUnless(g_serviceStopping.Get(), kSettleMs)) {
        const File log = OpenImportLog();
        ForgetVanishedBusyFiles();
        const Listing listing = ListFolder(g_strWatchDir);
        TRACE(kTraceNormal, "PROFILEMONITORTHREAD: Begin while (hFind != INVALID_HANDLE_VALUE) ");
        if (!listing.empty()) ImportListing(import, listing, log);
        TRACE(kTraceWarning, "PROFILEMONITORTHREAD: End while (hFind != INVALID_HANDLE_VALUE) ");
    }
    TRACE(kTraceNormal, "<ProfileImportThread CS");
}

// Gives what the folder held when the pass began.
Listing RunFirstPass(CItImport& import) {
    const WorkingFolderOfPass working;
    // A profile guard running beside this pass would put back the very profiles that a package replaces.
    const std::lock_guard lock(g_csProfiles);
    const File log = OpenImportLog();
    const Listing listing = ListFolder(g_strWatchDir);
    ScanImportFolder(import, g_strWatchDir, &log);
    return listing;
}

void ReportWatchFailure(DWORD error) {
    TRACE(kTraceWarning, "FAILED: hChange == INVALID_HANDLE_VALUE");
    std::string text = SystemErrorText(error);
    text.erase(text.find_last_not_of("\r\n") + 1);
    WriteAutoImportLog(text, nullptr);
}

// False at the stop.
bool PauseBeforeWatchRetry(const Event& stop) {
    const HANDLE stops[] = {stop.Get(), g_serviceStopping.Get()};
    return Clock::WaitAny(stops, kWatchRetryMs) == WAIT_TIMEOUT;
}

// A refusal ends nothing: the request is made again until it is granted or the service stops. Only the first refusal
// of a row is reported, so that one that lasts does not fill the administrator's log. Null at the stop.
ChangeNotification ArmNotification(const Event& stop, bool reported = false) {
    for (;;) {
        ChangeNotification change(
            FindFirstChangeNotificationA(g_strWatchDir.c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME));
        if (change) return change;
        if (!std::exchange(reported, true)) ReportWatchFailure(GetLastError());
        if (!PauseBeforeWatchRetry(stop)) return {};
    }
}

void WatchFolder(CItImport& import, const Event& stop, const Listing& scanned) {
    TRACE(kTraceNormal, "Watching the profile import dir, calling FindFirstChangeNotification");
    ChangeNotification change = ArmNotification(stop);
    if (change) {
        TRACE(kTraceNormal, "Continuing to monitor");
        TRACE(kTraceNormal, "PROFILEMONITORTHREAD: Begin while (TRUE)");
        // Nothing announces a file that came during the first pass, or while the notification was refused.
        if (AnythingDroppedSince(scanned)) RunChangePass(import);
    }

    while (change) {
        TRACE(kTraceNormal, "PROFILEMONITORTHREAD: Entering while (TRUE)");
        const DWORD woken = WaitAny({stop.Get(), g_serviceStopping.Get(), change.Get()});
        if (woken == WAIT_OBJECT_0 || woken == WAIT_OBJECT_0 + 1) break;
        // Re-armed before the pass, so that whatever its listing misses wakes the thread again.
        const DWORD error = FindNextChangeNotification(change.Get()) ? ERROR_SUCCESS : GetLastError();
        if (woken == WAIT_OBJECT_0 + 2) RunChangePass(import);
        if (error == ERROR_SUCCESS) continue;
        ReportWatchFailure(error);
        change.Close();
        // What came while no notification was armed wakes nobody, so a pass follows the new one.
        if (!PauseBeforeWatchRetry(stop)) break;
        change = ArmNotification(stop, true);
        if (change) RunChangePass(import);
    }
    TRACE(kTraceNormal, "PROFILEMONITORTHREAD: PROFILEIMPORT_EVENT is set. Exiting while loop");
    TRACE(kTraceNormal, "PROFILEMONITORTHREAD: End while loop");
}

}  // namespace

void ScanImportFolder(CItImport& import, const std::string& folder, const File* log) {
    for (const FolderEntry& entry : ListFolder(folder)) {
        if (ServiceIsStopping()) return;
        if (!IsDropped(entry)) continue;
        const std::string path = JoinPath(folder, entry.name);
        switch (KindOfFile(path)) {
            case DroppedKind::NoExtension: break;
            case DroppedKind::Unknown: ReportInvalidExtension(path, log); break;
            default: ImportEntry(import, folder, entry, log);
        }
    }
}

void ImportEntry(CItImport& import, const std::string& folder, const FolderEntry& entry, const File* log) {
    std::string path = JoinPath(folder, entry.name);
    if (entry.exactName && FitsPath(path)) return ImportProfile(import, path, log);
    if (entry.shortName.empty()) return RefuseUnreachableFile(folder, entry, log);
    WriteAutoImportLog(Format("%s is handled through its short name %s.", path, entry.shortName), log);
    const DroppedKind kind = KindOfFile(path);
    path = JoinPath(folder, entry.shortName);
    ImportProfile(import, path, kind, log);
}

DWORD ProfileImportThread() {
    TRACE(kTraceNormal, "Entering ProfileImportThread()");
    const Event stop = Event::Create(ResetMode::Auto, kImportStopEvent);
    if (!stop) return 0;
    // A stop sets the event also when this thread has already ended on the stopping event, and another process that
    // holds the event keeps that signal for the next run.
    stop.Reset();

    CItImport import(g_uImportSettingsChangedMsg);
    CItImport::RecoverProfileStore();
    if (PrepareWatchedFolder()) {
        TRACE(kTraceNormal, "bOk is true, go ahead with import");
        ClearPendingExecutables();
        WatchFolder(import, stop, RunFirstPass(import));
    }
    TRACE(kTraceNormal, "Exiting ProfileImportThread()");
    return 0;
}

}  // namespace tarnex
