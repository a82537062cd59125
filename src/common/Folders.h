// Making and emptying folders.
#pragma once

#include <string>

namespace tarnex {

// Whether a search for the path finds a file or, with `anyKind`, a folder.
bool FileExists(const std::string& path, bool anyKind);

// True when the path exists, or else when a folder could be created there.
bool EnsureFolder(const std::string& path);
// Creates the folders on the way to the path's last backslash.
bool CreatePathFolders(const std::string& path);
// Creates the folder itself, and those on the way to it.
bool CreateFolderTree(const std::string& path);

// A junction or link inside the folder is removed; what it leads to is left alone.
void DeleteFolderContents(const std::string& folder);
// The same goes for the folder itself, unless it is kept.
void DeleteFolder(const std::string& folder, bool keepFolder);

}  // namespace tarnex
