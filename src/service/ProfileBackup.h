// The worker that backs up and restores the wireless profiles when the suite's other programs ask for it.
#pragma once

#include "platform/Thread.h"

namespace tarnex {

// Started and told to stop by the engine; exists only on NT 6.
extern Thread g_hBackupThread;

}  // namespace tarnex
