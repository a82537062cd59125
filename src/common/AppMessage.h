// A service's broadcasts stay in its own window station. The helper program repeats them in the user's.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex {

// Has the settings-change message broadcast in the logged-on user's session. True when the helper program was started;
// it is not waited for.
bool BroadcastAppMessage(uint32_t wParam, uint32_t lParam);

// The suite's program folder; empty when it is unknown.
void GetInstallBinDir(std::string& folder);

}  // namespace tarnex
