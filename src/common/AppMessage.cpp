#define TRACE_SOURCE "service/Tarnex.cpp"

#include "common/AppMessage.h"

#include "common/HelperProgram.h"
#include "common/LogonUser.h"
#include "common/Trace.h"
#include "platform/Path.h"
#include "platform/Security.h"

namespace tarnex {
namespace {

constexpr int kCommandBroadcast = 32;

std::string WithOneBackslash(std::string folder) {
    while (!folder.empty() && FileNameOf(folder).empty()) folder.pop_back();
    return folder + '\\';
}

}  // namespace

void GetInstallBinDir(std::string& folder) {
    OutputDebugStringA("Entering CServiceModule::GetInstallBinDir\n");
    folder = ReadBinDir().value_or("");
    OutputDebugStringA(folder.c_str());
}

bool BroadcastAppMessage(uint32_t wParam, uint32_t lParam) {
    OutputDebugStringA("Inside CServiceModule::BroadcastAppMessage\n");
    std::string folder;
    GetInstallBinDir(folder);
    if (folder.empty()) return false;
    // Unquoted, a path with blanks would let "C:\Program.exe" run instead.
    const std::string program = WithOneBackslash(folder) + "Pivex.exe";
    const std::string commandLine = Format("\"%s\" /CMD:%d %x %x", program, kCommandBroadcast, wParam, lParam);

    CLogonUser user;
    const Handle token = DuplicatePrimaryToken(user.GetUserToken(), TOKEN_ALL_ACCESS);
    if (!token) {
        TRACE(kTraceWarning, "DuplicateTokenEx - Failed");
        return false;
    }
    TRACE(kTraceNormal, "DuplicateTokenEx - Success");
    TRACE(kTraceNormal, "%s", commandLine);

    const Process helper = Process::Start(
        {.application = program, .commandLine = commandLine, .user = token.Get(), .flags = NORMAL_PRIORITY_CLASS});
    if (!helper) TRACE(kTraceWarning, "CreateProcessAsUser failed - %d", GetLastError());
    return static_cast<bool>(helper);
}

}  // namespace tarnex
