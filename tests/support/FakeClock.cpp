// The test programs link these definitions of Clock in place of platform's.
#include "tests/support/FakeClock.h"

#include <atomic>

namespace tarnex {
namespace {

std::atomic<test::FakeClock*> g_fake = nullptr;
std::atomic<uint64_t> g_elapsed = 0;
std::time_t g_start = 0;
DWORD g_startTicks = 0;

}  // namespace

test::FakeClock::FakeClock(const SYSTEMTIME& start, DWORD ticks) {
    std::tm local{
        start.wSecond, start.wMinute, start.wHour, start.wDay, start.wMonth - 1, start.wYear - 1900, 0, 0, -1};
    g_start = std::mktime(&local);
    g_startTicks = ticks;
    g_elapsed = 0;
    g_fake = this;
}

test::FakeClock::~FakeClock() { g_fake = nullptr; }

void test::FakeClock::Advance(uint64_t milliseconds) { g_elapsed += milliseconds; }

uint64_t test::FakeClock::Elapsed() const { return g_elapsed; }

DWORD Clock::Ticks() { return g_fake ? g_startTicks + static_cast<DWORD>(g_elapsed) : GetTickCount(); }

std::time_t Clock::Now() { return g_fake ? g_start + static_cast<std::time_t>(g_elapsed / 1000) : std::time(nullptr); }

SYSTEMTIME Clock::LocalTime() {
    const std::time_t now = Now();
    const std::tm local = *std::localtime(&now);
    const auto word = [](auto value) { return static_cast<WORD>(value); };
    return {word(local.tm_year + 1900), word(local.tm_mon + 1), word(local.tm_wday), word(local.tm_mday),
            word(local.tm_hour),        word(local.tm_min),     word(local.tm_sec),  word(g_elapsed % 1000)};
}

void Clock::Pause(DWORD milliseconds) {
    test::FakeClock* fake = g_fake;
    Sleep(fake ? 0 : milliseconds);
    if (!fake) return;
    fake->Advance(milliseconds);
    if (fake->onPause) fake->onPause(milliseconds);
}

bool Clock::PauseUnless(HANDLE stop, DWORD milliseconds) {
    const auto stopped = [stop](DWORD timeoutMs) { return WaitForSingleObject(stop, timeoutMs) == WAIT_OBJECT_0; };
    if (!g_fake) return !stopped(milliseconds);
    if (stopped(0)) return false;
    Pause(milliseconds);
    return !stopped(0);
}

DWORD Clock::WaitAny(std::span<const HANDLE> handles, DWORD milliseconds) {
    const auto wait = [&](DWORD timeoutMs) {
        return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeoutMs);
    };
    if (!g_fake || milliseconds == INFINITE) return wait(milliseconds);
    if (const DWORD woken = wait(0); woken != WAIT_TIMEOUT) return woken;
    Pause(milliseconds);
    return wait(0);
}

}  // namespace tarnex
