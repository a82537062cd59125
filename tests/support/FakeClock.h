#pragma once

#include <cstdint>
#include <functional>

#include "platform/Clock.h"

namespace tarnex::test {

// While one exists, the test program's Clock stands still except for Advance, and a pause takes no time but advances
// it, as does a wait that runs out.
class FakeClock {
public:
    // The local time to start at.
    explicit FakeClock(const SYSTEMTIME& start = {2024, 3, 0, 14, 9, 26, 53, 0}, DWORD ticks = 1000000);
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    ~FakeClock();

    void Advance(uint64_t milliseconds);
    uint64_t Elapsed() const;

    // Runs on the pausing thread after every pause, with the pause's length. Set it before any thread pauses.
    std::function<void(DWORD)> onPause;
};

}  // namespace tarnex::test
