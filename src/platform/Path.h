#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarnex {

// A path that does not fit is refused, never cut: the cut one would name something else.
inline bool FitsPath(std::string_view path) { return path.size() < MAX_PATH; }

// The folder with a backslash at its end; an empty text stays empty.
std::string WithBackslash(std::string_view folder);
// The two with one backslash between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// What follows the last backslash.
std::string FileNameOf(std::string_view path);
// Up to and including the last backslash.
std::string FolderOf(std::string_view path);
// The file name up to its first dot.
std::string BaseNameOf(std::string_view path);

// The full path of the running executable.
std::optional<std::string> ProgramPath();
// These two end in a backslash.
std::optional<std::string> ProgramFolder();
std::optional<std::string> TempFolder();
// As the system gives it: without a backslash at its end, unless it is a drive's root.
std::optional<std::string> WindowsFolder();

// A shell folder by CSIDL, for the user of `token` or else for the caller.
std::optional<std::string> ShellFolder(int csidl, HANDLE token = nullptr);

// A new GUID in lower case and without braces, after `prefix`.
std::optional<std::string> UniqueName(const std::string& prefix);
// Whether `name` has the form of what UniqueName puts after its prefix, and nothing more.
bool IsUniqueName(std::string_view name);

}  // namespace tarnex
