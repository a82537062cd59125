// What the driver-interface library tells about an adapter's connection and traffic.
#pragma once

#include "suite/KovraApi.h"

// KovraAdapterRecord::radioTechnology
enum KovraRadioTechnology : uint32_t { eRadio80211 = 1, eRadio80211ByPhy = 2, eRadio80216 = 3 };

enum KovraPhy : uint32_t { ePhy11a = 1, ePhy11b = 2, ePhy11g = 3 };

// What GetAssociationState reports for an associated adapter.
constexpr uint32_t kAssociated = 1;

struct KovraConnectionInfo {
    uint32_t connected;
    uint8_t reserved4[97];
    uint8_t bssid[6];
    uint8_t padding107;
    KovraPhy phy;
    uint32_t reserved112;
    ProfileOpMode mode;
    uint8_t reserved120[8];
    ProfileCipher cipher;
    uint8_t reserved132[8];
    uint32_t channel;
};
static_assert(sizeof(KovraConnectionInfo) == 144 && offsetof(KovraConnectionInfo, bssid) == 101 &&
              offsetof(KovraConnectionInfo, phy) == 108 && offsetof(KovraConnectionInfo, mode) == 116 &&
              offsetof(KovraConnectionInfo, cipher) == 128 && offsetof(KovraConnectionInfo, channel) == 140);

struct KovraVersionInfo {
    uint32_t reserved0;
    char driver[32];
    char firmware[3][32];  // by PHY, from ePhy11a
    uint8_t reserved132[128];
};
static_assert(sizeof(KovraVersionInfo) == 260 && offsetof(KovraVersionInfo, driver) == 4 &&
              offsetof(KovraVersionInfo, firmware) == 36);

enum KovraBusType : uint32_t { eBusCardBus = 1, eBusPci = 2, eBusPcmcia = 64 };

struct KovraBusInfo {
    uint8_t reserved0[36];
    KovraBusType type;
    uint32_t reserved40;
};
static_assert(sizeof(KovraBusInfo) == 44 && offsetof(KovraBusInfo, type) == 36);

constexpr size_t kKovraRateSlots = 16;

// Entry i of every group belongs to rate i. What the groups and totals count is said by the log's table heads.
struct KovraRateStatistics {
    uint32_t rates[kKovraRateSlots];  // ends at the first zero
    uint32_t reserved64;
    uint32_t totalA;
    uint32_t reserved72;
    uint32_t group1[kKovraRateSlots];
    uint32_t reserved140;
    uint32_t group2[kKovraRateSlots];
    uint32_t reserved208;
    uint32_t totalB;
    uint32_t reserved216;
    uint32_t group3[kKovraRateSlots];
    uint32_t reserved284;
    uint32_t group4[kKovraRateSlots];
};
static_assert(sizeof(KovraRateStatistics) == 352 && offsetof(KovraRateStatistics, totalA) == 68 &&
              offsetof(KovraRateStatistics, group1) == 76 && offsetof(KovraRateStatistics, group2) == 144 &&
              offsetof(KovraRateStatistics, totalB) == 212 && offsetof(KovraRateStatistics, group3) == 220 &&
              offsetof(KovraRateStatistics, group4) == 288);

struct KovraExtendedRateStatistics {
    uint32_t present[kKovraRateSlots];
    uint8_t reserved64[12];
    uint32_t group1[kKovraRateSlots];
    uint8_t reserved140[80];
    uint32_t group2[kKovraRateSlots];
    uint8_t reserved284[68];
};
static_assert(sizeof(KovraExtendedRateStatistics) == 352 && offsetof(KovraExtendedRateStatistics, group1) == 76 &&
              offsetof(KovraExtendedRateStatistics, group2) == 220);

struct KovraLinkStatistics {
    uint8_t reserved0[8];
    int32_t value1;
    uint8_t reserved12[48];
    int32_t value2;
    uint32_t reserved64;
    int32_t value3;
    uint32_t reserved72;
};
static_assert(sizeof(KovraLinkStatistics) == 76 && offsetof(KovraLinkStatistics, value1) == 8 &&
              offsetof(KovraLinkStatistics, value2) == 60 && offsetof(KovraLinkStatistics, value3) == 68);

enum KovraLinkCode : uint32_t { eLinkNone = 0, eLinkInRange = 1, eLinkLost = 2 };

struct KovraLinkState {
    KovraLinkCode state;
    uint8_t reserved4[24];
};
static_assert(sizeof(KovraLinkState) == 28);

extern "C" {

uint32_t GetAssociationState(uint32_t adapter, uint32_t* state);
uint32_t GetConnectionInfo(uint32_t adapter, const ProfileApiHeader* header, KovraConnectionInfo* info);
uint32_t GetVersionInfo(uint32_t adapter, const ProfileApiHeader* header, KovraVersionInfo* info);
uint32_t GetBusInfo(uint32_t adapter, const ProfileApiHeader* header, KovraBusInfo* info);

uint32_t GetRateStatistics(uint32_t adapter, const ProfileApiHeader* header, KovraRateStatistics* statistics);
// Only for an adapter whose support word is not zero.
uint32_t GetExtendedRateStatistics(uint32_t adapter, KovraExtendedRateStatistics* statistics);
uint32_t GetExtendedRateSupport(uint32_t adapter, uint32_t* supported);
uint32_t GetLinkStatistics(uint32_t adapter, const ProfileApiHeader* header, KovraLinkStatistics* statistics);
uint32_t GetLinkState(uint32_t adapter, const ProfileApiHeader* header, KovraLinkState* state);

}  // extern "C"
