#pragma once

#include "common/KovraThread.h"

namespace tarnex {

// While its setting is on, keeps the wireless radio off as long as a wired adapter has a usable connection, and on
// otherwise. A worker for CKovraThread.
DWORD AdapterSwitchingThread(AdapterSwitchingParams* params);

}  // namespace tarnex
