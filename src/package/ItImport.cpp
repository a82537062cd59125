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
    if (stage) return key.SetValue(kStoreSetAsideValue, stage) == ERROR_SUCCESS;
    // The stage goes first: a file that no stage names is nothing that waits.
    const auto deleted = [&](const char* name) {
        const LSTATUS status = key.DeleteValue(name);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    };
    return deleted(kStoreSetAsideValue) && deleted(kStoreSetAsideFileValue);
}

// Which file is about to be set aside, then that it is: a kill between the two leaves no stage, and so no record.
bool RecordSetAside(const FileIdentity& file) {
    CRegApi key;
    if (key.CreateKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return false;
    Bytes data(12);
    for (size_t at = 0; at < 4; ++at) data[at] = static_cast<uint8_t>(file.volumeSerialNumber >> 8 * at);
    for (size_t at = 0; at < 8; ++at) data[4 + at] = static_cast<uint8_t>(file.fileIndex >> 8 * at);
    return key.SetValue(kStoreSetAsideFileValue, REG_BINARY, data) == ERROR_SUCCESS &&
           key.SetValue(kStoreSetAsideValue, kStoreSetAside) == ERROR_SUCCESS;
}

// Nothing for a record of an earlier version, which kept only the stage.
std::optional<FileIdentity> RecordedSetAsideFile() {
    CRegApi key;
    Bytes data;
    DWORD type = REG_NONE;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_READ) != ERROR_SUCCESS ||
        key.QueryValue(kStoreSetAsideFileValue, data, &type) != ERROR_SUCCESS || type != REG_BINARY ||
        data.size() != 12) {
        return std::nullopt;
    }
    FileIdentity file{0, 0};
    for (size_t at = 0; at < 4; ++at) file.volumeSerialNumber |= DWORD{data[at]} << 8 * at;
    for (size_t at = 0; at < 8; ++at) file.fileIndex |= uint64_t{data[4 + at]} << 8 * at;
    return file;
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

