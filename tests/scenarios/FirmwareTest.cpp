#include "tests/support/Firmware.h"

#include "platform/File.h"
#include "platform/Library.h"
#include "suite/Names.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

constexpr char kDeleteEvent[] = "Global\\QUELT_WLAN_PROFILE_DELETE_EVENT";

class Firmware : public Scenario {
protected:
    void SetUp() override { WriteFileText(kSyncLogPath, ""); }

    void StartListening() {
        Until(kListening, [this] { BeginStart(); });
    }

    static void Connect(const sim::Profile& profile, const std::string& outcome = kPassEnded) {
        Until(outcome, [&] { sim::Connect(profile); });
    }

    static size_t Dialogs() { return Occurrences(JournalLog(), "/CMD:29"); }

    void AdministratorProfileLivesAndGoes() {
        BeginStart();
        Until("Evt_Stage3 - Complete", [] { Simctl("connect Corp --ssid CorpNet --psk first-secret --admin"); });
        ASSERT_EQ(sim::FirmwareListing(), "admin Corp\n");
        std::string expected(240, '\0');
        for (const auto& [offset, text] : std::initializer_list<std::pair<size_t, std::string>>{
                 {0, "\x06"}, {2, "Corp"}, {34, "CorpNet"}, {66, "first-secret"}, {98, "\x01"}, {232, "\x04"}}) {
            expected.replace(offset, text.size(), text);
        }
        EXPECT_EQ(BytesText(BytesOf(sim::FirmwareProfiles(eAdminProfiles)[0])), expected);
        // The checksum and the name of the administrator list's first entry.
        EXPECT_EQ(ReadFileText(kStoreFile).substr(3332, 9), std::string("\x35\x09\0\0Corp\0", 9));

        Connect(AdminProfile("Corp", "second-secret"));
        EXPECT_TRUE(Contains(DebugLog(), "SW_ProfileState - PR_UPDATED"));
        EXPECT_STREQ(sim::FirmwareProfiles(eAdminProfiles).at(0).passPhrase, "second-secret");
        EXPECT_EQ(Dialogs(), 0u);

        Connect(UserProfile("Home"));
        Until(kMaintained, [] { Simctl("forget Corp"); });
        EXPECT_EQ(sim::FirmwareListing(), "user Home\n");

        AwaitMessageLoop();
        const std::string logs = Snapshot() + TraceLog() + DebugLog();
        const std::string encoded = ReadMachineText(kKD6Key, "iZMGa").value();
        EXPECT_TRUE(Contains(logs, "KD6Utl - QueryString [iZMGa] ********"));
        for (const char* secret : {"LocalHost", "k7#Vq2", "-secret", encoded.c_str()}) {
            EXPECT_EQ(Occurrences(logs, secret), 0u) << secret;
        }
        Stop();
        EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
    }
};

TEST_F(Firmware, AnAdministratorProfileIsAddedUpdatedAndPurged) { AdministratorProfileLivesAndGoes(); }

TEST_F(Firmware, TheSameOnNt52) { AdministratorProfileLivesAndGoes(); }

TEST_F(Firmware, TheUsersAnswersHoldAcrossRestarts) {
    StartListening();
    Connect(UserProfile("Yes"));
    EXPECT_TRUE(Contains(JournalLog(), "Pivex: Pivex.exe /CMD:29 Yes\n"));
    Simctl("dialog reject");
    Connect(UserProfile("No"), "SW_History_Add");

    Simctl("dialog none");
    Connect(UserProfile("Undecided"), "process created");
    const std::string log = DebugLog();
    const Process dialog = Process::Open(std::stoul(log.substr(log.rfind("created (") + 9)), PROCESS_ALL_ACCESS);
    ASSERT_TRUE(AwaitJournal("/CMD:29 Undecided"));
    EXPECT_TRUE(dialog.Running());
    sim::RaiseDriverEvent(LINK_DOWN);
    EXPECT_TRUE(dialog.Wait(kPatienceMs));

    Stop();
    StartListening();
    Connect(UserProfile("Yes"), "Evt_Stage3 - Complete");
    Connect(UserProfile("No"), "previously dismissed");
    EXPECT_EQ(Dialogs(), 3u);
    Simctl("dialog reject-all");
    Connect(UserProfile("Never"), "Evt_DLG_COMPLETE - REJECT_ALL");

    Stop();
    StartListening();
    Connect(UserProfile("Another"), "User not locally Enabled");
    Connect(AdminProfile("Corp"));
    EXPECT_EQ(sim::FirmwareListing(), "admin Corp\nuser Yes\n");
}

TEST_F(Firmware, TheNinthUserProfileDisplacesTheOneUnusedForLongest) {
    Simctl("dialog accept-all");
    StartListening();
    for (const char* name : {"1", "2", "3", "4", "5", "6", "7", "8", "1"}) Connect(UserProfile(name));
    Stop();
    StartListening();
    Connect(UserProfile("9"));
    EXPECT_EQ(sim::FirmwareListing(), "user 1\nuser 3\nuser 4\nuser 5\nuser 6\nuser 7\nuser 8\nuser 9\n");
    EXPECT_EQ(StoredNames(eUserProfiles), "9 1 8 7 6 5 4 3 ");
    EXPECT_EQ(Dialogs(), 1u);
}

