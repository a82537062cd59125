// Making and emptying folders.
#pragma once

#include <optional>
#include <string>

#include "platform/File.h"

namespace tarnex {

// Whether a search for the path finds a file or, with `anyKind`, a folder.
bool FileExists(const std::string& path, bool anyKind);

// True when the path exists, or else when a folder could be created there.
bool EnsureFolder(const std::string& path);
// Creates the folders on the way to the path's last backslash.
bool CreatePathFolders(const std::string& path);
// Creates the folder itself, and those on the way to it.
bool CreateFolderTree(const std::string& path);

// A junction or link inside the folder is removed; what it leads to is left alone. A folder that is itself a link is
// not emptied.
void DeleteFolderContents(const std::string& folder);
// The same goes for the folder itself, unless it is kept. What another process holds open without sharing its deletion
// stays; so does all of a folder that is held so.
void DeleteFolder(const std::string& folder, bool keepFolder);

// The service's own folder under the temporary folder, with a backslash at its end. Only SYSTEM and the Administrators
// may open it. It is made when missing, and made anew when it is a link, no folder, or open to others, since any user
// may have created it first. Nothing when it cannot be had.
std::optional<std::string> WorkingFolder();

// Within its scope, WorkingFolder gives on this thread what it gave when the scope began, and the folder is held open
// without sharing its deletion, so that nobody can remove it and make it anew meanwhile. A pass of the import judges
// the folder once, before it takes the locks that others wait for: whoever holds an opportunistic lock on the folder's
// name can make that judging wait.
class WorkingFolderOfPass {
public:
    WorkingFolderOfPass();
    WorkingFolderOfPass(const WorkingFolderOfPass&) = delete;
    WorkingFolderOfPass& operator=(const WorkingFolderOfPass&) = delete;
    ~WorkingFolderOfPass();

private:
    File m_held;
    const std::optional<std::string> m_folder;
    const std::optional<std::string>* const m_outer;
};

// Creates a folder that only SYSTEM and the Administrators may open. False when something of that name exists already,
// link or folder, since then its rights are not those given here.
bool CreatePrivateFolder(const std::string& path);

}  // namespace tarnex
