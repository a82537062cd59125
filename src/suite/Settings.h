// The suite's settings as the driver-interface library gives them. A read that fails gives nothing.
#pragma once

#include <optional>
#include <string>

#include "suite/SettingIds.h"

namespace tarnex {

std::optional<int> ReadBoolSetting(QUELT_SETTING id);
std::optional<uint32_t> ReadDwordSetting(QUELT_SETTING id);
// `capacity` counts the terminator; a text that comes without one is refused.
std::optional<std::string> ReadTextSetting(QUELT_SETTING id, uint32_t capacity);

}  // namespace tarnex
