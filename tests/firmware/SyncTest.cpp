// The state machine on the test's own thread, against the stand-ins.
#include "common/OsVersion.h"
#include "firmware/KD6ProfileSync.h"
#include "platform/File.h"
#include "security/SensitiveFieldsEncrypter.h"
#include "sim/state/NativeWifi.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Firmware.h"

namespace tarnex::test {
namespace {

class Sync : public testing::Test {
protected:
    void SetUp() override {
        g_bVistaOrLater = true;
        DeleteFileA(kStoreFile);
        ASSERT_TRUE(m_sync.CreateSignals());
        m_sync.Initialize();
    }
    void TearDown() override {
        m_sync.KD6DialogTerminate();
        for (const char* count : {"OpenGroups", "OpenLists"}) EXPECT_FALSE(sim::ProfileLibrary().Flag(count)) << count;
    }

    // Gives what the codes wrote to the debug log.
    std::string Handle(std::initializer_list<uint32_t> codes) {
        WriteFileText(kSyncLogPath, "");
        for (const uint32_t code : codes) m_sync.HandleCode(code);
        return DebugLog();
    }

    static void Use(const sim::Profile& profile) {
        sim::StoreProfile(profile);
        sim::Associate(profile);
    }

    std::string Connect(const sim::Profile& profile) {
        Use(profile);
        return Handle({LINK_UP, DHCP_SUCCESS});
    }

    static void AcceptAll() { SetMachineValue(kKD6Key, kEnableValue, 0x13); }
    static std::string StoredAccount() { return g_KD6Util.Decode(ReadMachineText(kKD6Key, kAccountValue).value()); }

