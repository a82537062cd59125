// The Windows Installer entry whose presence marks the personal-area-network feature as switched on.
#pragma once

#include <windows.h>

namespace tarnex {

LSTATUS SetUpgradeCodeKey();
LSTATUS DeleteUpgradeCodeKey();

}  // namespace tarnex
