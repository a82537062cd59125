// What the synchronisation reads from the host: the user, the adapter, its profile and the profile database.
#include "common/FolderInfo.h"
#include "common/LogonUser.h"
#include "common/OsVersion.h"
#include "common/ServiceState.h"
#include "firmware/KD6Log.h"
#include "firmware/KD6ProfileSync.h"
#include "platform/File.h"
#include "platform/Security.h"
#include "platform/Text.h"
#include "platform/WlanClient.h"
#include "security/SensitiveFieldsEncrypter.h"
#include "suite/AdapterList.h"
#include "suite/ProfileStore.h"

namespace tarnex {
namespace {

constexpr uint32_t kSkippedAdapterType = 11;
constexpr size_t kNameCapacity = sizeof KD6ProfileEntry::name;

// An impersonation of the logged-on user that shows in the debug log.
class LoggedImpersonation {
public:
    LoggedImpersonation() {
        SyncLog("KD6Eng - Impersonating local user --->>>");
        if (!m_user) SyncLog("KD6Eng - Cannot Impersonate user");
    }
    ~LoggedImpersonation() {
        if (m_user.Revert()) SyncLog("KD6Eng - Reverting user -------------<<<");
    }

    explicit operator bool() const { return static_cast<bool>(m_user); }

private:
    UserImpersonation m_user;
};

uint32_t FetchProfile(const std::string& name, uint32_t kind, _QUELT_WLAN_PROFILE_V120& profile) {
    std::optional<LoggedImpersonation> user;
    if (kind & PROFILE_TYPE_USERPROFILE) user.emplace();
    const ProfileStoreGroup group;
    return WifiGetProfile(name.c_str(), &kHeaderOf<_QUELT_WLAN_PROFILE_V120>, &profile, kind);
}

const char* LoadingLineOf(uint32_t kind) {
    switch (kind) {
        case PROFILE_TYPE_USERPROFILE: return "KD6Eng - DB_LoadProfiles - PROFILE_TYPE_USERPROFILE";
        case PROFILE_TYPE_ITPROFILE: return "KD6Eng - DB_LoadProfiles - PROFILE_TYPE_ITPROFILE  ";
        default: return "KD6Eng - DB_LoadProfiles - PROFILE_TYPE_INTERFACE  ";
    }
}

std::optional<DWORD> NativeFlagsOf(const WLAN_PROFILE_INFO_LIST& list, const std::string& name) {
    for (const WLAN_PROFILE_INFO& entry : std::span(&list.ProfileInfo[0], list.dwNumberOfItems)) {
        if (ToAnsi(FieldText(entry.strProfileName)).substr(0, kNameCapacity) == name.substr(0, kNameCapacity)) {
            return entry.dwFlags;
        }
    }
    return std::nullopt;
}

}  // namespace

void CKD6ProfileSync::LoadCurrentUserName() {
    m_userName = "SYSTEM";
    m_bPreLoggon = true;
    if (const LoggedImpersonation user; user) {
        m_userName = CurrentUserName().value_or(m_userName).substr(0, sizeof KD6ProfileEntry::user - 1);
    } else {
        return;
    }
    SyncLog("KD6Eng - LoadCurrentUserName - %s %d", m_userName, static_cast<int>(m_userName.size()));
    m_bPreLoggon = false;
}

bool CKD6ProfileSync::LoadActiveProfile() {
    SyncLog("KD6Eng - Evt_Stage1 - Inside LoadActiveProfile()");
    const AdapterList list;
    if (list.Status() != 0) SyncLog("KD6Eng - LoadActiveProfile ERROR");
    if (!list.Get()) {
        SyncLog("KD6Eng - LoadActiveProfile - ERROR - pAdapterList NULL");
        return false;
    }
    SyncLog("KD6Eng - LoadActiveProfile Count %d", list.Get()->count);

    for (const KovraAdapterRecord& adapter : list.Adapters()) {
        if (adapter.type == kSkippedAdapterType) continue;
        m_adapterId = adapter.id;
        if (g_bVistaOrLater) m_interfaceGuid = adapter.interfaceGuid;
        m_profile = {};
        GetActiveProfile(m_adapterId, &kHeaderOf<_QUELT_WLAN_PROFILE_V120>, &m_profile);
        return true;
    }
    return false;
}

bool CKD6ProfileSync::IsDhcpEnabled() const {
    KovraTcpIpConfig config{};
    if (GetTcpIpConfig(m_adapterId, &kHeaderOf<KovraTcpIpConfig>, &config) != 0) {
        SyncLog("KD6Eng - Evt_Stage1 - Adapter [%d] TCPIP config API called - static IP is NOT set", m_adapterId);
        return true;
    }
    SyncLog("KD6Eng - Evt_Stage1 - Adapter [%d] TCPIP config API IP : %s", m_adapterId, FieldText(config.address));
    if (config.dhcp) return true;
    SyncLog("KD6Eng - Evt_Stage1 - Adapter [%d] TCPIP config API called - static IP is set", m_adapterId);
    return false;
}

// A profile whose secrets could not be decrypted is loaded all the same, and says so in its options.
bool CKD6ProfileSync::LoadProfileData(const std::string& name, uint32_t kind) {
    SyncLog("KD6Eng - LoadProfileData - [%02x], %s", kind, name);
    _QUELT_WLAN_PROFILE_V120 profile{};
    const WipeOnExit wipe(profile);
    if (const uint32_t status = FetchProfile(name, kind, profile); status != kCardexOk) {
        SyncLog("KD6Eng - LoadProfileData - Return Code - (%x)", status);
        return false;
    }
    SyncLog("KD6Eng - LoadProfileData - [%02x]", profile.dwProfileType);
    CSensitiveFieldsEncrypter::DecryptProfile(profile);
    m_profile = profile;
    return true;
}

void CKD6ProfileSync::SetVistaProfileType() {
    WlanClient client;
    if (!client) return SyncLog("KD6Eng - SetVistaProfileType WlanOpenHandle FAILED dwRet [%lu]", client.Status());

    WLAN_PROFILE_INFO_LIST* list = nullptr;
    if (const DWORD status = WLAN_CALL(client, WlanGetProfileList, &m_interfaceGuid, nullptr, &list); status != 0) {
        SyncLog("KD6Eng - SetVistaProfileType WlanQueryInterface FAILED dwRet [%lu]", status);
    } else if (const auto flags = NativeFlagsOf(*client.Own(list), m_hostName)) {
        // A group-policy or a per-user profile.
        if (*flags != 0) m_profile.dwProfileType |= PROFILE_TYPE_ITPROFILE;
        SyncLog("KD6Eng - SetVistaProfileType Assigning ProfileType [%x] Flags:[%x]", m_profile.dwProfileType, *flags);
    }
    if (const DWORD status = client.Close(); status != 0) {
        SyncLog("KD6Eng - SetVistaProfileType WlanCloseHandle FAILED dwRet [%lu]", status);
    }
}

// A list that could not be read must not pass for an empty one: that would purge the firmware.
uint32_t CKD6ProfileSync::DB_LoadProfiles() {
    SyncLog("KD6Eng - DB_LoadProfiles - Entry   ------------->>");
    m_database = {};
    // An administrator store that is away would pass for an empty one, and its profiles be purged from the firmware.
    const auto lock = LockUnlessStopping(g_csStoreReplacement);
    const bool storeInPlace = lock && !IsItProfileStoreLeftAside();
    uint32_t loaded = 0;
    if (const LoggedImpersonation user; user) {
        if (const ProfileStoreGroup group; group) {
            const bool interfaces = DB_LoadProfileType(PROFILE_TYPE_INTERFACE);
            const bool own = DB_LoadProfileType(PROFILE_TYPE_USERPROFILE);
            // Each kind lists profiles that the other does not, so with one of them the list is only a part.
            if (interfaces || own) loaded |= interfaces && own ? kUserListLoaded : kUserListPartlyLoaded;
        }
    }
    if (const ProfileStoreGroup group; group && DB_LoadProfileType(PROFILE_TYPE_ITPROFILE)) loaded |= kAdminListLoaded;
    if (!storeInPlace) loaded &= ~kAdminListLoaded;
    SyncLog("KD6Eng - DB_LoadProfiles - Exit   --------------<<");
    DumpAllStores();
    return loaded;
}

bool CKD6ProfileSync::DB_LoadProfileType(uint32_t kind) {
    WriteSyncLog(LoadingLineOf(kind));
    Owned<PreferredProfileList*, WifiFreePreferredProfileList> list;
    if (WifiGetPreferredProfileList(&kHeaderOf<PreferredProfileList>, list.Put(), kind) != kCardexOk || !list) {
        SyncLog("KD6Eng - DB_LoadProfiles - WifiGetPreferredProfileList NOT Supported");
        SyncLog("KD6Eng - DB_LoadProfiles - No List");
        return false;
    }
    SyncLog("KD6Eng - DB_LoadProfiles - pPPList  Count (%d)", list->count);
    const auto* entries = reinterpret_cast<const PreferredProfileEntry*>(list.Get() + 1);
    for (int32_t i = 0; i < list->count; ++i) DB_AddProfile(FieldText(entries[i].name), entries[i].flags);
    SyncLog("KD6Eng - DB_LoadProfiles - DB_Store Count (%d)",
            (kind == PROFILE_TYPE_ITPROFILE ? m_database.admin : m_database.user).count);
    return true;
}

void CKD6ProfileSync::DB_AddProfile(std::string name, uint32_t flags) {
    if (name.size() >= kNameCapacity) {
        SyncLog("KD6Eng - DB_LoadProfiles - Profiles with names more than 31 characters will be truncated.");
        name.resize(kNameCapacity - 1);
    }
    KD6ProfileList& list = flags & PROFILE_TYPE_ITPROFILE ? m_database.admin : m_database.user;
    std::string line = Format("KD6Eng - DB_LoadProfiles - %x %s", flags, name);
    if (!IsNewInList(list, name)) {
        line += "  (Dup).";
    } else if (list.count == kListCapacity) {
        line += "  (List full).";
    } else {
        KD6ProfileEntry& entry = list.entries[list.count++];
        SetFieldCut(entry.name, name);
        SetFieldCut(entry.user, m_userName);
    }
    WriteSyncLog(line);
}

}  // namespace tarnex
