#include "common/ServiceState.h"

#include "platform/Clock.h"

namespace tarnex {

CriticalSection g_csStoreReplacement;
CriticalSection g_csProfiles;

const Event g_serviceStopping = Event::Create(ResetMode::Manual);

std::unique_lock<CriticalSection> LockUnlessStopping(CriticalSection& section) {
    constexpr DWORD kPollMs = 50;
    std::unique_lock lock(section, std::defer_lock);
    while (!lock.try_lock() && Clock::PauseUnless(g_serviceStopping.Get(), kPollMs)) continue;
    return lock;
}

}  // namespace tarnex
