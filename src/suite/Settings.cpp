#include "suite/Settings.h"

#include "platform/Text.h"
#include "suite/KovraApi.h"

namespace tarnex {

std::optional<int> ReadBoolSetting(QUELT_SETTING id) {
    int value = 0;
    if (GetBoolSetting(id, &value) != 0) return std::nullopt;
    return value;
}

std::optional<uint32_t> ReadDwordSetting(QUELT_SETTING id) {
    uint32_t value = 0;
    if (GetDwordSetting(id, &value) != 0) return std::nullopt;
    return value;
}

std::optional<std::string> ReadTextSetting(QUELT_SETTING id, uint32_t capacity) {
    std::string buffer(capacity, '\0');
    if (GetStringSetting(id, buffer.data(), capacity) != 0) return std::nullopt;
    return TerminatedText(buffer);
}

}  // namespace tarnex
