// Windows' own readings of a folder's entries. The first call of each listing can be held, so that a test can change
// what lies in a folder while the service goes through it.
#include <winternl.h>

#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(HANDLE, FindFirstFileW, LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
    if (FaultAsLastError("ListFolder")) return INVALID_HANDLE_VALUE;
    return FindFirstFileW(pattern, found);
}

// The service looks this one up by name.
extern "C" NTSTATUS WINAPI Sim_NtQueryDirectoryFile(HANDLE folder, HANDLE event, PIO_APC_ROUTINE routine, PVOID context,
                                                    PIO_STATUS_BLOCK status, PVOID entries, ULONG size,
                                                    FILE_INFORMATION_CLASS kind, BOOLEAN single,
                                                    PUNICODE_STRING pattern, BOOLEAN restart) {
    using Query = decltype(&Sim_NtQueryDirectoryFile);
    static const auto real = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryDirectoryFile")));
    if (restart) {
        if (const auto fault = Fault("ListFolder")) return static_cast<NTSTATUS>(*fault);
    }
    return real(folder, event, routine, context, status, entries, size, kind, single, pattern, restart);
}
