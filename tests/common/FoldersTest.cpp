#include "common/Folders.h"

#include <shlobj.h>

#include "common/FolderInfo.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Security.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "Resource.h"
#include "sim/state/Machine.h"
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

// A junction that was put at the folder or at its subfolder once their names had been asked: only their own handles
// tell. What it leads to is left alone, and the rest is deleted as ever.
TEST(Folders, DeletingStopsAtAJunctionThatOnlyItsHandleShows) {
    for (const char* junction : {"", "\\sub"}) {
        for (const bool keep : {true, false}) {
            const std::string folder = ScratchFolder() + "folder";
            ASSERT_TRUE(CreateFolderTree(folder + "\\sub"));
            WriteFileText(folder + "\\sub\\precious", "kept");
            WriteFileText(folder + "\\own", "");
            sim::ShowAsReparsePoint(folder + junction, IO_REPARSE_TAG_MOUNT_POINT);
            DeleteFolder(folder, keep);
            EXPECT_EQ(ReadFileText(folder + "\\sub\\precious"), "kept") << junction << keep;
            EXPECT_EQ(PathExists(folder + "\\own"), *junction == '\0') << junction << keep;
        }
    }
}

// A subfolder that was listed as no link is swapped for one while the deletion goes down into it.
TEST(Folders, DeletingHoldsEachSubfolderThatItEnters) {
    const std::string folder = ScratchFolder() + "folder";
    const std::string elsewhere = ScratchFolder();
    WriteFileText(elsewhere + "precious", "kept");
    ASSERT_TRUE(CreateFolderTree(folder + "\\sub"));
    WriteFileText(folder + "\\sub\\own", "");

    // The folder's own listing goes through; that of the subfolder waits.
    sim::Hold("ListFolder", 1);
    const Thread deletion = Thread::Start([&] {
        DeleteFolder(folder, false);
        return DWORD{0};
    });
    ASSERT_TRUE(AwaitJournal("held ListFolder"));
    if (MoveFileA((folder + "\\sub").c_str(), (folder + "\\moved").c_str())) {
        EXPECT_TRUE(LinkOnHost(folder + "\\sub", elsewhere));
    }
    sim::Mend("ListFolder");
    deletion.Join();
    EXPECT_EQ(ReadFileText(elsewhere + "precious"), "kept");
    EXPECT_FALSE(PathExists(folder + "\\moved\\own"));
}

