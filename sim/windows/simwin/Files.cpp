// Windows' own information about an open file, which can be held, so that a test can change what lies at a name while
// the service looks at the file; and what the server of a named pipe learns of whoever opens it.
#include "sim/windows/simwin/Takeover.h"

#include <winternl.h>

#include <string>

using namespace sim;

TAKE_OVER(BOOL, GetFileInformationByHandle, HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    if (FaultAsLastError("GetFileInformationByHandle")) return FALSE;
    return GetFileInformationByHandle(file, information);
}

// Windows lets a pipe's server act as its client as far as the client's open allows: fully, unless the open says
// otherwise. Wine lets it do so fully whatever the open says, so the journal tells what Windows would allow.
TAKE_OVER(HANDLE, CreateFileA, LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
          DWORD disposition, DWORD flags, HANDLE model) {
    const HANDLE file = CreateFileA(path, access, share, security, disposition, flags, model);
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_PIPE) {
        constexpr const char* kLevels[] = {"anonymous", "identification", "impersonation", "delegation"};
        const DWORD level = flags & SECURITY_SQOS_PRESENT ? (flags >> 16) & 3 : DWORD{SecurityImpersonation};
        Journal("pipe %s opened, its server may act at the level %s", path, kLevels[level]);
    }
    SetLastError(error);
    return file;
}

// Changes of an open file, which can be held or refused by what they change ("NtSetInformationFile
// FileRenameInformation", and so on), so that a test can end the service between two steps on disk.
extern "C" NTSTATUS WINAPI Sim_NtSetInformationFile(HANDLE file, IO_STATUS_BLOCK* status, void* information,
                                                    ULONG length, FILE_INFORMATION_CLASS kind) {
    using Set = decltype(&Sim_NtSetInformationFile);
    static const auto real = reinterpret_cast<Set>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile")));
    const char* what = kind == FileBasicInformation         ? "FileBasicInformation"
                       : kind == FileRenameInformation      ? "FileRenameInformation"
                       : kind == FileDispositionInformation ? "FileDispositionInformation"
                                                            : "";
    if (*what) {
        if (const auto fault = Fault((std::string("NtSetInformationFile ") + what).c_str())) {
            return static_cast<NTSTATUS>(*fault);
        }
    }
    return real(file, status, information, length, kind);
}
