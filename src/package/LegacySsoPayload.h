#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnex {

// The start of an unpacked legacy package. The settings text follows it, and the profile store follows the text.
struct LegacySsoPayload {
    enum Kind : uint32_t { eNothing, eSettingsOnly, eProfilesOnly, eBoth };

    uint8_t reserved0[52];
    Kind kind;
    uint32_t reserved56;
    uint32_t profileLength;
    uint32_t settingsLength;
};
static_assert(sizeof(LegacySsoPayload) == 68 && offsetof(LegacySsoPayload, kind) == 52 &&
              offsetof(LegacySsoPayload, profileLength) == 60);

}  // namespace tarnex
