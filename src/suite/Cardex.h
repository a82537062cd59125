// The suite's profile library. Every operation gives kCardexOk or a failure status.
#pragma once

#include "suite/WlanProfile.h"

constexpr uint32_t kCardexOk = 0x43297;
constexpr uint32_t kCardexCorrupt = 0x80043298;
constexpr uint32_t kCardexEndOfList = 0x8004329F;
constexpr uint32_t kCardexNotImportable = 0x800432A7;
constexpr uint32_t kCardexEapNotSupported = 0x800432C9;
constexpr uint32_t kCardexNeedsAdministrator = 0x800432CA;

struct PreferredProfileEntry {
    char name[64];
    uint8_t reserved64[76];
    uint32_t flags;  // PROFILE_TYPE bits
    uint8_t reserved144[16];
};
static_assert(sizeof(PreferredProfileEntry) == 160 && offsetof(PreferredProfileEntry, flags) == 140);

// `count` entries follow the record directly.
struct PreferredProfileList {
    int32_t count;
};
static_assert(sizeof(PreferredProfileList) == 4);

// Except for backup and restore, these calls belong between WifiOpenProfileStore and WifiCloseProfileStore: hold a
// ProfileStoreGroup. The arguments without a name are the library's own; each comment gives what the service passes.
extern "C" {

uint32_t WifiOpenProfileStore(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);  // 0, 0, 0, 1, 0
uint32_t WifiCloseProfileStore();

uint32_t WifiGetProfile(const char* name, const ProfileApiHeader* header, _QUELT_WLAN_PROFILE_V120* profile,
                        uint32_t kind);
uint32_t WifiAddProfile(const ProfileApiHeader* header, const _QUELT_WLAN_PROFILE_V120* profile, uint32_t,
                        uint32_t kind);  // 0
uint32_t WifiSaveProfile(const ProfileApiHeader* header, const _QUELT_WLAN_PROFILE_V120* profile, uint32_t, uint32_t,
                         uint32_t);                                     // 0, 1, 1
uint32_t WifiDeleteProfile(const char* name, uint32_t, uint32_t kind);  // 0

uint32_t WifiGetPreferredProfileList(const ProfileApiHeader* header, PreferredProfileList** list, uint32_t kind);
uint32_t WifiFreePreferredProfileList(PreferredProfileList* list);

uint32_t WifiImportItProfiles(const char* path, uint32_t);         // 1
uint32_t WifiImportProfile(const char* path, uint32_t, uint32_t);  // 1, 1
uint32_t WifiBackupProfiles(uint32_t, const char* folder);         // 0
uint32_t WifiRestoreProfiles(uint32_t, const char* folder);        // 0

}  // extern "C"

// A position in one of a store's profile lists.
class CPreferredProfile {
public:
    const char* Name() const;

private:
    friend class CITProfileDbController;
    char m_name[64] = {};
    uint32_t m_next = 0;
};

class CProfileNameArray {
public:
    CProfileNameArray();
    CProfileNameArray(const CProfileNameArray&) = delete;
    CProfileNameArray& operator=(const CProfileNameArray&) = delete;
    ~CProfileNameArray();

    void Add(const char* name);
    void Clear();
    // Null past the end.
    const char* GetAt(uint32_t index) const;
    uint32_t Size() const;

private:
    struct State;
    State* m_state;
};

class CProfileDbController {
public:
    CProfileDbController(const CProfileDbController&) = delete;
    CProfileDbController& operator=(const CProfileDbController&) = delete;

    uint32_t Close();

    uint32_t AddToExcludeList(const char* name);
    // kCardexEndOfList after the last entry.
    uint32_t GetFirstExcludeEntry(char* name, uint32_t size);
    uint32_t GetNextExcludeEntry(char* name, uint32_t size);

    uint32_t GetOrderedList(CProfileNameArray& names, uint16_t kind);
    uint32_t SaveOrderedList(CProfileNameArray& names, uint16_t kind);

protected:
    CProfileDbController() = default;
    ~CProfileDbController() = default;

    struct State;
    State* m_state = nullptr;
};

// The machine's administrator store, or a store file after one of the ItAdminToolImport calls.
class CITProfileDbController : public CProfileDbController {
public:
    CITProfileDbController(void* logger, const char* name);
    ~CITProfileDbController();

    uint32_t Initialize();
    uint32_t Open(uint32_t timeoutMs);

    uint32_t Get(const char* name, _QUELT_WLAN_PROFILE_V120& profile, void*);      // null
    uint32_t Get(const char* name, QUELT_WLAN_PROFILE& profile, void*);            // null
    uint32_t Save(const char* name, _QUELT_WLAN_PROFILE_V120& profile, uint32_t);  // 0

    uint32_t GetFirstPersistentProfile(CPreferredProfile& entry);
    uint32_t GetNextPersistentProfile(CPreferredProfile& entry);
    uint32_t GetFirstPreLogonProfile(CPreferredProfile& entry);
    uint32_t GetNextPreLogonProfile(CPreferredProfile& entry);
    uint32_t GetFirstPostLogonProfile(CPreferredProfile& entry);
    uint32_t GetNextPostLogonProfile(CPreferredProfile& entry);

    uint32_t GetProfileVersionNumber(const char* path, uint32_t& version);
    uint32_t ItAdminToolCreateEmptyDb(const char* path);
    uint32_t ItAdminToolImportDb(const char* path);
    uint32_t ItAdminToolImportDbTemp(const char* path);
    uint32_t ItAdminToolExportDb(const char* path);
    uint32_t ItAdminToolExportDbTemp(const char* path);
};
