#pragma once

#include <windows.h>

#include <ctime>
#include <span>

namespace tarnex {

// The program's only source of time and of pauses.
struct Clock {
    // Milliseconds that wrap after 49 days: only differences mean anything.
    static DWORD Ticks();
    // Seconds since 1970, UTC.
    static std::time_t Now();
    static SYSTEMTIME LocalTime();

    static void Pause(DWORD milliseconds);
    // False when `stop` was signalled before the pause was over.
    static bool PauseUnless(HANDLE stop, DWORD milliseconds);
    // Waits for any one of the handles, as WaitForMultipleObjects does, for at most `milliseconds` of this clock.
    static DWORD WaitAny(std::span<const HANDLE> handles, DWORD milliseconds);
};

// A point in time that survives the wrap of the tick count.
class Deadline {
public:
    explicit Deadline(DWORD milliseconds) : m_length(milliseconds) {}

    DWORD Remaining() const {
        if (m_length == INFINITE) return INFINITE;
        const DWORD elapsed = Clock::Ticks() - m_start;
        return elapsed < m_length ? m_length - elapsed : 0;
    }
    bool Passed() const { return Remaining() == 0; }

private:
    DWORD m_start = Clock::Ticks();
    DWORD m_length;
};

}  // namespace tarnex
