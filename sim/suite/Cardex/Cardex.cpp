// Stand-in for the profile library: the numbered calls. sim/state/Profiles.h describes the stores.
#include "suite/Cardex.h"

#include <windows.h>

#include <wincrypt.h>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "sim/state/Profiles.h"
#include "sim/suite/Cardex/Status.h"
#include "sim/suite/KovraApi/AdapterCall.h"

using namespace sim;

namespace {

constexpr uint32_t kLastEapKind = 8;

// A group belongs to the thread that opened it.
thread_local unsigned t_openGroups = 0;

template <class Work>
uint32_t GroupCall(const char* operation, bool argumentsValid, Work work) {
    if (const auto status = Fault(operation)) return *status;
    if (t_openGroups == 0) return kCardexNotOpen;
    return argumentsValid ? work() : kCardexBadArgument;
}

bool IsKind(uint32_t kind) { return kind & (PROFILE_TYPE_USERPROFILE | kPreLogonType); }

uint32_t Written(bool success) { return success ? kCardexOk : kCardexWriteFailed; }

std::string BackupOf(const std::string& store, const char* folder) {
    return JoinPath(folder, BaseNameOf(store) + ".bak");
}

// With Native Wifi a pre-shared key is handed over only as Windows keeps it: protected, behind its length.
void ProtectKey(Profile& profile) {
    const bool preShared = profile.eAuthMode == eWpa_Psk || profile.eAuthMode == eRsn_Psk;
    if (!preShared || profile.dwOptions & kOptionSecretsEncrypted || profile.EapText1864[0]) return;

    auto& field = profile.sPskUserAlgorithm == eHexKey ? profile.Psk : profile.PskPassphrase;
    DATA_BLOB plain{static_cast<DWORD>(FieldText(field).size()), field}, blob{};
    if (!plain.cbData || !CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, 0, &blob)) return;
    const LocalMemory<BYTE> owned(blob.pbData);
    if (blob.cbData > sizeof profile.EapText1864 - 2) return;

    profile.EapText1864[0] = static_cast<char>(blob.cbData);
    std::copy_n(blob.pbData, blob.cbData, profile.EapText1864 + 2);
    Wipe(field);
}

}  // namespace

uint32_t WifiOpenProfileStore(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth, uint32_t fifth) {
    if (const auto status = Fault(__func__)) return *status;
    if (first || second || third || fourth != 1 || fifth) return kCardexBadArgument;
    ++t_openGroups;
    ProfileLibrary().Add("OpenGroups", 1);
    return kCardexOk;
}

uint32_t WifiCloseProfileStore() {
    if (t_openGroups == 0) return kCardexNotOpen;
    --t_openGroups;
    ProfileLibrary().Add("OpenGroups", -1);
    return kCardexOk;
}

uint32_t WifiGetProfile(const char* name, const ProfileApiHeader* header, Profile* profile, uint32_t kind) {
    return GroupCall(__func__, name && Describes(header, profile) && IsKind(kind), [&] {
        const auto stored = FindStoredProfile(name, kind);
        if (!stored) return kCardexNotFound;
        *profile = *stored;
        if (UsesNativeWifi()) ProtectKey(*profile);
        return kCardexOk;
    });
}

uint32_t WifiAddProfile(const ProfileApiHeader* header, const Profile* profile, uint32_t, uint32_t kind) {
    return GroupCall(__func__, Describes(header, profile) && IsKind(kind), [&] {
        Profile added = *profile;
        added.dwProfileType = kind;
        const uint32_t status = Written(StoreProfile(added));
        Journal("WifiAddProfile %s 0x%x", FieldText(added.szProfileName), kind);
        return status;
    });
}

uint32_t WifiSaveProfile(const ProfileApiHeader* header, const Profile* profile, uint32_t, uint32_t, uint32_t) {
    return GroupCall(__func__, Describes(header, profile), [&] {
        const std::string name = FieldText(profile->szProfileName);
        if (!FindStoredProfile(name, profile->dwProfileType)) return kCardexNotFound;
        const uint32_t status = Written(StoreProfile(*profile));
        Journal("WifiSaveProfile %s", name);
        return status;
    });
}

