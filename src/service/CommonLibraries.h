// The libraries in the suite's common folder, which is on no search path.
#pragma once

#include <cstdint>

namespace tarnex {

constexpr uint32_t kOpenSslLibrary = 1;
constexpr uint32_t kRegistryLibrary = 2;
// Brings the registry library with it.
constexpr uint32_t kTraceLibrary = 4;
constexpr uint32_t kSkinLibrary = 8;

// Loads them for the life of the process, so that a delayed import finds them by name. Failures are ignored.
void LoadCommonLibraries(uint32_t mask);
// Gives back one reference to each of them that is loaded.
void FreeCommonLibraries(uint32_t mask);

// These make the suite's program folder, or its common folder, the extra folder in which libraries are searched.
void SetDllDirectoryToBinDir();
void SetDllDirectoryToCommon();

// Two operations that only ever refuse.
constexpr uint32_t kStatusUnsupported = 0x80045202;
uint32_t UnsupportedQuery();
uint32_t UnsupportedCommand();

}  // namespace tarnex
