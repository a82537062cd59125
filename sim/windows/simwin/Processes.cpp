// Windows' own start of a process, which can be held or told to fail, and the policies that a process sets for itself.
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(BOOL, CreateProcessA, LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
          LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment, LPCSTR folder,
          LPSTARTUPINFOA startup, LPPROCESS_INFORMATION started) {
    if (FaultAsLastError("CreateProcess")) return FALSE;
    return CreateProcessA(application, commandLine, process, thread, inherit, flags, environment, folder, startup,
                          started);
}

// Wine keeps no mitigation policies, so the request is only recorded. The headers for NT 5.2 do not declare the call.
extern "C" BOOL WINAPI Sim_SetProcessMitigationPolicy(PROCESS_MITIGATION_POLICY policy, void* buffer, SIZE_T length) {
    if (FaultAsLastError("SetProcessMitigationPolicy")) return FALSE;
    if (!buffer || length != sizeof(DWORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Journal("SetProcessMitigationPolicy %d 0x%lx", static_cast<int>(policy), *static_cast<const DWORD*>(buffer));
    return TRUE;
}
