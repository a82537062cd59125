#include "platform/File.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>

#include "platform/Library.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

// WC_ERR_INVALID_CHARS, which came with NT 6.
constexpr DWORD kInvalidCharactersFail = 0x80;

DWORD BlockSize(size_t wanted) { return static_cast<DWORD>(std::min<size_t>(wanted, 16 << 20)); }

// The name in the code page of the file calls, and whether every character has a form of its own there.
std::pair<std::string, bool> InCodePage(const std::wstring& name) {
    const int length = static_cast<int>(name.size());
    // UTF-8, which Windows 10 offers as the ANSI code page, has a form for every character, and refuses both the flag
    // and the report of a lossy conversion. Only half of a surrogate pair that stands alone has none.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? kInvalidCharactersFail : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    std::string text(WideCharToMultiByte(CP_ACP, flags, name.data(), length, nullptr, 0, nullptr, nullptr), '\0');
    if (text.empty() && length != 0) return {"", false};
    WideCharToMultiByte(CP_ACP, flags, name.data(), length, text.data(), static_cast<int>(text.size()), nullptr,
                        utf8 ? nullptr : &lossy);
    return {text, !lossy};
}

// A path whose last part is such a name, whatever its extension, opens the device: "nul.sso", "COM1 .p50".
bool NamesADevice(std::wstring_view name) {
    std::wstring base(name.substr(0, name.find_first_of(L".:")));
    base.erase(base.find_last_not_of(L' ') + 1);
    for (wchar_t& c : base) c = c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (base == device) return true;
    }
    return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
           std::wstring_view(L"0123456789\u00B9\u00B2\u00B3").find(base[3]) != std::wstring_view::npos;
}

FolderEntry EntryOf(const std::wstring& name, DWORD attributes, const std::wstring& shortWideName) {
    const auto [text, exact] = InCodePage(name);
    // A path loses the dots and blanks at its end.
    const bool keepsItsEnd = !(name.ends_with(L'.') || name.ends_with(L' '));
    const auto [shortName, shortExact] = InCodePage(shortWideName);
    return {.name = text,
            .attributes = attributes,
            .exactName = exact && keepsItsEnd && !NamesADevice(name),
            .shortName = shortExact ? shortName : "",
            .wideName = name};
}

FolderEntry EntryOf(const WIN32_FIND_DATAW& found) {
    return EntryOf(FieldText(found.cFileName), found.dwFileAttributes, FieldText(found.cAlternateFileName));
}

bool SetLastStatus(NTSTATUS status) {
    static CachedEntryPoint<decltype(RtlNtStatusToDosError)> s_toError("ntdll.dll", "RtlNtStatusToDosError");
    if (NT_SUCCESS(status)) return true;
    SetLastError(s_toError.Get() ? s_toError.Get()(status) : ERROR_GEN_FAILURE);
    return false;
}

using QueryDirectoryFile = NTSTATUS NTAPI(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                          FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);

bool DeleteWithoutReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        const DWORD others = attributes & ~FILE_ATTRIBUTE_READONLY;
        SetFileAttributesW(path.c_str(), others ? others : FILE_ATTRIBUTE_NORMAL);
    }
    return DeleteFileW(path.c_str());
}

std::wstring LastName(std::wstring path) {
    path.erase(0, path.find_last_of(L"\\/") + 1);
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

// Calls of ntdll that the import libraries of NT 5.2 lack.
decltype(NtQueryInformationFile)* QueryInformationFile() {
    static CachedEntryPoint<decltype(NtQueryInformationFile)> s_query("ntdll.dll", "NtQueryInformationFile");
    return s_query.Get();
}

decltype(NtCreateFile)* CreateFileCall() {
    static CachedEntryPoint<decltype(NtCreateFile)> s_create("ntdll.dll", "NtCreateFile");
    return s_create.Get();
}

// What FileAttributeTagInformation gives.
struct FileAttributeTag {
    ULONG attributes;
    ULONG reparseTag;
};

constexpr NTSTATUS kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kStatusOplockBreakInProgress = static_cast<NTSTATUS>(0x00000108);
// ERROR_OPLOCK_BREAK_IN_PROGRESS, which the headers for NT 5.2 lack.
constexpr DWORD kOplockBreakInProgress = 742;
constexpr NTSTATUS kStatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);

