#include "common/Folders.h"

#include <algorithm>
#include <vector>

#include "platform/File.h"
#include "platform/Format.h"
#include "platform/Path.h"

namespace tarnex {
namespace {

// The path up to each of its backslashes, shortest first, without those that nobody can create: a drive, the root, or
// a server and its share.
std::vector<std::string> FoldersOnPath(const std::string& path) {
    std::vector<std::string> folders;
    for (std::string folder = FolderOf(path); !folder.empty(); folder = FolderOf(folder)) {
        folder.pop_back();
        folders.push_back(folder);
    }
    // The prefixes of "\\server\share\" are "", "\", "\\server" and "\\server\share".
    if (path.starts_with("\\\\")) folders.resize(folders.size() - std::min<size_t>(folders.size(), 4));
    std::erase_if(folders, [](const std::string& folder) { return folder.empty() || folder.ends_with(':'); });
    std::ranges::reverse(folders);
    return folders;
}

bool HasAttribute(const std::string& path, DWORD attribute) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute);
}

bool IsFolder(const std::string& path) { return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY); }

// Whoever created it, now or earlier: what counts is that it is a folder.
bool ProvideFolder(const std::string& path) {
    return IsFolder(path) || CreateDirectoryA(path.c_str(), nullptr) || IsFolder(path);
}

}  // namespace

bool FileExists(const std::string& path, bool anyKind) {
    const auto found = FindFiles(path);
    return !found.empty() && (anyKind || !found.front().IsFolder());
}

bool EnsureFolder(const std::string& path) { return FileExists(path, true) || ProvideFolder(path); }

bool CreatePathFolders(const std::string& path) { return std::ranges::all_of(FoldersOnPath(path), ProvideFolder); }

bool CreateFolderTree(const std::string& path) {
    if (path.empty()) return false;
    return EnsureFolder(path) || std::ranges::all_of(FoldersOnPath(WithBackslash(path)), EnsureFolder);
}

void DeleteFolderContents(const std::string& folder) {
    // The pattern would otherwise name the root of the current drive.
    if (folder.empty()) return;
    for (const FolderEntry& entry : FindFiles(Format("%s\\*.*", folder))) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string path = Format("%s\\%s", folder, entry.name);
        if (!entry.IsFolder()) {
            DeleteFileA(path.c_str());
            continue;
        }
        if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) DeleteFolderContents(path);
        RemoveDirectoryA(path.c_str());
    }
}

void DeleteFolder(const std::string& folder, bool keepFolder) {
    if (keepFolder || !HasAttribute(folder, FILE_ATTRIBUTE_REPARSE_POINT)) DeleteFolderContents(folder);
    if (!keepFolder) RemoveDirectoryA(folder.c_str());
}

}  // namespace tarnex
