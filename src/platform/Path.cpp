#include "platform/Path.h"

#include <shlobj.h>

#include <algorithm>

#include "platform/Format.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

// Where the file name begins. In a double-byte code page the second byte of a character can look like a backslash.
size_t NameOffset(std::string_view path) {
    size_t offset = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByte(path[i])) {
            ++i;
        } else if (path[i] == '\\') {
            offset = i + 1;
        }
    }
    return offset;
}

std::optional<std::string> WholePath(const char (&buffer)[MAX_PATH], DWORD length) {
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return std::string(buffer, length);
}

}  // namespace

std::string WithBackslash(std::string_view folder) {
    return std::string(folder) + (NameOffset(folder) == folder.size() ? "" : "\\");
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (name.starts_with('\\')) name.remove_prefix(1);
    return WithBackslash(folder).append(name);
}

std::string FileNameOf(std::string_view path) { return std::string(path.substr(NameOffset(path))); }

std::string FolderOf(std::string_view path) { return std::string(path.substr(0, NameOffset(path))); }

std::string BaseNameOf(std::string_view path) {
    const std::string name = FileNameOf(path);
    return name.substr(0, name.find('.'));
}

std::optional<std::string> ProgramPath() {
    char path[MAX_PATH];
    return WholePath(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
}

std::optional<std::string> ProgramFolder() {
    const auto path = ProgramPath();
    if (!path) return std::nullopt;
    return FolderOf(*path);
}

std::optional<std::string> TempFolder() {
    char path[MAX_PATH];
    const auto folder = WholePath(path, GetTempPathA(MAX_PATH, path));
    if (!folder) return std::nullopt;
    return WithBackslash(*folder);
}

std::optional<std::string> WindowsFolder() {
    char path[MAX_PATH];
    return WholePath(path, GetWindowsDirectoryA(path, MAX_PATH));
}

std::optional<std::string> ShellFolder(int csidl, HANDLE token) {
    char path[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, csidl, token, SHGFP_TYPE_CURRENT, path) != S_OK) return std::nullopt;
    return TerminatedText(path);
}

std::optional<std::string> UniqueName(const std::string& prefix) {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) return std::nullopt;
    const auto& tail = guid.Data4;
    return Format("%s%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", prefix, guid.Data1, guid.Data2, guid.Data3,
                  tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
}

bool IsUniqueName(std::string_view name) {
    constexpr std::string_view form = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    const auto fits = [](char character, char wanted) {
        if (wanted == '-') return character == '-';
        return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
    };
    return std::ranges::equal(name, form, fits);
}

}  // namespace tarnex