decltype(NtSetInformationFile)* SetInformationCall() {
    static CachedEntryPoint<decltype(NtSetInformationFile)> s_set("ntdll.dll", "NtSetInformationFile");
    return s_set.Get();
}

// Whether the file system knows the open file under the name that was asked for. A link on the way, in a folder of
// the path or in the object namespace, leads to a file of another name.
bool HasItsOwnName(HANDLE file, const std::string& path) {
    auto* const query = QueryInformationFile();
    if (!query) return false;
    std::vector<ULONG> record((sizeof(FILE_NAME_INFORMATION) + 32768 * sizeof(wchar_t)) / sizeof(ULONG));
    const auto* name = reinterpret_cast<const FILE_NAME_INFORMATION*>(record.data());
    IO_STATUS_BLOCK status{};
    const auto size = static_cast<ULONG>(record.size() * sizeof(ULONG));
    if (!NT_SUCCESS(query(file, &status, record.data(), size, FileNameInformation)) ||
        name->FileNameLength > size - offsetof(FILE_NAME_INFORMATION, FileName)) {
        return false;
    }
    return LastName({name->FileName, name->FileNameLength / sizeof(wchar_t)}) == LastName(ToWide(path));
}

// The form of a full path that the native calls take.
std::wstring NativePath(const std::wstring& full) {
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return L"\\??\\" + full.substr(4);
    if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

// A name in a folder, as the native calls take it: relative to the folder's handle.
class RelativeName {
public:
    RelativeName(HANDLE folder, const std::string& name) : m_name(ToWide(name)) {
        const auto bytes = static_cast<USHORT>(std::min<size_t>(m_name.size(), kLongestName) * sizeof(wchar_t));
        m_string = {bytes, bytes, m_name.data()};
        InitializeObjectAttributes(&m_attributes, &m_string, OBJ_CASE_INSENSITIVE, folder, nullptr);
    }
    RelativeName(const RelativeName&) = delete;
    RelativeName& operator=(const RelativeName&) = delete;

    // Only a name of the folder's own: no path, no stream, not the folder or the one above it.
    bool IsBare() const {
        return !m_name.empty() && m_name.size() <= kLongestName && m_name != L"." && m_name != L".." &&
               m_name.find_first_of(L"\\/:") == std::wstring::npos;
    }
    const std::wstring& Text() const { return m_name; }
    OBJECT_ATTRIBUTES* Attributes() { return &m_attributes; }

private:
    static constexpr size_t kLongestName = 255;

    std::wstring m_name;
    UNICODE_STRING m_string;
    OBJECT_ATTRIBUTES m_attributes;
};

ULONG NativeDisposition(DWORD disposition) {
    switch (disposition) {
        case CREATE_NEW: return FILE_CREATE;
        case CREATE_ALWAYS: return FILE_OVERWRITE_IF;
        case OPEN_ALWAYS: return FILE_OPEN_IF;
        case TRUNCATE_EXISTING: return FILE_OVERWRITE;
        default: return FILE_OPEN;
    }
}

// Keeps the file only when it is a plain file on a disk with one name, unless others are allowed, which the file system
// knows under the name that was asked for. Otherwise the last error says why.
File KeepIfPlain(File file, const std::string& path, SecondNames names = SecondNames::Refused) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !GetFileInformationByHandle(file.Get(), &information)) return {};
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    if (information.dwFileAttributes & kNotPlain ||
        (names == SecondNames::Refused && information.nNumberOfLinks != 1) ||
        GetFileType(file.Get()) != FILE_TYPE_DISK || !HasItsOwnName(file.Get(), path)) {
        file.Close();
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return {};
    }
    return file;
}

