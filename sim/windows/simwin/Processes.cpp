// Windows' own start of a process, which can be held or told to fail.
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(BOOL, CreateProcessA, LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
          LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment, LPCSTR folder,
          LPSTARTUPINFOA startup, LPPROCESS_INFORMATION started) {
    if (FaultAsLastError("CreateProcess")) return FALSE;
    return CreateProcessA(application, commandLine, process, thread, inherit, flags, environment, folder, startup,
                          started);
}
