// Telling what a file in the watched folder is, and waiting until it has arrived in full.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "common/FolderInfo.h"
#include "common/Folders.h"

namespace tarnex {

enum class DroppedKind { NoExtension, Unknown, SsoPackage, Profile, Executable };

// By the text after the last dot of the path, in any letter case.
DroppedKind KindOfFile(const std::string& path);
inline bool IsSsoFileName(const std::string& path) { return KindOfFile(path) == DroppedKind::SsoPackage; }

// Whether a directory search for the path finds a file or a folder.
inline bool FileExists(const std::string& path) { return FileExists(path, true); }

// How long a file may take to be copied into the folder. A missing registry value is created.
void GetMaxFileCopyTime(DWORD& milliseconds);

inline bool IsBusyError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// `attempt` gives a Win32 status for `file`. When the first one finds the file busy, more follow until one succeeds,
// the copy time is over or the service stops; `progress` is traced now and then. A file that is still not taken when
// the copy time is over gets one attempt at each later call, so that no later pass holds the profile lock that long
// for it again. Gives the status of the last attempt.
DWORD RetryWhileBusy(const std::string& file, const char* progress, const std::function<DWORD()>& attempt);
// Forgets the files above that are gone, so that one dropped anew under the same name gets its copy time.
void ForgetVanishedBusyFiles();

bool ServiceIsStopping();

}  // namespace tarnex