// To a native path, or to a name relative to `folder`.
bool RenameOpenFile(HANDLE file, HANDLE folder, const std::wstring& target, bool replace = false) {
    auto* const setInformation = SetInformationCall();
    if (!setInformation) return false;
    const size_t nameBytes = target.size() * sizeof(wchar_t);
    Bytes record(offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(record.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(rename->FileName, target.data(), nameBytes);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        setInformation(file, &status, rename, static_cast<ULONG>(record.size()), FileRenameInformation);
    return SetLastStatus(result);
}

}  // namespace

File File::Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (!FitsPath(path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    return File(CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
}

File File::OpenRead(const std::string& path, DWORD share) { return Open(path, GENERIC_READ, share, OPEN_EXISTING); }

File File::Create(const std::string& path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
}

File File::OpenAppend(const std::string& path, DWORD disposition) {
    return Open(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition);
}

// Whoever made a pipe of that name learns nothing of the service's account from it.
File File::OpenPlain(const std::string& path, DWORD access, DWORD share, DWORD disposition, SecondNames names) {
    return KeepIfPlain(
        Open(path, access | FILE_READ_ATTRIBUTES, share, disposition,
             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS),
        path, names);
}

// Whoever holds the lock would have the open wait, and with it whatever waits for the caller, until they let go.
File File::OpenUnlessOplocked(const std::string& path, DWORD access, DWORD share) {
    auto* const create = CreateFileCall();
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (!create || length == 0 || length >= MAX_PATH) {
        if (!create || length != 0) SetLastError(create ? ERROR_FILENAME_EXCED_RANGE : ERROR_PROC_NOT_FOUND);
        return {};
    }
    std::wstring name = NativePath(ToWide(full));
    const auto bytes = static_cast<USHORT>(std::min<size_t>(name.size() * sizeof(wchar_t), 0xFFFE));
    UNICODE_STRING text{bytes, bytes, name.data()};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = create(
        &handle, access | SYNCHRONIZE, &attributes, &status, nullptr, 0, share, FILE_OPEN,
        FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_COMPLETE_IF_OPLOCKED,
        nullptr, 0);
    if (!SetLastStatus(result)) return {};
    File file(handle);
    // The file is left alone until its holder has let go.
    if (result == kStatusOplockBreakInProgress) {
        file.Close();
        SetLastError(kOplockBreakInProgress);
        return {};
    }
    return file;
}

std::optional<size_t> File::Read(ByteSpan buffer) const {
    size_t total = 0;
    while (total < buffer.size()) {
        DWORD read = 0;
        if (!ReadFile(Get(), buffer.data() + total, BlockSize(buffer.size() - total), &read, nullptr)) {
            return std::nullopt;
        }
        if (read == 0) break;
        total += read;
    }
    return total;
}

std::optional<Bytes> File::ReadToEnd(size_t limit) const {
    const auto size = Size();
    const auto position = Position();
    if (!size || !position) return std::nullopt;
    const uint64_t rest = *size - std::min(*size, *position);
    if (rest > limit) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return std::nullopt;
    }
    Bytes bytes(rest);
    const auto read = Read(bytes);
    if (!read) return std::nullopt;
    bytes.resize(*read);
    return bytes;
}

bool File::Write(ByteView bytes) const {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(Get(), bytes.data(), BlockSize(bytes.size()), &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return static_cast<bool>(*this);
}

bool File::Seek(int64_t distance, DWORD from) const {
    return SetFilePointerEx(Get(), LARGE_INTEGER{.QuadPart = distance}, nullptr, from);
}

std::optional<uint64_t> File::Position() const {
    LARGE_INTEGER position;
    if (!SetFilePointerEx(Get(), LARGE_INTEGER{}, &position, FILE_CURRENT)) return std::nullopt;
    return position.QuadPart;
}

std::optional<uint64_t> File::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(Get(), &size)) return std::nullopt;
    return size.QuadPart;
}

std::optional<FileIdentity> File::Identity() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(Get(), &information)) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

