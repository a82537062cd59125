#include "common/Folders.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/File.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/Security.h"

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

// What the innermost WorkingFolderOfPass of the thread keeps.
thread_local const std::optional<std::string>* t_judgedWorkingFolder = nullptr;

// A folder is held so while it is emptied: nobody may rename or delete it meanwhile.
constexpr DWORD kHeldForEmptying = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Removes everything in the open folder, through its handle. Each subfolder is opened through the folder's handle
// without following a link, checked on its own handle and emptied while that is held, so that no link put anywhere
// meanwhile, on the way or in a subfolder's place, leads the deletion elsewhere. A link is removed, never followed.
void EmptyFolder(const File& folder) {
    for (const FolderEntry& entry : ListOpenFolder(folder)) {
        if (entry.wideName == L"." || entry.wideName == L"..") continue;
        const bool listedAsLink = entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        const DWORD list = entry.IsFolder() ? FILE_LIST_DIRECTORY : 0;
        const File child = File::OpenInFolder(
            folder, entry.wideName, list | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | DELETE, kHeldForEmptying, 0);
        BY_HANDLE_FILE_INFORMATION information{};
        if (!child || !GetFileInformationByHandle(child.Get(), &information)) continue;
        const DWORD attributes = information.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            child.MarkForDeletion();
            continue;
        }
        // A link that Wine opened as what it leads to.
        if (listedAsLink) continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) EmptyFolder(child);
        child.MarkForDeletion();
    }
}

constexpr char kWorkingFolderName[] = "Tarnex";
// Someone who keeps re-creating the name in between wins only this many times.
constexpr int kWorkingFolderAttempts = 3;

// How the working folder is opened to be judged: for a moment, or to be held for a pass. A handle without access to
// the folder's entries would take no part in the checks of sharing.
constexpr DWORD kJudgedAccess = READ_CONTROL | FILE_READ_ATTRIBUTES;
constexpr DWORD kHeldAccess = kJudgedAccess | FILE_LIST_DIRECTORY | FILE_TRAVERSE;
constexpr DWORD kJudgedSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kHeldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Asked of one open folder: by name, a link that someone puts in the folder's place between two questions would answer
// the second with the rights of what it leads to. Nobody else can replace a folder that passes. Gives that very folder
// open, or nothing, and then the last error tells whether it could not be opened.
File OpenOwnWorkingFolder(const std::string& path, DWORD access, DWORD sharing) {
    File folder =
        File::Open(path, access, sharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!folder) return {};
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(folder.Get(), &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsAdminsOnly(folder.Get())) {
        return folder;
    }
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return {};
}

// Frees the name. A link is removed, never what it leads to. Anything else is moved out of the way as it stands and
// left to its owner, since deleting another user's files could reach what their links lead to.
bool SetAside(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(path.c_str()) : DeleteFileA(path.c_str());
    }
    const auto aside = UniqueName(path + ".");
    return aside && MoveFileExA(path.c_str(), aside->c_str(), 0);
}

// With `held`, the folder is judged through the handle that it keeps.
std::optional<std::string> FindWorkingFolder(File* held) {
    const auto temp = TempFolder();
    if (!temp) return std::nullopt;
    const std::string path = *temp + kWorkingFolderName;
    const DWORD access = held ? kHeldAccess : kJudgedAccess;
    const DWORD sharing = held ? kHeldSharing : kJudgedSharing;
    for (int attempt = 0; attempt < kWorkingFolderAttempts; ++attempt) {
        if (File own = OpenOwnWorkingFolder(path, access, sharing)) {
            if (held) *held = std::move(own);
            return path + "\\";
        }
        // Whoever holds it so may still share its deletion, and so let it be set aside, unless it is our own, which is
        // left to them.
        if (GetLastError() == ERROR_SHARING_VIOLATION &&
            (!held || OpenOwnWorkingFolder(path, kJudgedAccess, kJudgedSharing))) {
            return std::nullopt;
        }
        if (PathExists(path) && !SetAside(path)) return std::nullopt;
        // One to be held is judged once more, through the handle that keeps it.
        if (CreatePrivateFolder(path) && !held) return path + "\\";
    }
    return std::nullopt;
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

void DeleteFolderContents(const std::string& folder) { DeleteFolder(folder, true); }

void DeleteFolder(const std::string& folder, bool keepFolder) {
    // An empty path would name the current folder.
    if (folder.empty()) return;
    // Wine opens a link as what it leads to; its name still tells.
    const bool namedLink = HasAttribute(folder, FILE_ATTRIBUTE_REPARSE_POINT);
    const File held =
        File::Open(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | (keepFolder ? 0 : DELETE), kHeldForEmptying,
                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!held || !GetFileInformationByHandle(held.Get(), &information)) return;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!keepFolder) held.MarkForDeletion();
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !namedLink) {
        EmptyFolder(held);
        if (!keepFolder) held.MarkForDeletion();
    }
}

bool CreatePrivateFolder(const std::string& path) {
    AdminsOnlySecurity security;
    return security.Attributes() && CreateDirectoryA(path.c_str(), security.Attributes());
}

std::optional<std::string> WorkingFolder() {
    if (t_judgedWorkingFolder) return *t_judgedWorkingFolder;
    return FindWorkingFolder(nullptr);
}

WorkingFolderOfPass::WorkingFolderOfPass()
    : m_folder(t_judgedWorkingFolder ? *t_judgedWorkingFolder : FindWorkingFolder(&m_held)),
      m_outer(std::exchange(t_judgedWorkingFolder, &m_folder)) {}

WorkingFolderOfPass::~WorkingFolderOfPass() { t_judgedWorkingFolder = m_outer; }

}  // namespace tarnex
