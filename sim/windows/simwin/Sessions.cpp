// Terminal services. The user's token is the process's own, since Wine has only one account.
#include "sim/state/Sessions.h"

#include <wtsapi32.h>

#include "platform/Security.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(DWORD, WTSGetActiveConsoleSessionId) { return Sessions().Number("Console").value_or(0xFFFFFFFF); }

TAKE_OVER(BOOL, WTSQueryUserToken, ULONG session, PHANDLE token) {
    if (FaultAsLastError("WTSQueryUserToken")) return FALSE;
    if (Sessions().Number("User") != session) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    Handle own;
    OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, own.Put());
    *token = DuplicatePrimaryToken(own.Get(), TOKEN_ALL_ACCESS).Detach();
    return *token != nullptr;
}

TAKE_OVER(BOOL, WTSEnumerateProcessesA, HANDLE, DWORD, DWORD version, PWTS_PROCESS_INFOA* list, DWORD* count) {
    static char s_services[] = "services.exe";
    static char s_shell[] = "explorer.exe";
    if (FaultAsLastError("WTSEnumerateProcesses") || version != 1) return FALSE;

    *list = static_cast<WTS_PROCESS_INFOA*>(LocalAlloc(LPTR, 2 * sizeof **list));
    if (!*list) return FALSE;
    *count = 0;
    (*list)[(*count)++] = {0, 0x200, s_services, nullptr};
    if (const auto session = Sessions().Number("User")) (*list)[(*count)++] = {*session, 0x800, s_shell, nullptr};
    return TRUE;
}

TAKE_OVER(void, WTSFreeMemory, PVOID memory) { LocalFree(memory); }
