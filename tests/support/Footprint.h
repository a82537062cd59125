#pragma once

#include "tests/support/Test.h"

namespace tarnex::test {

// Does `action` a thousand times, after some rounds that fill caches and grow the heap. Expects the process to hold no
// more handles afterwards than before, and hardly more memory.
void ExpectNoGrowth(HANDLE process, const std::function<void()>& action);

}  // namespace tarnex::test
