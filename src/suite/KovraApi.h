// The suite's driver-interface library, imported by ordinal. Every operation gives a status, 0 for success.
#pragma once

#include <windows.h>

#include "suite/SettingIds.h"
#include "suite/WlanProfile.h"

// The driver cannot do this now; a later try may succeed.
constexpr uint32_t kKovraNotYet = 0x80045202;

constexpr size_t kMaxKovraAdapters = 20;

struct KovraAdapterRecord {
    uint32_t id;
    uint8_t mac[6];
    uint8_t reserved10[64];
    char name[128];
    char registryPath[512];
    uint8_t reserved714[518];
    uint32_t type;
    uint32_t radioTechnology;
    GUID interfaceGuid;
};
static_assert(sizeof(KovraAdapterRecord) == 1256 && offsetof(KovraAdapterRecord, name) == 74 &&
              offsetof(KovraAdapterRecord, registryPath) == 202 && offsetof(KovraAdapterRecord, type) == 1232 &&
              offsetof(KovraAdapterRecord, interfaceGuid) == 1240);

struct KovraAdapterList {
    int32_t count;
    KovraAdapterRecord adapters[kMaxKovraAdapters];
};
static_assert(sizeof(KovraAdapterList) == 25124);

struct KovraTcpIpConfig {
    uint32_t dhcp;
    uint8_t reserved4[8];
    char address[16];
    uint8_t reserved28[268];
};
static_assert(sizeof(KovraTcpIpConfig) == 296 && offsetof(KovraTcpIpConfig, address) == 12);

struct KovraTcpIpv6Config {
    uint32_t dhcp;
    uint8_t reserved4[12];
    char address[48];
    uint8_t reserved64[1420];
};
static_assert(sizeof(KovraTcpIpv6Config) == 1484 && offsetof(KovraTcpIpv6Config, address) == 16);

enum KovraEventCode : int32_t {
    LINK_UP = 256,
    LINK_DOWN = 257,
    PROFILE_FAIL = 261,
    AUTH_SUCCESS = 512,
    AUTH_FAILED = 513,
    DHCP_SUCCESS = 514,
    DHCP_FAILED = 515,
    CONN_START_EVENT = 1028,
    CONN_END_EVENT = 1029,
};

struct KovraEvent {
    uint8_t reserved0[8];
    KovraEventCode code;
    uint8_t reserved12[20];
};
static_assert(sizeof(KovraEvent) == 32 && offsetof(KovraEvent, code) == 8);

// Called on a thread of the library.
using KovraEventCallback = void (*)(const KovraEvent* event);

struct KovraCallbackBlock {
    KovraEventCallback callback;
    void* context;
};
static_assert(sizeof(KovraCallbackBlock) == 16);

// What GetRadioState reports for a radio that is off. SetRadioStateEx counts the other way round.
constexpr uint32_t kRadioStateOff = 1;

extern "C" {

uint32_t GetBoolSetting(QUELT_SETTING id, int* value);
uint32_t GetDwordSetting(QUELT_SETTING id, uint32_t* value);
uint32_t GetStringSetting(QUELT_SETTING id, char* text, uint32_t size);

uint32_t GetAdapter(const ProfileApiHeader* header, KovraAdapterList** list);
uint32_t FreeAdapterList(KovraAdapterList* list);
uint32_t GetAdapterType(uint32_t adapter, uint32_t* type);
uint32_t GetActiveProfile(uint32_t adapter, const ProfileApiHeader* header, _QUELT_WLAN_PROFILE_V120* profile);
uint32_t GetTcpIpConfig(uint32_t adapter, const ProfileApiHeader* header, KovraTcpIpConfig* config);
uint32_t GetTcpIpv6Config(uint32_t adapter, const ProfileApiHeader* header, KovraTcpIpv6Config* config);
uint32_t GetRadioState(uint32_t adapter, uint32_t* state);
uint32_t SetRadioStateEx(uint32_t adapter, uint32_t on);
uint32_t SetDriverEventLogging(uint32_t adapter, uint32_t enable);
uint32_t NotifyProfilesImported(uint32_t adapter, const KovraAdapterRecord* record);

uint32_t RegisterEventCallback(const KovraCallbackBlock* block, KovraEventCallback callback);
// No call of the callback is under way or begins once this has returned.
uint32_t UnregisterEventCallback(KovraEventCallback callback);

}  // extern "C"