    CKD6ProfileSync m_sync;
};

TEST_F(Sync, FollowsTheStateTable) {
    const sim::Profile profile = AdminProfile("Corp");
    sim::Associate(profile);
    EXPECT_EQ(Handle({KNR_UPDATE, DHCP_SUCCESS, DLG_ACCEPT_ALL}), "") << "nothing counts before the first link";

    for (const auto& [code, state] : std::initializer_list<std::pair<uint32_t, KD6State>>{
             {LINK_UP, STATE_WAIT_DHCP},
             {AUTH_FAILED, STATE_RESET},
             {DHCP_SUCCESS, STATE_RESET},
             {LINK_UP, STATE_WAIT_DHCP},
             {EVENT_PROFILE_UPD, STATE_RESET},
             {LINK_UP, STATE_WAIT_DHCP},
             {LINK_DOWN, STATE_WAIT_DHCP},
             {CONN_END_EVENT, STATE_STAGE2_RETRY},
             {EVENT_PROFILE_DEL, STATE_STAGE2_RETRY},
         }) {
        m_sync.HandleCode(code);
        EXPECT_EQ(m_sync.State(), state) << "after " << code;
    }
    sim::StoreProfile(profile);
    EXPECT_TRUE(Contains(Handle({EVENT_PROFILE_ADD}), "STAGE_2 Detection"));
    EXPECT_EQ(sim::FirmwareListing(), "admin Corp\n");

    sim::WirelessAdapter().Set("Dhcp", DWORD{0});
    Use(AdminProfile("Static"));
    Handle({LINK_UP});
    EXPECT_EQ(sim::FirmwareListing(), "admin Corp\nadmin Static\n");
}

TEST_F(Sync, WritesNothingForAProfileThatMustStayOut) {
    const auto changed = [](const char* name, const auto& change) {
        sim::Profile profile = AdminProfile(name);
        change(profile);
        return profile;
    };
    sim::Fail("CryptDecrypt", NTE_BAD_DATA);
    const std::pair<sim::Profile, const char*> cases[] = {
        {AdminProfile("@direct@"), "Evt_Stage1 - @direct@"},
        {changed("Adhoc", [](auto& p) { p.eOpMode = eAdhoc; }), "Not BSS Profile"},
        {changed("Open", [](auto& p) { p.eAuthMode = eOpen; }), "Profile Open is not valid"},
        {changed("Ssid", [](auto& p) { SetFieldCut(p.szESSID, std::string(32, 's')); }), "Profile Ssid is not valid"},
        {AdminProfile("Long", std::string(32, 'p')), "Profile Long is not valid"},
        {AdminProfile("Keyless", ""), "Profile Keyless is not valid"},
        {changed("Blob", [](auto& p) { SetFieldCut(p.EapText1864, "\x08 rubbish!"); }), "cannot be unprotected"},
        {changed("Cipher", [](auto& p) { CSensitiveFieldsEncrypter::EncryptProfile(p); }), "cannot be decrypted"},
    };
    for (const auto& [profile, reason] : cases) {
        EXPECT_TRUE(Contains(Connect(profile), reason));
        EXPECT_EQ(m_sync.State(), STATE_RESET) << reason;
    }

    sim::Firmware().Set("Enable", 1);
    EXPECT_TRUE(Contains(Connect(UserProfile("Home")), "User not globaly Enabled"));
    sim::Firmware().Set("Enable", DWORD{0});
    EXPECT_TRUE(Contains(Connect(AdminProfile("Corp")), "Not Globally Enabled"));
    EXPECT_EQ(sim::FirmwareListing(), "");
    EXPECT_EQ(ReadFileText(kStoreFile), "");
}

TEST_F(Sync, AProfileIsFoundHoweverTheHostKeepsIt) {
    sim::Profile encrypted = AdminProfile(std::string(40, 'n'), std::string(31, 'p'));
    ASSERT_EQ(CSensitiveFieldsEncrypter::EncryptProfile(encrypted), S_OK);
    Connect(encrypted);
    Handle({KNR_UPDATE});
    ASSERT_EQ(sim::FirmwareListing(), "admin " + std::string(31, 'n') + "\n");
    EXPECT_EQ(sim::FirmwareProfiles(eAdminProfiles)[0].passPhrase, std::string(31, 'p'));

    Use(UserProfile("Policy"));
    sim::SetNativeProfile({"Policy", sim::kGroupPolicyProfile});
    Handle({LINK_UP, DHCP_SUCCESS});
    EXPECT_TRUE(Contains(sim::FirmwareListing(), "admin Policy"));
}

TEST_F(Sync, AProfileLeavesTheFirmwareWhenItTurnsInvalidAndNeverChangesItsKind) {
    AcceptAll();
    Connect(UserProfile("Home"));
    EXPECT_TRUE(Contains(Connect(AdminProfile("Home")), "Profile Home is in other storage"));
    sim::DeleteStoredProfile("Home", PROFILE_TYPE_ITPROFILE);
    EXPECT_EQ(sim::FirmwareListing(), "user Home\n");
    Connect(UserProfile("Home", std::string(63, 'p')));
    EXPECT_EQ(sim::FirmwareListing(), "");
}

TEST_F(Sync, ALateAnswerDoesNotWriteTheProfileOfAnEarlierPass) {
    Connect(UserProfile("Refused"));
    Handle({DLG_REJECT_THIS_ONE});
    Use(AdminProfile("Corp"));
    Handle({LINK_UP, DLG_ACCEPT_THIS_ONE, DHCP_SUCCESS});
    EXPECT_EQ(sim::FirmwareListing(), "admin Corp\n");
}

TEST_F(Sync, ALateRefusalDoesNotDecideForAProfileThatTheUserHasNotSeen) {
    Use(UserProfile("Unseen"));
    // A refusal of all profiles stands, and ends the pass where the user would be asked.
    for (const auto& [answer, end] :
         {std::pair{DLG_REJECT_THIS_ONE, "Waiting for Dialog"}, {DLG_REJECT_ALL, "User not locally Enabled"}}) {
        EXPECT_TRUE(Contains(Handle({LINK_UP, answer, DHCP_SUCCESS}), end)) << answer;
    }
}

TEST_F(Sync, APassWhoseDialogCannotStartEndsThere) {
    const auto endsThere = [this](const char* lacking) {
        EXPECT_TRUE(Contains(Connect(UserProfile("Home")), "The dialog cannot be started")) << lacking;
        EXPECT_EQ(m_sync.State(), STATE_RESET) << lacking;
        EXPECT_TRUE(Contains(Handle({KNR_UPDATE}), kMaintained)) << lacking;
    };
    sim::Fail("WTSQueryUserToken", ERROR_NO_TOKEN);
    endsThere("no user token");
    sim::Mend("WTSQueryUserToken");

    const std::string helper = Format("%sPivex.exe", sim::kBinFolder);
    ASSERT_TRUE(MoveFileA(helper.c_str(), (helper + ".gone").c_str()));
    endsThere("no helper program");
    ASSERT_TRUE(MoveFileA((helper + ".gone").c_str(), helper.c_str()));
}

TEST_F(Sync, RemembersTheLastThreeDismissalsWhileTheirProfilesExist) {
    for (const char* name : {"A", "B", "C", "D"}) {
        Connect(UserProfile(name));
        Handle({DLG_REJECT_THIS_ONE});
    }
    EXPECT_TRUE(Contains(Connect(UserProfile("B")), "previously dismissed"));
    EXPECT_TRUE(Contains(Connect(UserProfile("A")), "Waiting for Dialog"));

    sim::DeleteStoredProfile("C", PROFILE_TYPE_USERPROFILE);
    Handle({LINK_DOWN, EVENT_PROFILE_DEL});
    EXPECT_EQ(ReadMachineText(kKD6Key, "iZMGp0"), "D");
    EXPECT_EQ(ReadMachineText(kKD6Key, "iZMGp2"), "-Purged-");
    EXPECT_EQ(ReadMachineDword(kKD6Key, "iZMGpN"), 1u);
}

TEST_F(Sync, PurgesOnlyByListsThatWereRead) {
    AcceptAll();
    Connect(AdminProfile("Corp"));
    Connect(UserProfile("Home"));
    sim::ClearProfileStores();

    sim::Fail("WifiGetPreferredProfileList", E_FAIL, 3);
    EXPECT_TRUE(Contains(Handle({EVENT_PROFILE_DEL}), "FATAL - DB_LoadProfiles()"));
    sim::Fail("WifiGetPreferredProfileList", E_FAIL, 2);
    EXPECT_TRUE(Contains(Handle({EVENT_PROFILE_DEL}), "Partial Profile Load"));
    WriteFileText(sim::AdministratorStorePath(), "damaged");
    EXPECT_TRUE(Contains(Handle({EVENT_PROFILE_DEL}), "Partial Profile Load"));
    // The interfaces' profiles were read, the user's own were not.
    sim::ClearProfileStores();
    WriteFileText(sim::UserStorePath(), "damaged");
    EXPECT_TRUE(Contains(Handle({EVENT_PROFILE_DEL}), "Partial Profile Load"));
    sim::ClearProfileStores();
    EXPECT_EQ(sim::FirmwareListing(), "admin Corp\nuser Home\n");

    sim::Fail("ZmglinkDeleteProfile", E_FAIL, 1);
    Handle({EVENT_PROFILE_DEL});
    EXPECT_EQ(sim::FirmwareListing(), "user Home\n");
    EXPECT_EQ(StoredNames(eUserProfiles) + StoredNames(eAdminProfiles), "Home ");
    Handle({EVENT_PROFILE_DEL});
    EXPECT_EQ(sim::FirmwareListing() + StoredNames(eUserProfiles), "");
}

TEST_F(Sync, AnotherUsersProfilesStayWhileTheDatabaseHoldsAny) {
    AcceptAll();
    Connect(UserProfile("Theirs"));
    auto lists = ReadRecord<KD6ProfileListPair>(TextBytes(ReadFileText(kStoreFile))).value();
    SetFieldCut(lists.user.entries[0].user, "somebody else");
    WriteFileText(kStoreFile, BytesText(BytesOf(lists)));

    sim::DeleteStoredProfile("Theirs", PROFILE_TYPE_USERPROFILE);
    Connect(UserProfile("Mine"));
    EXPECT_EQ(sim::FirmwareListing(), "user Theirs\nuser Mine\n");
    sim::DeleteStoredProfile("Mine", PROFILE_TYPE_USERPROFILE);
    Handle({EVENT_PROFILE_DEL});
    EXPECT_EQ(sim::FirmwareListing(), "");
}

TEST_F(Sync, SurvivesDamagedListsFromTheFileAndTheFirmware) {
    Connect(AdminProfile("First"));
    WriteFileText(kStoreFile, std::string(6663, 'x'));
    Connect(AdminProfile("Second"));
    EXPECT_EQ(StoredNames(eAdminProfiles), "Second First ") << "a short file is not taken";

    // The blank entries that a count claims cannot really be deleted to make room.
    sim::Fail("ZmglinkDeleteProfile", S_OK);
    for (const int32_t count : {-1, 31, 32, 33, INT32_MAX, INT32_MIN}) {
        for (const bool purging : {true, false}) {
            KD6ProfileListPair lists;
            std::ranges::fill(WritableBytesOf(lists), 'x');
            lists.user.count = lists.admin.count = count;
            WriteFileText(kStoreFile, BytesText(BytesOf(lists)));
            sim::Firmware().Set("ClaimedCount", count);
            sim::SetFirmwareProfiles(eAdminProfiles, {});
            sim::Fail("WifiOpenProfileStore", E_FAIL, purging ? 0 : 1);

            Connect(AdminProfile("Third"));
            EXPECT_EQ(sim::FirmwareListing(), "admin Third\n") << count;
            EXPECT_TRUE(StoredNames(eAdminProfiles).starts_with("Third ")) << count;
        }
    }
}

TEST_F(Sync, LogsOnWithTheLongestAccountOrWithAPackagesOwn) {
    const std::string account = std::string(32, 'u') + ";" + std::string(32, 'p');
    sim::Firmware().Set("User", account.substr(0, 32));
    sim::Firmware().Set("Password", account.substr(33));
    Connect(AdminProfile("First"));
    EXPECT_EQ(StoredAccount(), account);

    const std::string supplied = g_KD6Util.Encode("admin;from a package");
    sim::SetSetting(474, supplied);
    const std::string log = Handle({KNR_UPDATE});
    EXPECT_TRUE(Contains(log, "GetSetting S - ********"));
    sim::Firmware().Set("User", "admin");
    sim::Firmware().Set("Password", "from a package");
    Connect(AdminProfile("Second"));
    EXPECT_EQ(sim::FirmwareListing(), "admin First\nadmin Second\n");
    EXPECT_FALSE(Contains(log + TraceLog(), supplied));
}

TEST_F(Sync, WaitsThreeMinutesForTheFirmwareUnlessTheLinkComesUpAgain) {
    FakeClock clock;
    sim::Firmware().Set("Absent", 1);
    EXPECT_EQ(Occurrences(Connect(AdminProfile("Corp")), "AppSettingsInitialize: Error"), 3u);
    EXPECT_EQ(clock.Elapsed(), 180000u);
    EXPECT_EQ(StoredAccount(), "");

    SetMachineValue(kKD6Key, "DefaultAccount", "admin;fallback");
    clock.onPause = [&](DWORD) { m_sync.SignalLinkUp(); };
    EXPECT_EQ(Occurrences(Handle({LINK_UP}), "AppSettingsInitialize: Error"), 1u);
    EXPECT_EQ(StoredAccount(), "admin;fallback");
    EXPECT_FALSE(Contains(TraceLog(), "fallback"));

    clock.onPause = [](DWORD) { sim::Firmware().Unset("Absent"); };
    Handle({LINK_UP, DHCP_SUCCESS});
    EXPECT_EQ(sim::FirmwareListing(), "admin Corp\n");
}

// The key holds the firmware's account. The registry under Wine keeps no rights, so what the service asked for is read:
// those rights for that key alone, and none for the missing keys above it, which the suite's programs read.
TEST_F(Sync, MakesTheKeyOfTheAccountForSystemAndAdministratorsOnly) {
    const std::string made = "RegCreateKeyEx KD6 D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)\n";
    ASSERT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, kKD6Key), ERROR_SUCCESS);
    const size_t before = JournalLog().size();
    m_sync.Initialize();
    EXPECT_EQ(Occurrences(JournalLog().substr(before), made), 1u);
    EXPECT_EQ(Occurrences(JournalLog().substr(before), "RegCreateKeyEx"), 1u);
    EXPECT_EQ(ReadMachineText(kKD6Key, kHostValue), "127.0.0.1");
    m_sync.Initialize();
    EXPECT_EQ(Occurrences(JournalLog().substr(before), "RegCreateKeyEx"), 1u);
}

TEST(SyncLog, IsWrittenOnlyIntoAFileOfItsOwn) {
    DeleteFileA(kSyncLogPath);
    SyncLog("KD6Eng - %s", "not asked for");
    EXPECT_FALSE(PathExists(kSyncLogPath));

    WriteFileText(kSyncLogPath, "");
    SyncLog("KD6Eng - %s", "asked for");
    EXPECT_TRUE(Contains(DebugLog(), "): KD6Eng - asked for\r\n"));

    const std::string target = ScratchFolder() + "system.ini";
    WriteFileText(target, "kept");
    ASSERT_TRUE(DeleteFileA(kSyncLogPath));
    ASSERT_TRUE(CreateHardLinkA(kSyncLogPath, target.c_str(), nullptr));
    SyncLog("KD6Eng - %s", "through a link");
    EXPECT_EQ(ReadFileText(target), "kept");
    DeleteFileA(kSyncLogPath);
}

}  // namespace
}  // namespace tarnex::test
