// What all the service's threads share. The objects outlive every thread.
#pragma once

#include <mutex>

#include "platform/Sync.h"

namespace tarnex {

// Serialises every change of the wireless profile store.
extern CriticalSection g_csProfiles;

// Held while an import has taken the administrator store away, which then reads as empty. Unlike g_csProfiles it is
// never held while a dropped program runs. Whoever needs both takes this one second.
extern CriticalSection g_csStoreReplacement;

// Manual-reset; set for good as soon as the service is told to stop. Long pauses and waits watch it.
extern const Event g_serviceStopping;

// The wait ends, without the lock, when the service stops.
std::unique_lock<CriticalSection> LockUnlessStopping(CriticalSection& section);

}  // namespace tarnex
