// The suite's wireless profiles as the stand-in Cardex.dll keeps them, and the files that it reads and writes.
//
// The library journals its changes, each as the operation and what it acted on:
//   WifiAddProfile NAME 0xKIND      WifiSaveProfile NAME      WifiDeleteProfile NAME 0xKIND
//   WifiImportItProfiles PATH       WifiImportProfile NAME as user|service
//   WifiBackupProfiles FOLDER       WifiRestoreProfiles FOLDER
// To make a controller's method fail, name it as in "ProfileDb::Open" or "ProfileDb::ItAdminToolExportDbTemp".
#pragma once

#include <map>

#include "sim/state/Wireless.h"

namespace sim {

using Profile = _QUELT_WLAN_PROFILE_V120;

// A profile's dwProfileType says where it is kept. The administrator store has three lists; whatever is in neither of
// the other two is a post-logon profile. All other profiles belong to the user store.
constexpr uint32_t kPostLogonType = PROFILE_TYPE_ITPROFILE;
constexpr uint32_t kPersistentType = PROFILE_TYPE_ITPROFILE | 0x20;
constexpr uint32_t kPreLogonType = PROFILE_TYPE_ITPROFILE | PROFILE_TYPE_INTERFACE;

// Which of the three a profile of the administrator store is.
uint32_t ListOf(const Profile& profile);

// A WPA2-PSK profile of that type, whose network has the same name.
Profile MakeProfileOfType(const std::string& name, uint32_t type);

// An old store holds the 3648-byte records. Only a controller reads it: WifiImportItProfiles calls it corrupt.
constexpr uint32_t kOldStoreVersion = 100;
constexpr uint32_t kStoreVersion = 120;

struct ProfileStore {
    uint32_t version = kStoreVersion;
    std::vector<Profile> profiles = {};
    std::vector<std::string> excluded = {};
    std::map<uint16_t, std::vector<std::string>> orderedLists = {};

    const Profile* Find(const std::string& name) const;
    // Replaces the profile of that name where it stands; a new one goes to the end.
    void Put(const Profile& profile);
    std::vector<std::string> Names() const;
};

// The content of a store file. Decoding gives nothing when a byte was changed, added or cut off.
std::string EncodeStore(const ProfileStore& store);
std::optional<ProfileStore> DecodeStore(std::string_view content);
bool WriteStoreFile(const std::string& path, const ProfileStore& store);
std::optional<ProfileStore> ReadStoreFile(const std::string& path);

// The content of an exported profile file. WifiImportProfile puts it into the user store, unless `Importable` is 0 or
// its EAP kind is above 8.
std::string EncodeExportedProfile(const Profile& profile);
std::optional<Profile> DecodeExportedProfile(std::string_view content);

// The machine's two stores. WifiImportItProfiles replaces the administrator's and leaves the native list alone.
std::string AdministratorStorePath();
std::string UserStorePath();
// An empty store when the file is missing, nothing when it is damaged.
std::optional<ProfileStore> LoadStore(const std::string& path);
// Deletes both files. Every test starts that way.
void ClearProfileStores();

// The library's kinds: PROFILE_TYPE_INTERFACE is the pre-logon profiles, PROFILE_TYPE_ITPROFILE the whole administrator
// store, PROFILE_TYPE_USERPROFILE the user store.
std::string StorePathOf(uint32_t kind);
std::vector<Profile> StoredProfiles(uint32_t kind);
std::vector<std::string> StoredProfileNames(uint32_t kind);
std::optional<Profile> FindStoredProfile(const std::string& name, uint32_t kind);

// These do what WifiAddProfile and WifiDeleteProfile do. On NT 6 they change the first adapter's native list too, which
// is notified; there the profile is an all-user one, with the digest of its XML as custom data.
bool StoreProfile(const Profile& profile);
bool DeleteStoredProfile(const std::string& name, uint32_t kind);

// "OpenGroups" and "OpenLists" count what callers have yet to close and to free.
inline Node ProfileLibrary() { return Node("ProfileLibrary"); }

// Whether the system is one on which the library works with Native Wifi.
bool UsesNativeWifi();

}  // namespace sim
