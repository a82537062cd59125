// This test program's own operators new and delete. The libraries that it loads have theirs.
#pragma once

#include <atomic>
#include <cstddef>

namespace tarnex::test {

// The most that was asked for at once.
extern std::atomic<size_t> g_largestAllocation;
// Asking for more than this fails.
extern std::atomic<size_t> g_allocationLimit;
// Sees every block of known size just before it is freed. It must not allocate.
extern std::atomic<void (*)(const char* block, size_t size)> g_onFree;

}  // namespace tarnex::test
