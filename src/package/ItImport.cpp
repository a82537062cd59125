#include "package/ItImport.h"

#include <algorithm>
#include <ranges>

#include "common/FolderInfo.h"
#include "common/OsVersion.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "package/DroppedFile.h"
#include "package/ImportLog.h"
#include "package/ITSettingMgr.h"
#include "package/ProfileDbUpgrade.h"
#include "package/TemporaryFile.h"
#include "platform/Com.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "suite/ProfileStore.h"

namespace tarnex {
namespace {

constexpr char kInvalidPackage[] = "Invalid SSO file!";
// How the import log names the items that both forms of package carry.
constexpr char kSettingsItemName[] = "IT settings";
constexpr char kProfilesItemName[] = "IT profiles";

// Where the machine's administrator store is, and where it waits while another is imported.
struct StorePaths {
    explicit operator bool() const { return !live.empty() && !aside.empty(); }

    const std::string live = FolderInfo().GetItProfileStorePath();
    const std::string aside = FolderInfo().GetSetAsideStorePath();
};

bool RecordSetAside(bool recorded) {
    CRegApi key;
    if (key.CreateKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return false;
    const LSTATUS status = recorded ? key.SetValue(kStoreSetAsideValue, 1) : key.DeleteValue(kStoreSetAsideValue);
    return status == ERROR_SUCCESS || (!recorded && status == ERROR_FILE_NOT_FOUND);
}

// A file that someone else left, read-only or not. Its attributes are changed only when it has no other name, since
// they belong to every name of the file. While they are changed, the file is open for deletion and shares that with
// nobody, so that its name can meanwhile be neither renamed nor given to another file.
bool RemoveForeignFile(const std::string& path) {
    if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    const bool writable = [&] {
        const File file = File::Open(path, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        BY_HANDLE_FILE_INFORMATION information{};
        return file && GetFileInformationByHandle(file.Get(), &information) && information.nNumberOfLinks == 1 &&
               SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }();
    return writable && DeleteFileA(path.c_str());
}

// Only a store that an import has moved aside itself is ever put back, so the name must hold nobody else's file.
// `setAside` tells whether there was a store to move.
bool SetStoreAside(const StorePaths& paths, bool& setAside) {
    setAside = false;
    if (!RemoveForeignFile(paths.aside)) return false;
    if (!PathExists(paths.live)) return true;
    // Recorded first: a kill between the two leaves a record with the store in its place, which the recovery clears.
    if (!RecordSetAside(true)) return false;
    setAside = MoveFileExA(paths.live.c_str(), paths.aside.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!setAside) RecordSetAside(false);
    return setAside;
}

bool AddProfile(const _QUELT_WLAN_PROFILE_V120& profile) {
    return WifiAddProfile(&kHeaderOf<_QUELT_WLAN_PROFILE_V120>, &profile, 0, profile.dwProfileType) == kCardexOk;
}

}  // namespace

CItImport::CItImport(UINT messageId) : m_messageId(messageId) { FindAdapter(); }

bool CItImport::FindAdapter() {
    if (m_adapter) return true;
    const AdapterList& list = m_adapters.emplace();
    if (list.Status() == 0 && !list.Adapters().empty()) m_adapter = &list.Adapters().back();
    return m_adapter != nullptr;
}

bool CItImport::IsVoiceAdapter() const {
    uint32_t type = 0;
    return GetAdapterType(m_adapter->id, &type) == 0 && (type == 2 || type == 3);
}

bool CItImport::WriteImportLog(const std::string& text) const { return m_log && WriteAutoImportLog(text, m_log); }

void CItImport::ReportFailure(uint32_t messageId, const std::string& text) const {
    TraceMessage(kReportLevel, messageId, text);
    WriteImportLog(text);
}

bool CItImport::IsSsoFile(const std::string& path) { return IsSsoFileName(path); }

bool CItImport::ImportPackageFile(const std::string& path, DWORD* systemError) try {
    if (!IsSsoFile(path)) return false;
    const CITSettingMgr reader;
    std::unique_ptr<CZipSso> package;
    if (!reader.ReadSsoFile(path, package)) {
        if (systemError) *systemError = GetLastError();
        return false;
    }
    if (package) return ApplyPackage(package->GetKovraSso());
    WriteImportLog(kInvalidPackage);
    return false;
} catch (const std::bad_alloc&) {
    if (systemError) *systemError = ERROR_NOT_ENOUGH_MEMORY;
    return false;
}

bool CItImport::ApplyPackage(CKovraSso& package) {
    // The suite's libraries, which take over the content, may use COM.
    const ComApartment com(COINIT_APARTMENTTHREADED);
    if (IsItemFormatVersion(package.GetVersion())) return ApplyItSso(package.GetItSso());
    if (package.GetVersion() != kLegacyFormatVersion) {
        WriteImportLog(kInvalidPackage);
        return false;
    }

    WriteImportLog(ApplyLegacySetting(package.GetKovraItSetting())
                       ? Format("Applied the %s.", kSettingsItemName)
                       : std::string("Error occurred while applying kovra 9.0 setting INI"));
    // Many of these packages carry only profiles, so the settings do not count.
    const bool applied = ApplyLegacyProfile(package.GetKovraProfile());
    WriteImportLog(applied ? Format("Applied the %s.", kProfilesItemName)
                           : std::string("Error occurred while applying kovra 9.0 profile"));
    return applied;
}

bool CItImport::ApplyLegacyProfile(const CKovraProfile& profile) const {
    TemporaryFile file(InWorkingFolder(kTempStoreName));
    if (!file) ReportFailure(kMsgPackageFailed, "Failed to create temporary ITProfile.enc!");
    if (!file.Fill(profile.GetBytes())) return false;

    const ProfileStoreGroup store;
    if (!store) return false;
    const bool imported = WifiImportItProfiles(file.Path(), 1) == kCardexOk;
    if (!imported) WriteImportLog("Failed to import Kovra 9.0 profile.");
    return imported;
}

bool CItImport::ApplyItSso(CITSso& sso) {
    const uint32_t mask = sso.GetItemMask();
    TRACE(kTraceNormal, "Enteirng CItImport::ApplyItSso()");
    TRACE(kTraceNormal, "%x", mask);
    if (!FindAdapter()) {
        ReportFailure(kMsgAdapterSetting, "Failed to get the adapter during apply IT SSO package.");
        return false;
    }

    // The administrator is told what changed, also when the package as a whole failed.
    std::vector<bool> results;
    const auto record = [&](const char* item, bool applied) {
        WriteImportLog(applied ? Format("Applied the %s.", item) : Format("Failed to apply the %s.", item));
        results.push_back(applied);
    };
    if (mask & kSettingItem) record(kSettingsItemName, ApplyItSetting(sso.GetSetting()));
    if (mask & kProfileItem) record(kProfilesItemName, ApplyProfileItem(sso.GetProfile()));
    if (!IsVoiceAdapter() && (mask & kCodecItem)) record("IT VoIP profiles", ApplyItQosProfiles(sso.GetCodec()));
    if (mask & kAdapterItem) record("IT adapter settings", ApplyItAdapterSetting(sso.GetAdapter()));
    if (mask & kAidItem) record("IT AID group", ApplyItAid(sso.GetAid()));

    TRACE(kTraceNormal, "Exiting CItImport::ApplyItSso()");
    return !results.empty() && std::ranges::count(results, false) == 0;
}

bool CItImport::ApplyProfileItem(const CITProfile& profile) const {
    if (!IsOsVersion(eOsVistaOrLater)) return ApplyItProfiles(profile);

    const std::lock_guard lock(g_csStoreReplacement);
    const auto removed = RemovePreLogonProfiles();
    if (!removed) return false;
    if (!ApplyItProfiles(profile)) {
        UndoRemoval(*removed);
        return false;
    }
    if (const StorePaths store; store && removed->storeSetAside && DeleteFileA(store.aside.c_str())) {
        RecordSetAside(false);
    }
    return RestorePreLogonProfiles();
}

bool CItImport::ApplyItProfiles(const CITProfile& profile) const {
    TemporaryFile file(InWorkingFolder(kTempStoreName));
    if (!file) ReportFailure(kMsgPackageFailed, "Failed to create temprary ITProfile.enc!");
    if (!file.Fill(profile.GetBytes())) return false;
    CProfileDbUpgrade().UpgradeProfileDb(file.Path(), InWorkingFolder("ITDBTemp.enc"));

    const ProfileStoreGroup store;
    if (!store) return false;
    if (WifiImportItProfiles(file.Path(), 1) != kCardexOk) {
        WriteImportLog("Failed to import IT profile.");
        return false;
    }
    if (m_adapter) NotifyAdapterOfImport(m_adapter);
    return m_adapter != nullptr;
}

void CItImport::NotifyAdapterOfImport(const KovraAdapterRecord* adapter) {
    NotifyProfilesImported(adapter->id, adapter);
}

void CItImport::CollectPreLogonProfiles(Profiles& profiles) { LoadPreLogonProfiles(profiles); }

std::optional<CItImport::Removal> CItImport::RemovePreLogonProfiles() const {
    // What an earlier import left aside may be the machine's only store.
    RecoverProfileStore();
    Removal removal{.profiles = {}, .storeSetAside = false};
    CollectPreLogonProfiles(removal.profiles);
    const StorePaths paths;
    if (!paths) return removal;
    if (!SetStoreAside(paths, removal.storeSetAside)) {
        ReportFailure(kMsgPackageFailed, "Failed to set the IT profile store aside.");
        return std::nullopt;
    }

    const ProfileStoreGroup store;
    if (!store) return removal;
    for (auto& profile : removal.profiles) {
        profile.dwProfileType = PROFILE_TYPE_INTERFACE;
        WifiDeleteProfile(FieldText(profile.szProfileName).c_str(), 0, PROFILE_TYPE_INTERFACE);
    }
    return removal;
}

void CItImport::UndoRemoval(const Removal& removed) {
    const StorePaths paths;
    if (!paths) return;
    // Adding a profile also writes it to the store. That happens to a copy, and the untouched file comes back last.
    if (removed.storeSetAside) CopyFileA(paths.aside.c_str(), paths.live.c_str(), TRUE);
    if (const ProfileStoreGroup store; store) std::ranges::for_each(removed.profiles | std::views::reverse, AddProfile);
    if (removed.storeSetAside &&
        MoveFileExA(paths.aside.c_str(), paths.live.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RecordSetAside(false);
    }
}

void CItImport::RecoverProfileStore() {
    const StorePaths paths;
    if (!paths) return;
    const bool recorded = IsItProfileStoreSetAsideRecorded();
    bool gone = false;
    if (recorded && !PathExists(paths.live)) {
        gone = MoveFileExA(paths.aside.c_str(), paths.live.c_str(), MOVEFILE_WRITE_THROUGH) || !PathExists(paths.aside);
    } else {
        // The import that set it aside had got as far as a new store; a store that nobody recorded is never used.
        gone = recorded ? DeleteFileA(paths.aside.c_str()) || !PathExists(paths.aside) : RemoveForeignFile(paths.aside);
    }
    if (recorded && gone) RecordSetAside(false);
}

bool CItImport::RestorePreLogonProfiles() {
    Profiles profiles;
    CollectPreLogonProfiles(profiles);
    const ProfileStoreGroup store;
    if (!store) return true;
    // One is enough: its arrival in the native list wakes the profile guard, which brings the others.
    for (const auto& profile : profiles | std::views::reverse) {
        if (AddProfile(profile)) break;
    }
    return true;
}

bool CItImport::ApplyItQosProfiles(const CITCodec& codec) const {
    TemporaryFile file(InWorkingFolder("ITQOSProfiles.enc"));
    if (!file) ReportFailure(kMsgPackageFailed, "Failed to create temprary ITQOSProfiles.enc!");
    if (!file.Fill(codec.GetBytes())) return false;

    const bool imported = codec.ImportQoSProfiles(file.Path()) == 0;
    if (!imported) WriteImportLog("Failed to import IT VoIP profile.");
    return imported;
}

bool CItImport::ApplyItAid(const CITAid& aid) const {
    const std::string folder = FolderInfo().GetWlanProfilesFolder();
    if (folder.empty()) {
        ReportFailure(kMsgPackageFailed, "Failed to get all user folder!");
        return false;
    }
    const std::string path = JoinPath(folder, "AidGroup.enc");
    TemporaryFile file(path + ".new");
    const bool replaced = file.Fill(aid.GetBytes()) && file.MoveOver(path);
    if (!replaced) ReportFailure(kMsgPackageFailed, "Failed to create Aid.enc under Alluser WLANProfiles folder!");
    return replaced;
}

}  // namespace tarnex
