#include <windows.h>

#include "common/StartOrder.h"
#include "common/Trace.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Thread.h"
#include "Resource.h"
#include "service/CommandLine.h"
#include "service/CommonLibraries.h"
#include "service/CrashDumpWriter.h"
#include "service/CTarnexine.h"
#include "service/Tarnex.h"

using namespace tarnex;

namespace {

const CrashDumpWriter g_CrashDumpWriter BUILT_AT(kRankCrashDumpWriter);

const ObjectMapEntry kObjectMap[] = {{CLSID_CTarnexine, IDR_CTARNEXINE, ComObject<CCTarnexine>::Create}};

int RunServer() {
    CRegApi appId;
    if (const LSTATUS status = appId.OpenKey(HKEY_CLASSES_ROOT, kAppIdKey, KEY_READ); status != ERROR_SUCCESS)
        return status;
    // Only the value's presence counts, whatever its type or length.
    Bytes serviceName;
    _Module.SetIsService(appId.QueryValue("LocalService", serviceName) == ERROR_SUCCESS);
    appId.CloseKey();

    _Module.Start();
    const DWORD exitCode = _Module.ExitCode();
    // The exit destructors would take the locks, events and libraries from under a worker that did not stop in time.
    if (Thread::AnyRunning()) TerminateProcess(GetCurrentProcess(), exitCode);
    return static_cast<int>(exitCode);
}

void TraceRedirectionTrust(DWORD outcome) {
    if (outcome == ERROR_SUCCESS) {
        TRACE(kTraceNormal, "Tarnex - Redirection trust enforced\n");
    } else if (outcome == ERROR_PROC_NOT_FOUND) {
        TRACE(kTraceNormal, "Tarnex - Redirection trust not offered by this Windows\n");
    } else {
        TRACE(kTraceWarning, "Tarnex - Redirection trust refused [%lu]\n", outcome);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    // First of all, so that every file call of the run has it; told once the trace library is there.
    const DWORD redirectionTrust = EnforceRedirectionTrust();
    LoadCommonLibraries(kOpenSslLibrary | kRegistryLibrary | kTraceLibrary);
    TraceRedirectionTrust(redirectionTrust);
    _Module.Init(kObjectMap, instance, IDS_SERVICENAME, LIBID_TARNEXLib);

    switch (ParseCommand(GetCommandLineA())) {
        case Command::UnregServer: return _Module.UnregisterServer();
        case Command::RegServer: return _Module.RegisterServer(true, false);
        case Command::Service: return _Module.RegisterServer(true, true);
        default: return RunServer();
    }
}
