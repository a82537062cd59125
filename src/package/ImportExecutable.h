// Dropped executables: they leave the watched folder, and each runs as the service's account from a folder of its own,
// which is also its temporary folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace tarnex {

// The administrator's packaging tool appends this last, so a file that ends with it is whole. It is no signature: who
// may run programs this way is decided by who may write to the watched folder.
constexpr std::string_view kCompletionMarker = "QUELT_IT_COMPLETE";
static_assert(kCompletionMarker.size() == 17);

bool HasCompletionMarker(const std::string& path);

// Makes a process of a marked file, in `job` when one is given, calls `beforeRun` before the program can run, lets it
// run and waits until it ends or the service stops. False when the program was not started, as when `beforeRun` gave
// false.
bool LaunchAutoImportExecutable(
    const std::string& path, const std::function<bool()>& beforeRun = [] { return true; }, HANDLE job = nullptr);

// Moves a dropped file into a new folder in the service's working folder, launches it, and removes that folder once
// nothing that runs from it is left. `path` becomes that of the moved file. False when the dropped file has to stay for
// a later pass: the service's stop came first, the dropped file could not be deleted before the program would run, or
// the working folder cannot be had, which the log is told.
bool ImportExecutable(std::string& path, const File* log);

// Removes what earlier runs have left: the folders of their programs, once nothing that runs from one is left, and
// programs that older versions left directly in the temporary folder.
void ClearPendingExecutables();

}  // namespace tarnex
