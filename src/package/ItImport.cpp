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
#include "platform/Security.h"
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

bool RecordStage(DWORD stage) {
    CRegApi key;
    if (key.CreateKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return false;
    const LSTATUS status = stage ? key.SetValue(kStoreSetAsideValue, stage) : key.DeleteValue(kStoreSetAsideValue);
    return status == ERROR_SUCCESS || (!stage && status == ERROR_FILE_NOT_FOUND);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What is open at `path`, moved by its handle to a name of its own beside it.
bool MoveAway(const File& held, const std::string& path) {
    const auto aside = UniqueName(path + ".");
    return aside && held.Rename(*aside);
}

// Whatever holds the name, moved by its handle to a name of its own beside it and left to its owner: a link is moved,
// never followed, and a folder goes with all that it holds. False only while someone holds it open without sharing its
// deletion.
bool MoveOutOfTheWay(const std::string& path) {
    const File held = File::Open(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (!held) return GetLastError() == ERROR_FILE_NOT_FOUND;
    return MoveAway(held, path);
}

// Anyone may create files in the store's folder while its name is free, and the profile library writes the store into
// whatever it finds there. Only a plain file with one name that SYSTEM or the Administrators own is the store.
bool IsAdministratorsStore(const std::string& path) {
    const File file = File::OpenPlain(path, READ_CONTROL, kShareAll, OPEN_EXISTING);
    return file && IsTrustedOwner(file.Get());
}

enum class LiveName { Free, OwnStore, Held };

// Frees the store's name for the store that comes back. A store of the service's own there (the new one of an import
// that did not finish, or the copy that the undo works on) may be replaced; anything else is moved out of the way.
LiveName ClearLiveName(const std::string& path) {
    if (IsAdministratorsStore(path)) return LiveName::OwnStore;
    return MoveOutOfTheWay(path) ? LiveName::Free : LiveName::Held;
}

// Puts the store that the service set aside back in place. False while the name is held.
bool PutBack(const StorePaths& paths) {
    const LiveName live = ClearLiveName(paths.live);
    if (live == LiveName::Held) return false;
    const DWORD replace = live == LiveName::OwnStore ? MOVEFILE_REPLACE_EXISTING : 0;
    return MoveFileExA(paths.aside.c_str(), paths.live.c_str(), replace | MOVEFILE_WRITE_THROUGH);
}

// A file that someone else left, read-only or not. Its attributes are changed only when it has no other name, since
// they belong to every name of the file. While they are changed, the file is open for deletion and shares that with
// nobody, so that its name can meanwhile be neither renamed nor given to another file. What resists deletion (a second
// name, a folder, rights that deny the change) is moved out of the way instead.
bool RemoveForeignFile(const std::string& path) {
    if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    const bool writable = [&] {
        const File file = File::Open(path, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        BY_HANDLE_FILE_INFORMATION information{};
        return file && GetFileInformationByHandle(file.Get(), &information) && information.nNumberOfLinks == 1 &&
               SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }();
    return (writable && DeleteFileA(path.c_str())) || MoveOutOfTheWay(path);
}

// Only a store that an import has moved aside itself is ever put back, so the name must hold nobody else's file.
// `setAside` tells whether there was a store to move; `held` then keeps it from being written through another name.
bool SetStoreAside(const StorePaths& paths, bool& setAside, File& held) {
    setAside = false;
    if (!RemoveForeignFile(paths.aside)) return false;
    if (!PathExists(paths.live)) return true;
    // Only the administrators' own file is the store, and what is judged is what is moved. Older systems let anyone add
    // a name to any file, so a second name tells nothing of whose the file is. Whatever else holds the name (a link, a
    // folder, a file of another owner) is no store: it is moved out of the way and left to its owner.
    File store = File::OpenPlain(paths.live, DELETE | READ_CONTROL, kShareAll, OPEN_EXISTING, SecondNames::Allowed);
    if (!store) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;
        return (error == ERROR_CANT_ACCESS_FILE || error == ERROR_ACCESS_DENIED) && MoveOutOfTheWay(paths.live);
    }
    if (!IsTrustedOwner(store.Get())) return MoveAway(store, paths.live);
    // Recorded first: a kill between the two leaves a record with the store in its place, which the recovery clears.
    if (!RecordStage(kStoreSetAside)) return false;
    setAside = store.Rename(paths.aside);
    if (!setAside) {
        RecordStage(0);
        return false;
    }
    // Anyone who may create files beside it may give it a second name at the free one, where the profile library
    // writes. A program of the suite that has the store open for writing keeps it so, and it is then not held.
    store.Close();
    held = File::Open(paths.aside, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    return true;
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
    return store && ImportItStore(file.Path(), "Failed to import Kovra 9.0 profile.");
}

bool CItImport::ImportItStore(const char* path, const char* refusal) const {
    if (WifiImportItProfiles(path, 1) != kCardexOk) {
        WriteImportLog(refusal);
        return false;
    }
    if (IsAdministratorsStore(FolderInfo().GetItProfileStorePath())) return true;
    ReportFailure(kMsgPackageFailed,
                  "The IT profile store was not imported: its name is held by a link, a file with a second name or "
                  "a file of another owner.");
    return false;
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
    auto removed = RemovePreLogonProfiles();
    if (!removed) return false;
    const bool imported = ApplyItProfiles(profile);
    removed->held.Close();
    if (!imported) {
        UndoRemoval(*removed);
        return false;
    }
    // Recorded first, so that a recovery after a kill takes what lies in place for the new store only once it passed.
    if (const StorePaths store; store && removed->storeSetAside) {
        RecordStage(kNewStoreChecked);
        if (DeleteFileA(store.aside.c_str())) RecordStage(0);
    }
    return RestorePreLogonProfiles();
}

bool CItImport::ApplyItProfiles(const CITProfile& profile) const {
    TemporaryFile file(InWorkingFolder(kTempStoreName));
    if (!file) ReportFailure(kMsgPackageFailed, "Failed to create temprary ITProfile.enc!");
    if (!file.Fill(profile.GetBytes())) return false;
    CProfileDbUpgrade().UpgradeProfileDb(file.Path(), InWorkingFolder("ITDBTemp.enc"));

    const ProfileStoreGroup store;
    if (!store || !ImportItStore(file.Path(), "Failed to import IT profile.")) return false;
    if (m_adapter) NotifyAdapterOfImport(m_adapter);
    return m_adapter != nullptr;
}

void CItImport::NotifyAdapterOfImport(const KovraAdapterRecord* adapter) {
    NotifyProfilesImported(adapter->id, adapter);
}

void CItImport::CollectPreLogonProfiles(Profiles& profiles) { LoadPreLogonProfiles(profiles); }

std::optional<CItImport::Removal> CItImport::RemovePreLogonProfiles() const {
    // What an earlier import left aside may be the machine's only store, and nothing else may take its place there.
    const bool recovered = RecoverProfileStore();
    Removal removal{.profiles = {}, .storeSetAside = false, .held = {}};
    CollectPreLogonProfiles(removal.profiles);
    const StorePaths paths;
    if (!paths) return removal;
    if (!recovered || !SetStoreAside(paths, removal.storeSetAside, removal.held)) {
        ReportFailure(kMsgPackageFailed, "Failed to set the IT profile store aside.");
        return std::nullopt;
    }
    // What a file that was no store listed is nobody's to take off the interface, nor to add back into a store.
    if (!removal.storeSetAside) removal.profiles.clear();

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
    // Adding a profile also writes it to the store. That happens to a copy, and the untouched file comes back last. The
    // profiles are never written into a file that someone else holds at the store's name. A store with a second name
    // may be a name of another file of the system's, of which nothing is copied to where others may read.
    bool addable = true;
    if (removed.storeSetAside) {
        const LiveName live = ClearLiveName(paths.live);
        addable = live == LiveName::OwnStore || (live == LiveName::Free && IsAdministratorsStore(paths.aside) &&
                                                 CopyFileA(paths.aside.c_str(), paths.live.c_str(), TRUE));
    }
    if (const ProfileStoreGroup store; store && addable) {
        std::ranges::for_each(removed.profiles | std::views::reverse, AddProfile);
    }
    // While the store cannot come back, the record keeps it for the next start or import.
    if (removed.storeSetAside && PutBack(paths)) RecordStage(0);
}

bool CItImport::RecoverProfileStore() {
    const StorePaths paths;
    if (!paths) return true;
    const uint32_t stage = RecordedSetAsideStage();
    // A store that nobody recorded is never used.
    if (stage == 0) {
        RemoveForeignFile(paths.aside);
        return true;
    }
    bool done = !PathExists(paths.aside);
    if (!done) {
        // Only a new store that the import checked lets the old one go. Else whatever holds the name meanwhile, the
        // import's unchecked store or another's file, gives way to the recorded store.
        done =
            stage == kNewStoreChecked ? DeleteFileA(paths.aside.c_str()) || !PathExists(paths.aside) : PutBack(paths);
    }
    if (done) RecordStage(0);
    return done;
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