TEST_F(Firmware, AKillBetweenTheFirmwareAndTheFileIsMadeGood) {
    const auto killAfterChange = [this](size_t times, const std::function<void()>& cause) {
        sim::Hold("ZmglinkReply");
        cause();
        ASSERT_TRUE(AwaitJournal("held ZmglinkReply", times));
        Kill();
        sim::Mend("ZmglinkReply");
        StartListening();
    };
    StartListening();
    killAfterChange(1, [] { sim::Connect(AdminProfile("Corp")); });
    EXPECT_EQ(StoredNames(eAdminProfiles), "");
    Connect(AdminProfile("Corp"));
    EXPECT_EQ(StoredNames(eAdminProfiles) + sim::FirmwareListing(), "Corp admin Corp\n");

    killAfterChange(2, [] { Simctl("forget Corp"); });
    Connect(AdminProfile("Next"));
    EXPECT_EQ(StoredNames(eAdminProfiles) + sim::FirmwareListing(), "Next admin Next\n");
}

TEST_F(Firmware, LogRecordsPulseTheirEventsAndAnEventLeftSetDoesNotStarveThem) {
    StartListening();
    Connect(AdminProfile("Corp"));
    Until(kMaintained, [] { Signal(kDeleteEvent); });

    for (const auto& [id, name, inControl] : {std::tuple{1103u, "Global\\IZMG_VX_WATCHDOG_EXPIRED_EVENT", 0u},
                                              {1104, "Global\\IZMG_VX_LINK_SENSITIVE_FLOW_EVENT", 1},
                                              {1105, "Global\\IZMG_WLAN_INTERFACE_FINISHED_EVENT", 0}}) {
        // A pulse reaches only those who are waiting by then.
        const Event event = Event::Open(name);
        const Thread waiter = Thread::Start([&] { return event.Wait(kPatienceMs); });
        EXPECT_TRUE(Eventually([&] { return sim::WriteLogRecord({id}), waiter.Join(200); }, kPatienceMs / 2)) << id;
        waiter.Join();
        EXPECT_TRUE(Eventually([&] { return !event.Wait(0); }));
        EXPECT_EQ(ReadMachineDword(kSuiteKey, "iZMGInControl"), inControl);
    }
    EXPECT_TRUE(Eventually([] { return Simctl("eventlog 1101"), Occurrences(DebugLog(), kMaintained) > 1; }));
    EXPECT_TRUE(Contains(DebugLog(), "received event KNR_UPDATE <"));
    EXPECT_LE(Occurrences(DebugLog(), "received event EVENT_PROFILE_DEL"), 2u);
    EXPECT_TRUE(Event::Open(kDeleteEvent).Wait(0));
}

TEST_F(Firmware, NeitherAbsentFirmwareNorAnEarlyStopKeepsAThreadRunning) {
    Simctl("firmware absent");
    StartListening();
    Connect(AdminProfile("Corp"), "AppSettingsInitialize: Error");
    sim::Connect(AdminProfile("Corp"));
    Stop();

    sim::Hold("ZmglinkGetVersion");
    BeginStart();
    ASSERT_TRUE(AwaitJournal("held ZmglinkGetVersion"));
    const Thread mender = Thread::Start([] {
        EXPECT_TRUE(AwaitDebugLog("KD6Eng - StopKD6Thread\r", 2));
        sim::Mend("ZmglinkGetVersion");
        return 0;
    });
    Stop();
    mender.Join();
    // A thread that has to be terminated writes neither line.
    EXPECT_EQ(Occurrences(DebugLog(), "KD6WorkerThread() Exit"), 2u);
    EXPECT_EQ(Occurrences(JournalLog(), "EvtUnInitialize"), 2u);
}

TEST_F(Firmware, AHungLibraryCannotKeepTheServiceFromStopping) {
    StartListening();
    sim::Hold("ZmglinkConnect");
    sim::Connect(AdminProfile("Corp"));
    ASSERT_TRUE(AwaitJournal("held ZmglinkConnect"));
    Stop();
}

TEST_F(Firmware, AnUnusableLibrarySwitchesTheSynchronisationOff) {
    sim::Firmware().Set("Version", DWORD{0});
    Until("KD6 Library issue - Exit", [this] { Start(); });
    Stop();
    ASSERT_TRUE(Eventually([] { return DeleteFileA(Format("%sZmglink.dll", sim::kBinFolder).c_str()); }));
    Until("KD6 Library issue - Exit", [this] { Start(); });
    EXPECT_FALSE(Event::Open("Global\\KD6_DLG_ACCEPT_ALL"));
    DeleteFileA(kSyncLogPath);
    Stop();
    EXPECT_FALSE(PathExists(kStoreFile) || PathExists(kSyncLogPath));
    EXPECT_EQ(Occurrences(JournalLog(), "EvtUnInitialize"), 2u);
}

// The driver's and the firmware's libraries may refuse a call while their own services start.
TEST_F(Firmware, ARefusedVersionOrCallbackRegistrationIsAskedAgain) {
    for (const auto& [call, name] : {std::pair{"ZmglinkGetVersion", "Corp"}, {"RegisterEventCallback", "Lab"}}) {
        SCOPED_TRACE(call);
        sim::Fail(call, E_FAIL, 1);
        StartListening();
        Connect(AdminProfile(name));
        EXPECT_TRUE(Contains(sim::FirmwareListing(), Format("admin %s\n", name)));
        Stop();
    }
    EXPECT_EQ(Occurrences(DebugLog(), "KD6Lib Version is Zero"), 0u);
    EXPECT_EQ(Occurrences(DebugLog(), "QueltCallback - FAIL"), 1u);
}

TEST_F(Firmware, TheProgramExportsTheAccountQuery) {
    const Owned<HMODULE, FreeLibrary> image(
        LoadLibraryExA(ServiceProgram().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    const FARPROC exported = GetProcAddress(image.Get(), "GetLocalSystemAccount");
    EXPECT_TRUE(exported && exported == GetProcAddress(image.Get(), MAKEINTRESOURCEA(1)));
}

}  // namespace
}  // namespace tarnex::test
