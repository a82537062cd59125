#include "common/HelperProgram.h"

#include <utility>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "suite/Names.h"

namespace tarnex {
namespace {

constexpr DWORD kIhvPauseMs = 2000;
constexpr DWORD kHelperTimeoutMs = 30000;

}  // namespace

std::optional<std::string> ReadBinDir() { return ReadMachineText(kSuiteKey, "MarloxBinDir"); }

Process StartAsUser(HANDLE token, std::string application, std::string commandLine) {
    if (!token) return {};
    return Process::Start({.application = std::move(application),
                           .commandLine = std::move(commandLine),
                           .user = token,
                           .inheritHandles = true,
                           .flags = NORMAL_PRIORITY_CLASS});
}

Process StartHelperAsUser(HANDLE token, const std::string& commandLine) {
    const auto folder = ProgramFolder();
    if (!folder) return {};
    return StartAsUser(token, *folder + "Pivex.exe", commandLine);
}

std::string getFilelocation() {
    const std::string folder = ReadBinDir().value_or("c:\\");
    TRACE(kTraceNormal, "the value of the getFilelocation is ");
    TRACE(kTraceNormal, "%s", folder);
    return folder;
}

bool LaunchProcess(const std::string& path, const std::string& commandLine, bool wait) {
    // Without a path the system would take the program from the command line.
    if (path.empty() || !FitsPath(path)) return false;
    const Process process = Process::Start(
        {.application = path, .commandLine = commandLine, .inheritHandles = true, .ownStartupInfo = true});
    return process && (!wait || process.Wait(kHelperTimeoutMs, g_serviceStopping.Get()));
}

bool LaunchFromBinDir(const std::string& file, const std::string& commandLine, bool wait) {
    return LaunchProcess(getFilelocation() + file, commandLine, wait);
}

void StartIHVService(bool withFlag) {
    TRACE(kTraceNormal, "Enter StartIHVService()");
    if (!Clock::PauseUnless(g_serviceStopping.Get(), kIhvPauseMs)) return;
    LaunchFromBinDir("\\pivex.exe", withFlag ? "/CMD:18 1" : "/CMD:18", /*wait*/ true);
}

}  // namespace tarnex
