#define SECURITY_WIN32

#include "common/FolderInfo.h"

#include <windows.h>

#include <security.h>
#include <shlobj.h>

#include "common/FeatureSet.h"
#include "common/Folders.h"
#include "common/HelperProgram.h"
#include "common/OsVersion.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/Security.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr char kFoldersKey[] = "Software\\Quelt\\Dadavavu\\Folders\\";
constexpr size_t kValueCapacity = 1024;
// With this feature the users' data lie in the program folder.
constexpr unsigned kDataInBinFolder = 15;

std::string TextOrResource(const char* text) {
    if (!IS_INTRESOURCE(text)) return text;
    return text ? LoadResourceText(GetModuleHandleA(nullptr), LOWORD(text)) : "";
}

// An unknown folder must not turn into a path relative to the current one.
std::string Below(const std::string& folder, const char* name) { return folder.empty() ? "" : JoinPath(folder, name); }

std::string SuiteFolderIn(int csidl, HANDLE token = nullptr) {
    return Below(ShellFolder(csidl | CSIDL_FLAG_CREATE, token).value_or(""), "Quelt\\Dadavavu\\");
}

std::string SystemFolder() { return Below(WindowsFolder().value_or(""), "\\System32"); }

void RegisterCallersFolder(const std::string& folder) {
    char account[kValueCapacity] = {};
    ULONG size = sizeof account;
    if (!GetUserNameExA(NameSamCompatible, account, &size)) return;
    CRegApi key;
    if (key.CreateKey(HKEY_LOCAL_MACHINE, kFoldersKey + FieldText(account), KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        key.SetValue("Path", folder);
    }
}

}  // namespace

FolderInfo::FolderInfo(const char* name, const char* group)
    : m_name(TextOrResource(name)), m_group(TextOrResource(group)) {}

std::string FolderInfo::GetCommonDataFolder() { return m_commonDataFolder = SuiteFolderIn(CSIDL_COMMON_APPDATA); }

std::string FolderInfo::GetWlanProfilesFolder() { return Below(GetCommonDataFolder(), "WLANProfiles"); }

std::string FolderInfo::GetSettingsFolder() { return Below(GetCommonDataFolder(), "Settings"); }

std::string FolderInfo::GetItProfileStorePath() { return Below(GetWlanProfilesFolder(), "ITProfil.enc"); }

std::string FolderInfo::GetSetAsideStorePath() { return Below(GetWlanProfilesFolder(), "ITProfil.enc.old"); }

std::string FolderInfo::GetProfileStorePath() { return Below(GetWlanProfilesFolder(), "Profiles.enc"); }

std::string FolderInfo::GetSharedBackupStorePath() { return Below(GetWlanProfilesFolder(), "ProfilesSharedBk.enc"); }

std::string FolderInfo::GetItSettingsIniPath() { return Below(GetSettingsFolder(), "ItSttngs.ini"); }

std::string FolderInfo::GetItToolIniPath() { return Below(GetSettingsFolder(), "ITTool.ini"); }

std::string FolderInfo::GetUserDataFolder() { return m_userDataFolder = FindUserDataFolder(); }

std::string FolderInfo::GetUserWlanProfilesFolder() { return Below(GetUserDataFolder(), "WLANProfiles"); }

std::string FolderInfo::GetUserSettingsFolder() { return Below(GetUserDataFolder(), "Settings"); }

std::string FolderInfo::GetUserProfileStorePath() { return Below(GetUserWlanProfilesFolder(), "Profiles.enc"); }

std::string FolderInfo::GetUserSettingsIniPath() { return Below(GetUserSettingsFolder(), "Settings.ini"); }

std::string FolderInfo::GroupKey() const { return kFoldersKey + JoinPath(m_group, m_name); }

std::string FolderInfo::FindUserDataFolder() const {
    if (const auto bin = ReadBinDir(); bin && FeatureSet().Feature1<kDataInBinFolder>()) return WithBackslash(*bin);
    if (!m_name.empty()) return ReadMachineText(GroupKey(), "Path", kValueCapacity).value_or("");

    // The shell impersonates the token to find its folder.
    const Handle token = IsOsVersion(eOsNtFamily) ? OpenCallerToken(TOKEN_QUERY | TOKEN_IMPERSONATE) : Handle();
    const std::string folder = SuiteFolderIn(CSIDL_APPDATA, token.Get());
    if (!token) return folder;
    if (!CreateFolderTree(folder)) return SystemFolder();
    RegisterCallersFolder(folder);
    return folder;
}

void FolderInfo::GetDataFolderForName(char* folder, uint32_t size) const {
    if (!folder || size == 0) return;
    std::string path = SuiteFolderIn(CSIDL_APPDATA);
    if (const std::string user = CurrentUserName().value_or(""); !user.empty()) {
        for (size_t at = 0; (at = path.find(user, at)) != path.npos; at += m_name.size()) {
            path.replace(at, user.size(), m_name);
        }
    }
    SetFieldCut(folder, size, path);
}

bool FolderInfo::SetFolderInfo(const std::string& value) const {
    if (value.empty() || m_name.empty() || m_group.empty()) return false;
    CRegApi key;
    return key.OpenKey(HKEY_LOCAL_MACHINE, GroupKey(), KEY_ALL_ACCESS) == ERROR_SUCCESS &&
           key.SetValue("Info", value) == ERROR_SUCCESS;
}

bool FolderInfo::GetFolderInfo(std::string* value) const {
    if (!value || m_name.empty() || m_group.empty()) return false;
    const auto info = ReadMachineText(GroupKey(), "Info", kValueCapacity);
    if (info) *value = *info;
    return info.has_value();
}

bool FolderInfo::SetMachineInfo(const std::string& value) const {
    if (value.empty() || m_name.empty()) return false;
    CRegApi key;
    return key.CreateKey(HKEY_LOCAL_MACHINE, kFoldersKey + m_name, KEY_ALL_ACCESS) == ERROR_SUCCESS &&
           key.SetValue("MachineInfo", value) == ERROR_SUCCESS;
}

void FindMachineInfo(std::string* value) {
    CRegApi folders;
    if (!value || folders.OpenKey(HKEY_LOCAL_MACHINE, kFoldersKey, KEY_READ) != ERROR_SUCCESS) return;
    for (const std::string& name : folders.SubKeys()) {
        if (const auto info = ReadMachineText(kFoldersKey + name, "MachineInfo")) {
            *value = *info;
            return;
        }
    }
}

uint32_t RecordedSetAsideStage() { return ReadMachineDword(kAutoImportKey, kStoreSetAsideValue).value_or(0); }

bool IsItProfileStoreLeftAside() {
    const uint32_t stage = RecordedSetAsideStage();
    return stage != 0 && stage != kNewStoreChecked && PathExists(FolderInfo().GetSetAsideStorePath());
}

}  // namespace tarnex