// A file that the service will delete or replace, whatever attributes an administrator gave it.
bool MakeWritable(const File& file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.Get(), &information)) return false;
    return !(information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ||
           file.SetAttributes(information.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
}

// Puts the store that the service set aside, open as `store`, back in place. False while the name is held.
bool PutBack(const File& store, const std::string& live) {
    switch (ClearLiveName(live)) {
        case LiveName::Held: return false;
        case LiveName::Free: return store.Rename(live);
        case LiveName::OwnStore: break;
    }
    // The store of the service's own in its place goes, read-only or not.
    if (const File own = File::OpenPlain(live, FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING);
        !own || !MakeWritable(own)) {
        return false;
    }
    return store.RenameOver(live);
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

// What lies at the set-aside name, judged by the record. Only the file that the service recorded there, still one that
// SYSTEM or the Administrators own, is its own: anything else is a foreign file, whatever it holds. A record of an
// earlier version names no file; such a version set aside only a plain file with one name of theirs, which no user can
// make.
struct SetAsideFile {
    enum class Kind { Nothing, Own, Foreign } kind;
    // The own file, open for its move or deletion; closed while someone keeps that from it.
    File file;
};

SetAsideFile JudgeSetAside(const std::string& path, const std::optional<FileIdentity>& recorded) {
    using Kind = SetAsideFile::Kind;
    const SecondNames names = recorded ? SecondNames::Allowed : SecondNames::Refused;
    // The owner tells the file from one that a user made at the name after a store that was deleted there, should the
    // volume give it the same index. Nothing when a refused call leaves that untold.
    const auto isOwn = [&](const File& file) -> std::optional<bool> {
        const auto trusted = HasTrustedOwner(file.Get());
        if (!trusted || !*trusted || !recorded) return trusted;
        const auto identity = file.Identity();
        if (!identity) return std::nullopt;
        return identity == recorded;
    };
    File file = File::OpenPlain(path, DELETE | READ_CONTROL | FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING, names);
    if (file) {
        const auto own = isOwn(file);
        // What cannot be told may be the store: it waits.
        if (!own) return {Kind::Own, {}};
        if (!*own) return {Kind::Foreign, {}};
        return {Kind::Own, std::move(file)};
    }
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return {Kind::Nothing, {}};
        case ERROR_CANT_ACCESS_FILE:
            // A link, a folder, a file with a second name where none is allowed.
            return {Kind::Foreign, {}};
        case ERROR_SHARING_VIOLATION:
        case ERROR_ACCESS_DENIED:
            // Held by someone who shares no deletion, a folder, or a file whose own rights deny the service what it
            // asked for. Whose it is can still be told, or else what and which it is, as its folder lets that be read;
            // only the own file is waited for.
            if (const File judged = File::OpenPlain(path, READ_CONTROL, kShareAll, OPEN_EXISTING, names)) {
                return {isOwn(judged).value_or(true) ? Kind::Own : Kind::Foreign, {}};
            }
            if (const File judged = File::Open(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS)) {
                constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
                BY_HANDLE_FILE_INFORMATION information{};
                const bool read = GetFileInformationByHandle(judged.Get(), &information);
                const auto identity = judged.Identity();
                if ((read && information.dwFileAttributes & kNotPlain) ||
                    (recorded && identity && identity != recorded)) {
                    return {Kind::Foreign, {}};
                }
            }
            [[fallthrough]];
        default:
            // What cannot be told may be the store: it waits.
            return {Kind::Own, {}};
    }
}

// Ends what an import set aside: at kNewStoreChecked the store set aside goes, else it comes back in place. What else
// lies at the set-aside name is a foreign file, and a store in place stays. The record is cleared once nothing of the
// service's own waits there; until then it stays, for the next start or import.
bool SettleSetAside(const StorePaths& paths, uint32_t stage, const std::optional<FileIdentity>& recorded) {
    const bool settled = [&] {
        SetAsideFile aside = JudgeSetAside(paths.aside, recorded);
        switch (aside.kind) {
            case SetAsideFile::Kind::Nothing: return true;
            case SetAsideFile::Kind::Foreign: RemoveForeignFile(paths.aside); return true;
            case SetAsideFile::Kind::Own: break;
        }
        if (!aside.file) return false;
        if (stage != kNewStoreChecked) return PutBack(aside.file, paths.live);
        // Gone once its handle is closed, which the record waits for.
        return MakeWritable(aside.file) && aside.file.MarkForDeletion();
    }();
    if (settled) RecordStage(0);
    return settled;
}

// Only a store that an import has moved aside itself is ever put back, so the name must hold nobody else's file.
// `setAside` tells whether there was a store to move; `held` then keeps it from being written through another name.
bool SetStoreAside(const StorePaths& paths, bool& setAside, std::optional<FileIdentity>& identity, File& held) {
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
    // An owner that could not be read tells nothing, and what may be the store stays where it is.
    const auto trusted = HasTrustedOwner(store.Get());
    if (!trusted) return false;
    if (!*trusted) return MoveAway(store, paths.live);
    // Recorded first, with the file that is moved: a kill between the two leaves a record with the store in its place,
    // which the recovery clears, and whatever someone puts at the set-aside name meanwhile is not that file.
    identity = store.Identity();
    if (!identity || !RecordSetAside(*identity)) return false;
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

// A store holds records of 3660 bytes, and no machine keeps many thousands of them.
constexpr size_t kMaxStoreCopy = 64 << 20;

// The working copy that the undo adds profiles to, made only of the file that was set aside, and only while it has no
// second name (see UndoRemoval).
bool CopySetAside(const StorePaths& paths, const std::optional<FileIdentity>& identity) {
    // Read through the handle that judged it, which lets nobody move it meanwhile. The copy is the service's own and
    // writable, whatever attributes the store has.
    const File store = File::OpenPlain(paths.aside, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!store || store.Identity() != identity) return false;
    auto bytes = store.ReadToEnd(kMaxStoreCopy);
    if (!bytes) return false;
    const File copy = File::Open(paths.live, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    const bool copied = copy && copy.Write(*bytes);
    Wipe(*bytes);
    return copied;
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
    // The old store goes also when that record is refused: a kill before it is gone puts it back, one after leaves
    // nothing to put back, and kept it would replace at the next start the store that this import reported.
    if (const StorePaths store; store && removed->storeSetAside) {
        RecordStage(kNewStoreChecked);
        SettleSetAside(store, kNewStoreChecked, removed->identity);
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
    const bool recovered = SettleRecordedStore();
    Removal removal{.profiles = {}, .storeSetAside = false, .identity = {}, .held = {}};
    CollectPreLogonProfiles(removal.profiles);
    const StorePaths paths;
    if (!paths) return removal;
    if (!recovered || !SetStoreAside(paths, removal.storeSetAside, removal.identity, removal.held)) {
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
        addable = live == LiveName::OwnStore || (live == LiveName::Free && CopySetAside(paths, removed.identity));
    }
    if (const ProfileStoreGroup store; store && addable) {
        std::ranges::for_each(removed.profiles | std::views::reverse, AddProfile);
    }
    // While the store cannot come back, the record keeps it for the next start or import.
    if (removed.storeSetAside) SettleSetAside(paths, kStoreSetAside, removed.identity);
}

bool CItImport::RecoverProfileStore() {
    // The profile guard may run from the start on, and what it adds to the native list it also writes into the store:
    // it must find one store or the other, never the one that is about to give way.
    const auto profiles = LockUnlessStopping(g_csProfiles);
    if (!profiles) return false;
    const auto store = LockUnlessStopping(g_csStoreReplacement);
    return store && SettleRecordedStore();
}

bool CItImport::SettleRecordedStore() {
    const StorePaths paths;
    if (!paths) return true;
    const uint32_t stage = RecordedSetAsideStage();
    // A store that nobody recorded is never used.
    if (stage == 0) {
        RemoveForeignFile(paths.aside);
        RecordStage(0);
        return true;
    }
    // Only a new store that the import checked lets the old one go. Else whatever holds the store's name meanwhile, the
    // import's unchecked store or another's file, gives way to the recorded store.
    return SettleSetAside(paths, stage, RecordedSetAsideFile());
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
