// Dropped executables: they leave the watched folder, and run from the temporary one as the service's account.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnex {

// The administrator's packaging tool appends this last, so a file that ends with it is whole. It is no signature: who
// may run programs this way is decided by who may write to the watched folder.
constexpr std::string_view kCompletionMarker = "QUELT_IT_COMPLETE";
static_assert(kCompletionMarker.size() == 17);

bool HasCompletionMarker(const std::string& path);

// Starts a marked file, calls `onStarted`, and waits until the program ends or the service stops. False when the
// program was not started.
bool LaunchAutoImportExecutable(
    const std::string& path, const std::function<void()>& onStarted = [] {});

// Moves a dropped file to the temporary folder and launches it. `path` becomes that of the file which is left to be
// deleted. False when the service's stop came first, and the dropped file has to stay for the next start.
bool ImportExecutable(std::string& path);

// Deletes the executables that earlier runs have left in the temporary folder.
void ClearPendingExecutables();

}  // namespace tarnex
