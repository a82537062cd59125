// What the service does when a setting of the suite has changed. All of it runs on the run thread.
#pragma once

#include "suite/Logmux.h"
#include "suite/SettingIds.h"

namespace tarnex {

int HandleAppSettingsChange(QUELT_SETTING setting);

// Fills a zeroed block. A setting that cannot be read leaves its zero.
void ReadLoggingSettings(_QUELT_HRB_LOGGING_SETTINGS& settings);

// Switches every driver's event logging as the settings say, and gives the last call's status.
uint32_t ApplyAdapterSetting();

}  // namespace tarnex