uint32_t WifiDeleteProfile(const char* name, uint32_t, uint32_t kind) {
    return GroupCall(__func__, name && IsKind(kind), [&] {
        const bool deleted = DeleteStoredProfile(name, kind);
        Journal("WifiDeleteProfile %s 0x%x", name, kind);
        return deleted ? kCardexOk : kCardexNotFound;
    });
}

uint32_t WifiGetPreferredProfileList(const ProfileApiHeader* header, PreferredProfileList** list, uint32_t kind) {
    PreferredProfileList head{};
    return GroupCall(__func__, list && Describes(header, &head) && IsKind(kind), [&] {
        if (!LoadStore(StorePathOf(kind))) return kCardexCorrupt;
        const std::vector<Profile> profiles = StoredProfiles(kind);
        head.count = static_cast<int32_t>(profiles.size());
        std::string bytes(BytesText(BytesOf(head)));
        for (const Profile& profile : profiles) {
            PreferredProfileEntry entry{};
            SetFieldCut(entry.name, FieldText(profile.szProfileName));
            entry.flags = profile.dwProfileType;
            bytes += BytesText(BytesOf(entry));
        }
        *list = static_cast<PreferredProfileList*>(LocalAlloc(LMEM_FIXED, bytes.size()));
        std::memcpy(*list, bytes.data(), bytes.size());
        ProfileLibrary().Add("OpenLists", 1);
        return kCardexOk;
    });
}

uint32_t WifiFreePreferredProfileList(PreferredProfileList* list) {
    if (!list) return kCardexBadArgument;
    LocalFree(list);
    ProfileLibrary().Add("OpenLists", -1);
    return kCardexOk;
}

uint32_t WifiImportItProfiles(const char* path, uint32_t) {
    return GroupCall(__func__, path, [&] {
        const auto store = ReadStoreFile(path);
        if (!store || store->version == kOldStoreVersion) return kCardexCorrupt;
        const uint32_t status = Written(WriteStoreFile(AdministratorStorePath(), *store));
        Journal("WifiImportItProfiles %s", path);
        return status;
    });
}

uint32_t WifiImportProfile(const char* path, uint32_t, uint32_t) {
    return GroupCall(__func__, path, [&] {
        const Bytes content = File::OpenRead(path).ReadToEnd(2 * sizeof(Profile)).value_or(Bytes());
        auto profile = DecodeExportedProfile(BytesText(content));
        if (!profile) return kCardexCorrupt;
        if (!profile->Importable) return kCardexNotImportable;
        if (profile->Dot1xAlgorithm > kLastEapKind) return kCardexEapNotSupported;

        profile->dwProfileType = PROFILE_TYPE_USERPROFILE;
        const uint32_t status = Written(StoreProfile(*profile));
        Journal("WifiImportProfile %s as %s", FieldText(profile->szProfileName), Impersonating() ? "user" : "service");
        return status;
    });
}

// Backup and restore open the stores themselves.
uint32_t WifiBackupProfiles(uint32_t, const char* folder) {
    if (const auto status = Fault(__func__)) return *status;
    if (!folder) return kCardexBadArgument;
    Journal("WifiBackupProfiles %s", folder);
    for (const std::string& path : {AdministratorStorePath(), UserStorePath()}) {
        const auto store = LoadStore(path);
        if (!store) return kCardexCorrupt;
        if (!WriteStoreFile(BackupOf(path, folder), *store)) return kCardexWriteFailed;
    }
    return kCardexOk;
}

uint32_t WifiRestoreProfiles(uint32_t, const char* folder) {
    if (const auto status = Fault(__func__)) return *status;
    if (!folder) return kCardexBadArgument;
    Journal("WifiRestoreProfiles %s", folder);
    for (const std::string& path : {AdministratorStorePath(), UserStorePath()}) {
        const auto store = ReadStoreFile(BackupOf(path, folder));
        if (!store) return kCardexCorrupt;
        if (!WriteStoreFile(path, *store) || !std::ranges::all_of(store->profiles, StoreProfile))
            return kCardexWriteFailed;
    }
    return kCardexOk;
}
