// The driver-interface library's operations on the settings that an administrator can give an adapter. Every operation
// gives a status, 0 for success.
#pragma once

#include "suite/KovraApi.h"

// The adapter has no such setting.
constexpr uint32_t kKovraNotSupported = 0x80046224;

struct KovraAdhocChannels {
    uint32_t reserved0;
    uint32_t channel52;
    uint8_t reserved8[8];
    uint32_t channel24;
    uint8_t reserved20[16];
};
static_assert(sizeof(KovraAdhocChannels) == 36 && offsetof(KovraAdhocChannels, channel52) == 4 &&
              offsetof(KovraAdhocChannels, channel24) == 16);

enum KovraBand : uint32_t { eBand24 = 1, eBand52 = 2 };

struct KovraChannelWidth {
    KovraBand band;
    uint32_t width;
};
static_assert(sizeof(KovraChannelWidth) == 8);

extern "C" {

uint32_t SetDadavavuMode(uint32_t adapter, uint32_t mode);
uint32_t SetPowerMode(uint32_t adapter, uint32_t mode);
uint32_t SetTransmitPower(uint32_t adapter, uint32_t level);
uint32_t GetAdhocChannel(uint32_t adapter, const ProfileApiHeader* header, KovraAdhocChannels* channels);
uint32_t SetAdhocChannel(uint32_t adapter, const ProfileApiHeader* header, const KovraAdhocChannels* channels);
uint32_t SetThroughputEnhancement(uint32_t adapter, uint32_t mode);
uint32_t SetMixedMode(uint32_t adapter, uint32_t mode);
uint32_t SetRadioMeasurement(uint32_t adapter, uint32_t value);
uint32_t SetPreamble(uint32_t adapter, uint32_t preamble);
uint32_t SetDataRates(uint32_t adapter, uint32_t rates);
uint32_t SetAdhocPowerManagement(uint32_t adapter, uint32_t mode);
uint32_t SetAdhocQosMode(uint32_t adapter, uint32_t enable);
uint32_t SetRoamingAggressiveness(uint32_t adapter, uint32_t level);
// A `mode` of 0xFFFFFFFF stands for the driver's default.
uint32_t Set80211nMode(uint32_t adapter, uint32_t enable, uint32_t mode);
uint32_t SetChannelWidth(uint32_t adapter, const ProfileApiHeader* header, const KovraChannelWidth* width);
uint32_t SetFatChannelIntolerance(uint32_t adapter, uint32_t enable);

}  // extern "C"
