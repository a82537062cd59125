#include "platform/Clock.h"

namespace tarnex {

DWORD Clock::Ticks() { return GetTickCount(); }

std::time_t Clock::Now() { return std::time(nullptr); }

SYSTEMTIME Clock::LocalTime() {
    SYSTEMTIME time;
    GetLocalTime(&time);
    return time;
}

void Clock::Pause(DWORD milliseconds) { Sleep(milliseconds); }

bool Clock::PauseUnless(HANDLE stop, DWORD milliseconds) {
    const DWORD result = WaitForSingleObject(stop, milliseconds);
    // A missing stop event must not turn a caller's retries into a busy loop.
    if (result == WAIT_FAILED) Sleep(milliseconds);
    return result != WAIT_OBJECT_0;
}

DWORD Clock::WaitAny(std::span<const HANDLE> handles, DWORD milliseconds) {
    return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, milliseconds);
}

}  // namespace tarnex
