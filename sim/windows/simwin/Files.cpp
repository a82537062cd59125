// Making a folder, deleting and moving a file, which can be held or told to fail; Windows' own information about an
// open file, which can be held, so that a test can change what lies at a name while the service looks at the file; and
// what the server of a named pipe learns of whoever opens it.
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(BOOL, GetFileInformationByHandle, HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    if (FaultAsLastError("GetFileInformationByHandle")) return FALSE;
    return GetFileInformationByHandle(file, information);
}

// Only a folder that is made with rights of its own, as the service makes its private ones.
TAKE_OVER(BOOL, CreateDirectoryA, LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    if (security && FaultAsLastError("CreatePrivateFolder")) return FALSE;
    return CreateDirectoryA(path, security);
}

TAKE_OVER(BOOL, DeleteFileW, LPCWSTR path) {
    if (FaultAsLastError("DeleteFile")) return FALSE;
    return DeleteFileW(path);
}

TAKE_OVER(BOOL, MoveFileExA, LPCSTR from, LPCSTR to, DWORD flags) {
    if (FaultAsLastError("MoveFileEx")) return FALSE;
    return MoveFileExA(from, to, flags);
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
