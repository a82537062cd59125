#pragma once

#include <cstdint>
#include <string>

namespace tarnex {

// Where the suite keeps its data. A path is empty when the system does not tell the folder that it starts from.
class FolderInfo {
public:
    // Each is a text, or the id of one of the program's strings as MAKEINTRESOURCEA gives it.
    explicit FolderInfo(const char* name = nullptr, const char* group = nullptr);

    // For all users. The data folder ends in a backslash.
    std::string GetCommonDataFolder();
    std::string GetWlanProfilesFolder();
    std::string GetSettingsFolder();
    std::string GetItProfileStorePath();
    // Where that store waits while another is imported.
    std::string GetSetAsideStorePath();
    std::string GetProfileStorePath();
    std::string GetSharedBackupStorePath();
    std::string GetItSettingsIniPath();
    std::string GetItToolIniPath();

    // The folder that is registered for the name; without a name, that of the calling user, which is then created and
    // registered.
    std::string GetUserDataFolder();
    std::string GetUserWlanProfilesFolder();
    std::string GetUserSettingsFolder();
    std::string GetUserProfileStorePath();
    std::string GetUserSettingsIniPath();

    // The data folder that the account of this object's name would have, cut to fit `size` bytes.
    void GetDataFolderForName(char* folder, uint32_t size) const;

    // The key of the group and name must exist already.
    bool SetFolderInfo(const std::string& value) const;
    bool GetFolderInfo(std::string* value) const;

    bool SetMachineInfo(const std::string& value) const;

private:
    std::string GroupKey() const;
    std::string FindUserDataFolder() const;

    std::string m_name;
    std::string m_group;
    std::string m_userDataFolder;
    std::string m_commonDataFolder;
};

// The first machine information under any name; `value` stays as it is when there is none.
void FindMachineInfo(std::string* value);

// The import's key under HKEY_LOCAL_MACHINE.
constexpr char kAutoImportKey[] = "Software\\Quelt\\Dadavavu\\AutoImport";
// Present while a store that the service itself has set aside may wait under the set-aside name. Its data tells how far
// the import got.
constexpr char kStoreSetAsideValue[] = "ITProfilSetAside";
// Beside it: which file was set aside, as REG_BINARY of 12 bytes, the volume's serial number (u32) and the file's
// index on it (u64), little-endian. Only that file is ever put back or deleted as the store.
constexpr char kStoreSetAsideFileValue[] = "ITProfilSetAsideFile";
// The store waits set aside, and what holds its name is nothing that the import has checked.
constexpr uint32_t kStoreSetAside = 1;
// The import's new store lies in place, a file of the administrators' own; the one set aside may go.
constexpr uint32_t kNewStoreChecked = 2;

// How far an import that set the store aside got: 0 when none did, else kStoreSetAside or kNewStoreChecked.
uint32_t RecordedSetAsideStage();
// An import that was killed leaves the administrator store aside, until the next import thread has put it back. Until
// then the store reads as empty, or as whatever holds its name meanwhile. A file that nobody recorded there is not a
// store.
bool IsItProfileStoreLeftAside();

}  // namespace tarnex
