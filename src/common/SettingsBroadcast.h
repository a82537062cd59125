#pragma once

#include <windows.h>

#include "suite/Names.h"
#include "suite/SettingIds.h"

namespace tarnex {

// The id of the suite's settings-change message; 0 when it could not be registered.
class SettingsMessage {
public:
    operator UINT() const { return m_id; }

private:
    UINT m_id = RegisterWindowMessageA(kSettingsChangedMessage);
};

// Tells every top-level window, the service's own included, that a setting has changed.
inline void BroadcastSettingChange(UINT message, QUELT_SETTING setting, LPARAM value = 0) {
    PostMessageA(HWND_BROADCAST, message, setting, value);
}

}  // namespace tarnex
