#include "common/Folders.h"

#include <shlobj.h>

#include "common/FolderInfo.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Security.h"
#include "platform/Text.h"
#include "Resource.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

const std::string kFoldersKey = "Software\\Quelt\\Dadavavu\\Folders\\";

// Wine cannot make a junction, but shows a link of the host to a folder as one.
void LinkFolder(const std::string& link, const std::string& target) {
    ASSERT_TRUE(LinkOnHost(link, target));
    ASSERT_TRUE(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

TEST(Folders, CreatesTheFoldersOfAPath) {
    const std::string root = ScratchFolder();
    for (int time = 0; time < 2; ++time) EXPECT_TRUE(CreatePathFolders(root + "a\\b\\last"));
    EXPECT_TRUE(FileExists(root + "a\\b", true));
    EXPECT_FALSE(FileExists(root + "a\\b", false));
    EXPECT_FALSE(PathExists(root + "a\\b\\last"));
    EXPECT_TRUE(CreatePathFolders("\\\\server\\share\\last"));

    for (int time = 0; time < 2; ++time) EXPECT_TRUE(CreateFolderTree(root + "c\\d\\"));
    EXPECT_TRUE(CreateFolderTree(root + "c\\d\\e\\last"));
    EXPECT_TRUE(PathExists(root + "c\\d\\e\\last"));

    WriteFileText(root + "file", "");
    EXPECT_TRUE(FileExists(root + "file", false));
    EXPECT_FALSE(CreatePathFolders(root + "file\\last"));
    EXPECT_FALSE(CreateFolderTree(root + "file\\last"));
}

TEST(Folders, DeletesEverythingInAFolder) {
    const std::string folder = ScratchFolder() + "folder";
    for (const bool keep : {true, false}) {
        ASSERT_TRUE(CreateFolderTree(folder + "\\.sub\\deep"));
        for (const char* name : {"\\!first", "\\..dots", "\\.sub\\deep\\plain"}) WriteFileText(folder + name, "x");
        DeleteFolder(folder, keep);
        EXPECT_EQ(FindFiles(folder + "\\*").size(), keep ? 2u : 0u);
    }
}

TEST(Folders, DeletingDoesNotFollowALink) {
    const std::string folder = ScratchFolder();
    const std::string elsewhere = ScratchFolder();
    WriteFileText(elsewhere + "precious", "kept");
    ASSERT_NO_FATAL_FAILURE(LinkFolder(folder + "link", elsewhere));
    DeleteFolder(folder + "link", false);
    EXPECT_EQ(ReadFileText(elsewhere + "precious"), "kept");

    ASSERT_NO_FATAL_FAILURE(LinkFolder(folder + "inner", elsewhere));
    DeleteFolderContents(folder);
    EXPECT_EQ(ReadFileText(elsewhere + "precious"), "kept");
}

TEST(Folders, TheDataPathsLieBelowTheCommonAndTheUsersFolder) {
    const std::string common = *ShellFolder(CSIDL_COMMON_APPDATA) + "\\Quelt\\Dadavavu\\";
    const std::string user = *ShellFolder(CSIDL_APPDATA) + "\\Quelt\\Dadavavu\\";
    FolderInfo info;
    EXPECT_EQ(info.GetItProfileStorePath(), common + "WLANProfiles\\ITProfil.enc");
    EXPECT_EQ(info.GetItSettingsIniPath(), common + "Settings\\ItSttngs.ini");
    EXPECT_EQ(info.GetUserProfileStorePath(), user + "WLANProfiles\\Profiles.enc");
    EXPECT_TRUE(PathExists(user));

    // The user's folder is now registered under the account's name, with its domain as the group.
    CRegApi folders;
    ASSERT_EQ(folders.OpenKey(HKEY_LOCAL_MACHINE, kFoldersKey, KEY_READ), ERROR_SUCCESS);
    FolderInfo named(CurrentUserName()->c_str(), folders.SubKeys().at(0).c_str());
    EXPECT_EQ(named.GetUserSettingsIniPath(), user + "Settings\\Settings.ini");
    EXPECT_EQ(FolderInfo("nobody", "nowhere").GetUserSettingsIniPath(), "");

    SetMachineValue("Software\\Quelt\\Dadavavu\\GUIConfiguration", "FeatureSet1", 1 << 15);
    EXPECT_EQ(named.GetUserDataFolder(), sim::kBinFolder);
}

TEST(Folders, AnotherAccountsFolderHasItsNameInPlaceOfOurs) {
    // A name that contains ours must not be replaced again and again.
    const std::string name = *CurrentUserName() + "2";
    char folder[MAX_PATH];
    FolderInfo(name.c_str()).GetDataFolderForName(folder, sizeof folder);
    EXPECT_EQ(folder, "C:\\users\\" + name + "\\AppData\\Roaming\\Quelt\\Dadavavu\\");
    FolderInfo(name.c_str()).GetDataFolderForName(folder, 4);
    EXPECT_STREQ(folder, "C:\\");
}

TEST(Folders, KeepsInformationInTheRegistry) {
    const FolderInfo info(MAKEINTRESOURCEA(IDS_SERVICENAME), "Group");
    std::string value = "untouched";
    EXPECT_FALSE(info.SetFolderInfo("no key yet"));
    EXPECT_FALSE(info.GetFolderInfo(&value));
    FindMachineInfo(&value);
    EXPECT_EQ(value, "untouched");

    SetMachineValue(kFoldersKey + "Group\\Tarnex", "Info", "old");
    EXPECT_FALSE(info.SetFolderInfo(""));
    EXPECT_TRUE(info.SetFolderInfo("new"));
    EXPECT_TRUE(info.GetFolderInfo(&value));
    EXPECT_EQ(value, "new");

    EXPECT_TRUE(info.SetMachineInfo("machine"));
    EXPECT_EQ(ReadMachineText(kFoldersKey + "Tarnex", "MachineInfo"), "machine");
    FindMachineInfo(&value);
    EXPECT_EQ(value, "machine");
}

}  // namespace tarnex::test