// Whatever others have put at the working folder's name in the temporary folder, the service gets a folder of its own.
TEST(Folders, WorkingFolderIsMadeAnewUnlessOnlyTheServiceMayOpenIt) {
    const std::string temp = ScratchFolder();
    const std::string elsewhere = ScratchFolder();
    const std::string working = temp + "Tarnex\\";
    WriteFileText(elsewhere + "precious", "kept");
    char previous[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", previous, MAX_PATH);
    SetEnvironmentVariableA("TMP", temp.c_str());

    // The service's own folder is kept as it is.
    ASSERT_EQ(WorkingFolder(), working);
    WriteFileText(working + "own", "");
    EXPECT_EQ(WorkingFolder(), working);
    EXPECT_TRUE(PathExists(working + "own"));
    DeleteFolder(working, false);

    const std::function<void()> plants[] = {
        [&] {
            ASSERT_TRUE(CreateDirectoryA((temp + "Tarnex").c_str(), nullptr));
            WriteFileText(working + "planted", "");
        },
        [&] {
            WriteFileText(temp + "Tarnex", "planted");
            SetFileAttributesA((temp + "Tarnex").c_str(), FILE_ATTRIBUTE_READONLY);
        },
        [&] { ASSERT_NO_FATAL_FAILURE(LinkFolder(temp + "Tarnex", elsewhere)); },
    };
    for (const auto& plant : plants) {
        ASSERT_NO_FATAL_FAILURE(plant());
        // Wine cannot remove a link without following it, so there the service does without the folder.
        const bool isLink = GetFileAttributesA((temp + "Tarnex").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT;
        const auto made = WorkingFolder();
        EXPECT_TRUE(made == working || (isLink && !made));
        if (made) {
            EXPECT_TRUE(LetsInOnlySystemAndAdministrators(working));
            EXPECT_FALSE(GetFileAttributesA(working.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
            EXPECT_FALSE(PathExists(working + "planted"));
            DeleteFolder(working, false);
        }
        EXPECT_EQ(FindFiles(elsewhere + "*").size(), 3u);
    }
    SetEnvironmentVariableA("TMP", previous);
}

// A user's own folder is swapped for a link to a folder of protected rights while its rights are being read.
TEST(Folders, WorkingFolderIsJudgedByWhatLiesAtItsNameNotByWhereALinkLeads) {
    const std::string temp = ScratchFolder();
    const std::string guarded = ScratchFolder() + "guarded";
    const std::string name = temp + "Tarnex";
    ASSERT_TRUE(CreatePrivateFolder(guarded));
    WriteFileText(guarded + "\\kept", "");
    ASSERT_TRUE(CreateDirectoryA(name.c_str(), nullptr));
    char previous[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", previous, MAX_PATH);
    SetEnvironmentVariableA("TMP", temp.c_str());

    sim::Hold("SecurityInfo");
    std::optional<std::string> made;
    const Thread asking = Thread::Start([&]() -> DWORD {
        made = WorkingFolder();
        return 0;
    });
    EXPECT_TRUE(AwaitJournal("held SecurityInfo"));
    EXPECT_TRUE(MoveFileA(name.c_str(), (temp + "own").c_str()));
    EXPECT_NO_FATAL_FAILURE(LinkFolder(name, guarded));
    sim::Mend("SecurityInfo");
    asking.Join();

    const bool linked = GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT;
    EXPECT_FALSE(made && linked) << *made;
    EXPECT_TRUE(PathExists(guarded + "\\kept"));
    SetEnvironmentVariableA("TMP", previous);
}

// A mount point that a user has put at the working folder's name, leading to a folder that only SYSTEM and the
// Administrators may open: only a handle opened at the name without following it tells. Whether the folder is asked
// for once or held for a pass, the service makes one of its own in its place and leaves what the point leads to alone.
TEST(Folders, WorkingFolderIsNeverAMountPoint) {
    const std::string temp = ScratchFolder();
    const std::string name = temp + "Tarnex";
    char previous[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", previous, MAX_PATH);
    SetEnvironmentVariableA("TMP", temp.c_str());
    for (const bool held : {false, true}) {
        ASSERT_TRUE(CreatePrivateFolder(name));
        WriteFileText(name + "\\theirs", "kept");
        sim::ShowAsReparsePoint(name, IO_REPARSE_TAG_MOUNT_POINT);
        std::optional<std::string> made;
        if (held) {
            const WorkingFolderOfPass pass;
            made = WorkingFolder();
        } else {
            made = WorkingFolder();
        }
        EXPECT_EQ(made, name + "\\") << held;
        EXPECT_FALSE(PathExists(name + "\\theirs")) << held;
        DeleteFolder(name, false);
    }
    for (const FolderEntry& aside : FindFiles(name + ".*")) {
        EXPECT_EQ(ReadFileText(temp + aside.name + "\\theirs"), "kept") << aside.name;
    }
    SetEnvironmentVariableA("TMP", previous);
}

// A folder that a user made at the working folder's name and holds open, sharing its deletion, is moved out of the way
// for a pass as it would be for one question. The service's own folder held so by someone else stays where it is.
TEST(Folders, APassMovesAwayAFolderOfAnothersThatIsHeldSharingItsDeletion) {
    const std::string temp = ScratchFolder();
    const std::string name = temp + "Tarnex";
    char previous[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", previous, MAX_PATH);
    SetEnvironmentVariableA("TMP", temp.c_str());
    const struct {
        bool own;
        DWORD access, sharing;
    } holders[] = {
        {false, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {false, FILE_LIST_DIRECTORY, FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {true, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& holder : holders) {
        ASSERT_TRUE(holder.own ? CreatePrivateFolder(name) : CreateDirectoryA(name.c_str(), nullptr));
        WriteFileText(name + "\\kept", "");
        File held = File::Open(name, holder.access, holder.sharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        ASSERT_TRUE(held);
        std::optional<std::string> made;
        {
            const WorkingFolderOfPass pass;
            made = WorkingFolder();
        }
        held.Close();
        EXPECT_EQ(made, holder.own ? std::nullopt : std::optional(name + "\\")) << holder.access;
        EXPECT_EQ(PathExists(name + "\\kept"), holder.own) << holder.access;
        EXPECT_TRUE(holder.own || LetsInOnlySystemAndAdministrators(name)) << holder.access;
        DeleteFolder(name, false);
    }
    SetEnvironmentVariableA("TMP", previous);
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