bool File::SetAttributes(DWORD attributes) const {
    auto* const setInformation = SetInformationCall();
    if (!setInformation) return false;
    // Times of 0 stay as they are.
    FILE_BASIC_INFORMATION basic{};
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    IO_STATUS_BLOCK status{};
    return SetLastStatus(setInformation(Get(), &status, &basic, sizeof basic, FileBasicInformation));
}

namespace {

bool RenameByPath(HANDLE file, const std::string& path, bool replace) {
    char full[MAX_PATH];
    if (const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
        length == 0 || length >= MAX_PATH) {
        if (length != 0) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return RenameOpenFile(file, nullptr, NativePath(ToWide(full)), replace);
}

}  // namespace

// By the handle, so that what is renamed is the file that was opened, whatever happens to its name meanwhile. NT 5.2
// has no Win32 call for that.
bool File::Rename(const std::string& path) const { return RenameByPath(Get(), path, false); }

bool File::RenameOver(const std::string& path) const { return RenameByPath(Get(), path, true); }

bool File::Rename(const PinnedFolder& folder, const std::string& name) const {
    const RelativeName relative(folder.Get(), name);
    if (!relative.IsBare()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return RenameOpenFile(Get(), folder.Get(), relative.Text());
}

// Asked of the open folder, so that nothing can be put in its place between the questions.
PinnedFolder PinnedFolder::Open(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder[folder.size() - 2] != ':') {
        folder.pop_back();
    }
    // A drive without a backslash would be its current folder, not the root that a path to a file in it names.
    if (folder.ends_with(':')) folder += '\\';
    // Whoever made a pipe of that name learns nothing of the service's account from it, as with a file.
    File opened = File::Open(
        folder, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS);
    // The reason of a failed open is kept: the first lookup of the call may change the last error.
    if (!opened) return {};
    auto* const query = QueryInformationFile();
    if (!query) return {};
    FileAttributeTag information{};
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = query(opened.Get(), &status, &information, sizeof information, FileAttributeTagInformation);
    if (!NT_SUCCESS(result)) {
        SetLastStatus(result);
        return {};
    }
    if (!(information.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (information.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || GetFileType(opened.Get()) != FILE_TYPE_DISK ||
        !HasItsOwnName(opened.Get(), folder)) {
        opened.Close();
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return {};
    }
    return PinnedFolder(opened.Detach());
}

File PinnedFolder::OpenPlain(const std::string& name, DWORD access, DWORD share, DWORD disposition) const {
    auto* const create = CreateFileCall();
    RelativeName relative(Get(), name);
    if (!relative.IsBare() || !create) {
        SetLastError(create ? ERROR_INVALID_NAME : ERROR_PROC_NOT_FOUND);
        return {};
    }
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        create(&handle, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, relative.Attributes(), &status, nullptr,
               FILE_ATTRIBUTE_NORMAL, share, NativeDisposition(disposition),
               FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result == kStatusFileIsADirectory) {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return {};
    }
    if (!NT_SUCCESS(result)) {
        SetLastStatus(result);
        return {};
    }
    return KeepIfPlain(File(handle), name);
}

// Asked by opening what has the name without following it, so that a link there counts, wherever it leads or not.
bool PinnedFolder::Holds(const std::string& name) const {
    RelativeName relative(Get(), name);
    auto* const create = CreateFileCall();
    if (!relative.IsBare() || !create) return true;
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = create(&handle, FILE_READ_ATTRIBUTES | SYNCHRONIZE, relative.Attributes(), &status, nullptr,
                                   0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                   FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    const Handle found(NT_SUCCESS(result) ? handle : nullptr);
    return result != kStatusObjectNameNotFound;
}

File File::OpenInFolder(const File& folder, const std::wstring& name, DWORD access, DWORD share, ULONG options) {
    auto* const create = CreateFileCall();
    const auto bytes = static_cast<USHORT>(std::min<size_t>(name.size() * sizeof(wchar_t), 0xFFFE));
    UNICODE_STRING text{bytes, bytes, const_cast<wchar_t*>(name.data())};
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder.Get(), nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = nullptr;
    if (!create || name.size() * sizeof(wchar_t) > bytes || name.find(L'\\') != name.npos) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    const NTSTATUS result = create(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, 0, share, FILE_OPEN,
                                   options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return SetLastStatus(result) ? File(opened) : File();
}

bool File::MarkForDeletion() const {
    constexpr NTSTATUS kStatusCannotDelete = static_cast<NTSTATUS>(0xC0000121);
    auto* const setInformation = SetInformationCall();
    auto* const query = QueryInformationFile();
    if (!setInformation || !query) return false;
    FILE_DISPOSITION_INFORMATION disposition{TRUE};
    IO_STATUS_BLOCK status{};
    const auto mark = [&] {
        return setInformation(Get(), &status, &disposition, sizeof disposition, FileDispositionInformation);
    };
    NTSTATUS result = mark();
    // A read-only file cannot be marked. Its attribute goes through this very handle, never through its name.
    FILE_BASIC_INFORMATION basic{};
    if (result == kStatusCannotDelete &&
        NT_SUCCESS(query(Get(), &status, &basic, sizeof basic, FileBasicInformation)) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        const ULONG others = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
        basic = FILE_BASIC_INFORMATION{};
        basic.FileAttributes = others ? others : FILE_ATTRIBUTE_NORMAL;
        if (NT_SUCCESS(setInformation(Get(), &status, &basic, sizeof basic, FileBasicInformation))) result = mark();
    }
    return SetLastStatus(result);
}

std::vector<FolderEntry> ListOpenFolder(const File& folder) {
    static CachedEntryPoint<QueryDirectoryFile> s_query("ntdll.dll", "NtQueryDirectoryFile");
    std::vector<FolderEntry> entries;
    if (!s_query.Get()) return entries;
    std::vector<ULONG> buffer(16384);
    const auto size = static_cast<ULONG>(buffer.size() * sizeof(ULONG));
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    for (BOOLEAN first = TRUE;; first = FALSE) {
        IO_STATUS_BLOCK status{};
        // Ends with STATUS_NO_MORE_FILES, and on any failure.
        if (!SetLastStatus(s_query.Get()(folder.Get(), nullptr, nullptr, nullptr, &status, buffer.data(), size,
                                         FileDirectoryInformation, FALSE, nullptr, first))) {
            return entries;
        }
        for (size_t offset = 0; offset + offsetof(FILE_DIRECTORY_INFORMATION, FileName) <= status.Information;) {
            const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(bytes + offset);
            if (offset + offsetof(FILE_DIRECTORY_INFORMATION, FileName) + entry->FileNameLength > status.Information) {
                return entries;
            }
            entries.push_back(
                EntryOf({entry->FileName, entry->FileNameLength / sizeof(wchar_t)}, entry->FileAttributes, L""));
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

std::vector<FolderEntry> FindFiles(const std::string& pattern) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    const Owned<HANDLE, FindClose> search(FindFirstFileW(ToWide(pattern).c_str(), &found));
    if (!search) return entries;
    do {
        entries.push_back(EntryOf(found));
    } while (FindNextFileW(search.Get(), &found));
    return entries;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool DeleteFileAnyway(const std::string& path) { return DeleteWithoutReadOnly(ToWide(path)); }

bool DeleteFileAnyway(const std::string& folder, const FolderEntry& entry) {
    std::wstring path = ToWide(folder);
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    full.resize(GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    // Only this form of a path keeps a dot or blank at its end, and names no device.
    if (full.size() > 2 && full[1] == L':') path = L"\\\\?\\" + full;
    if (!path.ends_with(L'\\')) path += L'\\';
    return DeleteWithoutReadOnly(path + entry.wideName);
}

}  // namespace tarnex
