#include "package/DroppedFile.h"

#include <set>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "package/ImportLog.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr char kCopyTimeValue[] = "MaxFileCopyTime";
constexpr DWORD kDefaultCopyTimeMs = 1200000;
constexpr DWORD kRetryPauseMs = 2000;
constexpr DWORD kProgressPeriodMs = 30000;

// The files that outlasted a whole copy time. Only the import thread uses them.
std::set<std::string> g_busyFiles;

}  // namespace

DroppedKind KindOfFile(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == path.npos) return DroppedKind::NoExtension;
    const std::string extension = ToLower(path.substr(dot + 1));
    if (extension == "sso") return DroppedKind::SsoPackage;
    if (extension == "p10" || extension == "p50" || extension == "profile") return DroppedKind::Profile;
    return extension == "exe" ? DroppedKind::Executable : DroppedKind::Unknown;
}

void GetMaxFileCopyTime(DWORD& milliseconds) {
    milliseconds = kDefaultCopyTimeMs;
    CRegApi key;
    if (key.CreateKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return;
    DWORD stored = 0;
    if (key.QueryValue(kCopyTimeValue, stored) == ERROR_FILE_NOT_FOUND) key.SetValue(kCopyTimeValue, milliseconds);
    if (stored != 0) milliseconds = stored;
}

DWORD RetryWhileBusy(const std::string& file, const char* progress, const std::function<DWORD()>& attempt) {
    DWORD status = attempt();
    if (status == ERROR_SUCCESS) {
        g_busyFiles.erase(file);
        return status;
    }
    DWORD limit = 0;
    GetMaxFileCopyTime(limit);
    if (!IsBusyError(status)) {
        g_busyFiles.erase(file);
        return status;
    }
    if (g_busyFiles.contains(file)) return status;

    for (uint64_t elapsed = 0; elapsed < limit; elapsed += kRetryPauseMs) {
        status = attempt();
        if (status == ERROR_SUCCESS) return status;
        if (elapsed % kProgressPeriodMs == 0) TraceMessage(kMessageLevel, kMsgImportFile, progress);
        if (!Clock::PauseUnless(g_serviceStopping.Get(), kRetryPauseMs)) return status;
    }
    g_busyFiles.insert(file);
    return status;
}

void ForgetVanishedBusyFiles() {
    std::erase_if(g_busyFiles, [](const std::string& file) { return !PathExists(file); });
}

bool ServiceIsStopping() { return g_serviceStopping.Wait(0); }

}  // namespace tarnex
