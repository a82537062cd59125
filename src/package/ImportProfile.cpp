// The handling of one dropped file.
#define TRACE_SOURCE "package/AutoImport.cpp"

#include "common/LogonUser.h"
#include "common/OsVersion.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "package/AutoImport.h"
#include "package/DroppedFile.h"
#include "package/ImportExecutable.h"
#include "package/ImportLog.h"
#include "package/ItImport.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "suite/ProfileStore.h"
#include "suite/Settings.h"

namespace tarnex {
namespace {

// The mutex is free for this long between a file's handling and its deletion.
constexpr DWORD kDeletionDelayMs = 1000;

constexpr char kStillCopying[] = "Waiting for the auto-import file to be copied.";

enum class Fate { Delete, Keep, Gone };

struct Outcome {
    uint32_t messageId;
    FormatFor<std::string> text;
};

constexpr std::pair<uint32_t, Outcome> kProfileOutcomes[] = {
    {kCardexOk, {kMsgImported, "Successfully auto-imported profile %s."}},
    {kCardexNotImportable, {kMsgNotImportable, "Failed to auto-import %s. Auto-import not set in profile."}},
    {kCardexCorrupt, {kMsgProfileFailed, "Failed to auto-import %s. Profile may be corrupt."}},
    {kCardexEapNotSupported, {kMsgProfileFailed, "Failed to auto-import %s. Profile EAP type not supported."}},
    {kCardexNeedsAdministrator,
     {kMsgProfileFailed,
      "%s profile with machine certificate is available only for a user with administrator privileges."}},
};
constexpr Outcome kProfileDisabled{kMsgProfileFailed, "Failed to auto-import %s. Import is disabled."};
constexpr Outcome kProfileFailed{kMsgProfileFailed, "Failed to auto-import %s."};

constexpr Outcome kPackageImported{kMsgImported,
                                   "Successfully auto-imported IT Administrator Preferences from file %s."};
constexpr Outcome kPackageFailed{kMsgPackageFailed, "Failed to auto-import IT Administrator Preferences %s."};

void Report(uint32_t level, const Outcome& outcome, const std::string& path, const File* log) {
    const std::string message = Format(outcome.text, FileNameOf(path));
    TraceMessage(level, outcome.messageId, message);
    WriteAutoImportLog(message, log);
}

Fate ImportPackage(CItImport& import, const std::string& path, const File* log) {
    import.SetLogFile(log);
    bool applied = false;
    const DWORD status = RetryWhileBusy(path, kStillCopying, [&] {
        DWORD systemError = ERROR_SUCCESS;
        applied = import.ImportPackageFile(path, &systemError);
        return systemError;
    });
    import.SetLogFile(nullptr);

    if (applied) {
        Report(kMessageLevel, kPackageImported, path, log);
        return Fate::Delete;
    }
    if (ServiceIsStopping()) return Fate::Keep;
    Report(kReportLevel, kPackageFailed, path, log);
    // A package that could not be judged may be a good one, and the next pass meets it again.
    return status == ERROR_SUCCESS ? Fate::Delete : Fate::Keep;
}

bool ProfileImportIsDisabled() {
    return ReadBoolSetting(eUserExportImport).value_or(0) != 0 ||
           (!IsOsVersion(eOsVistaOrLater) && ReadDwordSetting(eProfileConnectivity).value_or(0) != 0);
}

Outcome ImportAsUser(const std::string& path) {
    const UserImpersonation user;
    if (user) {
        TRACE(kTraceNormal, "Successfully impersonated logon user");
    } else {
        TRACE(kTraceNormal, "Failed to impersonate logon user %d.", GetLastError());
    }
    if (ProfileImportIsDisabled()) return kProfileDisabled;

    const ProfileStoreGroup store;
    if (!store) return kProfileFailed;
    const uint32_t status = WifiImportProfile(path.c_str(), 1, 1);
    for (const auto& [known, outcome] : kProfileOutcomes) {
        if (known == status) return outcome;
    }
    return kProfileFailed;
}

Fate ImportProfileFile(const std::string& path, const File* log) {
    // The library would call half a file corrupt.
    const bool busy = IsBusyError(RetryWhileBusy(
        path, kStillCopying, [&]() -> DWORD { return File::OpenRead(path) ? ERROR_SUCCESS : GetLastError(); }));
    const Outcome outcome = busy ? kProfileFailed : ImportAsUser(path);
    if (outcome.messageId != kMsgImported && ServiceIsStopping()) return Fate::Keep;
    Report(kReportLevel, outcome, path, log);
    return busy ? Fate::Keep : Fate::Delete;
}

Fate Dispatch(CItImport& import, std::string& path, DroppedKind kind, const File* log) {
    switch (kind) {
        case DroppedKind::SsoPackage: return ImportPackage(import, path, log);
        case DroppedKind::Profile: return ImportProfileFile(path, log);
        case DroppedKind::Executable: return ImportExecutable(path, log) ? Fate::Delete : Fate::Keep;
        case DroppedKind::Unknown: ReportInvalidExtension(path, nullptr); break;
        case DroppedKind::NoExtension: break;
    }
    return Fate::Delete;
}

Fate HandleFile(CItImport& import, std::string& path, DroppedKind kind, const File* log) {
    const MutexLock lock(kImportMutex, INFINITE, g_serviceStopping.Get());
    // An owner that died may have left the file half written.
    if (!lock || lock.Abandoned() || ServiceIsStopping()) return Fate::Keep;
    if (!FileExists(path)) return Fate::Gone;
    const Fate fate = Dispatch(import, path, kind, log);
    if (fate == Fate::Delete) TraceMessage(kMessageLevel, 0, "Deleting the import file.");
    return fate;
}

}  // namespace

void ReportInvalidExtension(const std::string& path, const File* log) {
    const std::string message = Format("%s has an invalid file extension.", path);
    WriteAutoImportLog(message, log);
    TraceMessage(kMessageLevel, kMsgImportFile, message);
}

void RefuseUnreachableFile(const std::string& folder, const FolderEntry& entry, const File* log) {
    const MutexLock lock(kImportMutex, INFINITE, g_serviceStopping.Get());
    if (!lock || lock.Abandoned() || ServiceIsStopping()) return;
    const std::string path = JoinPath(folder, entry.name);
    const char* why = FitsPath(path) ? "its name has characters outside the code page, ends in a dot or a blank, or is "
                                       "that of a device"
                                     : "its path is too long";
    const std::string message = Format("%s is deleted unread: %s, and the file has no short name.", path, why);
    WriteAutoImportLog(message, log);
    TraceMessage(kReportLevel, kMsgImportFile, message);
    DeleteFileAnyway(folder, entry);
}

void ImportProfile(CItImport& import, std::string& path, const File* log) {
    ImportProfile(import, path, KindOfFile(path), log);
}

void ImportProfile(CItImport& import, std::string& path, DroppedKind kind, const File* log) {
    TRACE(kTraceNormal, "Entering ImportProfile()");
    if (const Fate fate = HandleFile(import, path, kind, log); fate != Fate::Keep) {
        // A stop only shortens the pause: what has been applied is not to be applied again.
        Clock::PauseUnless(g_serviceStopping.Get(), kDeletionDelayMs);
        const MutexLock lock(kImportMutex, INFINITE, g_serviceStopping.Get());
        if (lock && fate == Fate::Delete) DeleteFileAnyway(path);
    }
    TRACE(kTraceNormal, "Exiting ImportProfile()");
}

}  // namespace tarnex
