// What all the service's threads share. Both objects outlive every thread.
#pragma once

#include "platform/Sync.h"

namespace tarnex {

// Serialises every change of the wireless profile store.
extern CriticalSection g_csProfiles;

// Manual-reset; set for good as soon as the service is told to stop. Long pauses and waits watch it.
extern const Event g_serviceStopping;

}  // namespace tarnex
