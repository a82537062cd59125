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
#include "platform/Path.h"
#include "suite/ProfileStore.h"

namespace tarnex {
namespace {

constexpr char kInvalidPackage[] = "Invalid SSO file!";

// Where the machine's administrator store is, and where it waits while another is imported.
struct StorePaths {
    explicit operator bool() const { return !live.empty() && !aside.empty(); }

    const std::string live = FolderInfo().GetItProfileStorePath();
    const std::string aside = FolderInfo().GetSetAsideStorePath();
};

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

    if (!ApplyLegacySetting(package.GetKovraItSetting())) {
        WriteImportLog("Error occurred while applying kovra 9.0 setting INI");
    }
    // Many of these packages carry only profiles, so the settings do not count.
    const bool applied = ApplyLegacyProfile(package.GetKovraProfile());
    if (!applied) WriteImportLog("Error occurred while applying kovra 9.0 profile");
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

    std::vector<bool> results;
    if (mask & kSettingItem) results.push_back(ApplyItSetting(sso.GetSetting()));
    if (mask & kProfileItem) results.push_back(ApplyProfileItem(sso.GetProfile()));
    if (!IsVoiceAdapter() && (mask & kCodecItem)) results.push_back(ApplyItQosProfiles(sso.GetCodec()));
    if (mask & kAdapterItem) results.push_back(ApplyItAdapterSetting(sso.GetAdapter()));
    if (mask & kAidItem) results.push_back(ApplyItAid(sso.GetAid()));

    TRACE(kTraceNormal, "Exiting CItImport::ApplyItSso()");
    return !results.empty() && std::ranges::count(results, false) == 0;
}

bool CItImport::ApplyProfileItem(const CITProfile& profile) const {
    if (!IsOsVersion(eOsVistaOrLater)) return ApplyItProfiles(profile);

    const std::lock_guard lock(g_csStoreReplacement);
    const Profiles removed = RemovePreLogonProfiles();
    if (!ApplyItProfiles(profile)) {
        UndoRemoval(removed);
        return false;
    }
    if (const StorePaths store; store) DeleteFileA(store.aside.c_str());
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

CItImport::Profiles CItImport::RemovePreLogonProfiles() {
    // What an earlier import left aside may be the machine's only store.
    RecoverProfileStore();
    Profiles profiles;
    CollectPreLogonProfiles(profiles);
    const StorePaths paths;
    if (!paths) return {};
    MoveFileExA(paths.live.c_str(), paths.aside.c_str(), MOVEFILE_WRITE_THROUGH);

    const ProfileStoreGroup store;
    if (!store) return {};
    for (auto& profile : profiles) {
        profile.dwProfileType = PROFILE_TYPE_INTERFACE;
        WifiDeleteProfile(FieldText(profile.szProfileName).c_str(), 0, PROFILE_TYPE_INTERFACE);
    }
    return profiles;
}

void CItImport::UndoRemoval(const Profiles& removed) {
    const StorePaths paths;
    if (!paths) return;
    // Adding a profile also writes it to the store. That happens to a copy, and the untouched file comes back last.
    CopyFileA(paths.aside.c_str(), paths.live.c_str(), TRUE);
    if (const ProfileStoreGroup store; store) std::ranges::for_each(removed | std::views::reverse, AddProfile);
    MoveFileExA(paths.aside.c_str(), paths.live.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void CItImport::RecoverProfileStore() {
    const StorePaths paths;
    if (!paths) return;
    if (PathExists(paths.live)) {
        DeleteFileA(paths.aside.c_str());
    } else {
        MoveFileExA(paths.aside.c_str(), paths.live.c_str(), MOVEFILE_WRITE_THROUGH);
    }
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
