// Making a folder, deleting and moving a file, which can be held or told to fail; Windows' own information about an
// open file, which can be held, so that a test can change what lies at a name while the service looks at the file; what
// the server of a named pipe learns of whoever opens it; the reparse points that a test has put at chosen paths, which
// the handles opened there without following them show; and the opportunistic locks that a test holds, whose breaks
// the opens of their files wait for.
#include <winternl.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/Text.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

namespace {

// The handles of this process that were opened at a reparse point without following it, with the point's tag.
std::mutex g_reparseLock;
std::map<HANDLE, DWORD> g_reparsePoints;

// What FileBasicInformation and FileAttributeTagInformation give.
struct BasicInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;
    ULONG attributes;
};
struct AttributeTag {
    ULONG attributes;
    ULONG reparseTag;
};
constexpr auto kFileBasicInformation = static_cast<FILE_INFORMATION_CLASS>(4);
constexpr auto kFileAttributeTagInformation = static_cast<FILE_INFORMATION_CLASS>(35);

template <class Function>
Function* SystemCall(const char* library, const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(library), name)));
}

// An open that reaches a file's data breaks whoever else's opportunistic lock.
constexpr ACCESS_MASK kDataAccess = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_EXECUTE | DELETE |
                                    GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;

struct Open {
    ACCESS_MASK access;
    // Whether a reparse point at the name was followed.
    bool followed;
    // Whether the open completes while a break of an opportunistic lock is pending.
    bool completesIfOplocked;
};

// After a successful open: what the test has put at the file's path. Gives whether the open completed while the break
// of an opportunistic lock is pending. Keeps the last error.
bool AfterOpen(HANDLE file, const Open& open) {
    if (!AnyFileShownOtherwise()) return false;
    const DWORD error = GetLastError();
    using FinalPath = DWORD WINAPI(HANDLE, LPWSTR, DWORD, DWORD);
    static auto* const finalPath = SystemCall<FinalPath>("kernel32.dll", "GetFinalPathNameByHandleW");
    std::wstring wide(32768, L'\0');
    wide.resize(finalPath ? finalPath(file, wide.data(), static_cast<DWORD>(wide.size()), 0) : 0);
    const std::string path = tarnex::ToAnsi(wide);
    if (const auto tag = path.empty() || open.followed ? std::nullopt : ShownReparseTag(path, file)) {
        const std::lock_guard lock(g_reparseLock);
        g_reparsePoints[file] = *tag;
    }
    bool pending = false;
    if (!path.empty() && (open.access & kDataAccess) && IsOplocked(path)) {
        pending = open.completesIfOplocked;
        if (!pending) Journal("held oplock %s", path);
        while (!pending && IsOplocked(path)) Sleep(10);
    }
    SetLastError(error);
    return pending;
}

std::optional<DWORD> ReparseTagOf(HANDLE file) {
    const std::lock_guard lock(g_reparseLock);
    const auto found = g_reparsePoints.find(file);
    if (found == g_reparsePoints.end()) return std::nullopt;
    return found->second;
}

}  // namespace

TAKE_OVER(BOOL, GetFileInformationByHandle, HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    if (FaultAsLastError("GetFileInformationByHandle")) return FALSE;
    if (!GetFileInformationByHandle(file, information)) return FALSE;
    if (ReparseTagOf(file)) information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return TRUE;
}

// Only a folder that is made with rights of its own, as the service makes its private ones.
TAKE_OVER(BOOL, CreateDirectoryA, LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    if (security && FaultAsLastError("CreatePrivateFolder")) return FALSE;
    return CreateDirectoryA(path, security);
}

// A deletion by name opens the file for its deletion, which breaks whoever else's opportunistic lock, and cannot ask
// not to wait for the break.
TAKE_OVER(BOOL, DeleteFileA, LPCSTR path) {
    if (AnyFileShownOtherwise() && IsOplocked(path)) {
        Journal("held oplock %s", path);
        while (IsOplocked(path)) Sleep(10);
    }
    return DeleteFileA(path);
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
    if (file != INVALID_HANDLE_VALUE) AfterOpen(file, {access, !(flags & FILE_FLAG_OPEN_REPARSE_POINT), false});
    SetLastError(error);
    return file;
}

TAKE_OVER(BOOL, CloseHandle, HANDLE object) {
    {
        const std::lock_guard lock(g_reparseLock);
        g_reparsePoints.erase(object);
    }
    return CloseHandle(object);
}

// The service looks the native calls up by name.
extern "C" NTSTATUS WINAPI Sim_NtCreateFile(HANDLE* file, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                                            IO_STATUS_BLOCK* status, LARGE_INTEGER* size, ULONG fileAttributes,
                                            ULONG share, ULONG disposition, ULONG options, void* extended,
                                            ULONG extendedLength) {
    static auto* const real = SystemCall<decltype(Sim_NtCreateFile)>("ntdll.dll", "NtCreateFile");
    const NTSTATUS result = real(file, access, attributes, status, size, fileAttributes, share, disposition, options,
                                 extended, extendedLength);
    if (NT_SUCCESS(result) &&
        AfterOpen(*file, {access, !(options & FILE_OPEN_REPARSE_POINT), (options & FILE_COMPLETE_IF_OPLOCKED) != 0})) {
        constexpr auto kOplockBreakInProgress = static_cast<NTSTATUS>(0x00000108);
        if (status) status->Status = kOplockBreakInProgress;
        return kOplockBreakInProgress;
    }
    return result;
}

extern "C" NTSTATUS WINAPI Sim_NtQueryInformationFile(HANDLE file, IO_STATUS_BLOCK* status, void* information,
                                                      ULONG size, FILE_INFORMATION_CLASS kind) {
    static auto* const real = SystemCall<decltype(Sim_NtQueryInformationFile)>("ntdll.dll", "NtQueryInformationFile");
    const NTSTATUS result = real(file, status, information, size, kind);
    const auto tag = NT_SUCCESS(result) ? ReparseTagOf(file) : std::nullopt;
    if (tag && kind == kFileAttributeTagInformation && size >= sizeof(AttributeTag)) {
        static_cast<AttributeTag*>(information)->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        static_cast<AttributeTag*>(information)->reparseTag = *tag;
    } else if (tag && kind == kFileBasicInformation && size >= sizeof(BasicInformation)) {
        static_cast<BasicInformation*>(information)->attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return result;
}

// Changes of an open file, which can be held or refused by what they change ("NtSetInformationFile
// FileRenameInformation", and so on), so that a test can end the service between two steps on disk.
extern "C" NTSTATUS WINAPI Sim_NtSetInformationFile(HANDLE file, IO_STATUS_BLOCK* status, void* information,
                                                    ULONG length, FILE_INFORMATION_CLASS kind) {
    static auto* const real = SystemCall<decltype(Sim_NtSetInformationFile)>("ntdll.dll", "NtSetInformationFile");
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
