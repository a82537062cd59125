// The management firmware's web-services library. Every operation gives a status, 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>

enum KD6ProfileKind : uint32_t { eUserProfiles = 1, eAdminProfiles = 2 };

struct KD6ProfileEntry {
    uint32_t checksum;
    char name[32];
    char ssid[32];
    char user[32];
    uint16_t priority;
    uint16_t padding;
};
static_assert(sizeof(KD6ProfileEntry) == 104 && offsetof(KD6ProfileEntry, priority) == 100);

struct KD6ProfileList {
    KD6ProfileEntry entries[32];
    int32_t count;
};
static_assert(sizeof(KD6ProfileList) == 3332);

struct KD6ProfileListPair {
    KD6ProfileList user;
    KD6ProfileList admin;
};
static_assert(sizeof(KD6ProfileListPair) == 6664);

struct KD6FirmwareProfile {
    uint16_t authentication;
    char name[32];
    char ssid[32];
    char passPhrase[32];
    uint8_t usesPassPhrase;
    uint8_t padding;
    uint32_t keyIndex;
    char keys[4][32];
    uint32_t encryption;
    uint32_t priority;
};
static_assert(sizeof(KD6FirmwareProfile) == 240 && offsetof(KD6FirmwareProfile, usesPassPhrase) == 98 &&
              offsetof(KD6FirmwareProfile, keys) == 104 && offsetof(KD6FirmwareProfile, encryption) == 232);

using ZmglinkLogFunction = void (*)(const char* place, int line, void* reserved, const char* message);

extern "C" {

uint32_t ZmglinkSetLogCallback(ZmglinkLogFunction callback);
uint32_t ZmglinkGetVersion(uint32_t* version);
uint32_t ZmglinkConnect(uint32_t* enableFlags, const char* user, const char* password, const char* host);
// Fills the list of that kind and leaves the other alone.
uint32_t ZmglinkEnumProfiles(KD6ProfileKind kind, KD6ProfileListPair* lists);
uint32_t ZmglinkAddProfile(KD6ProfileKind kind, const KD6FirmwareProfile* profile);
uint32_t ZmglinkUpdateProfile(KD6ProfileKind kind, const KD6FirmwareProfile* profile);
uint32_t ZmglinkDeleteProfile(KD6ProfileKind kind, const char* name);

}  // extern "C"
