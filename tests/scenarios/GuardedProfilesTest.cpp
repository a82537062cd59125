#include "platform/File.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Profiles.h"
#include "tests/support/Import.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

class GuardedProfiles : public Scenario {
protected:
    // Leaves the machine as the import of a package does: a new store, and only its last profile in the native list.
    static void Import(const Names& names) {
        sim::ProfileStore store;
        for (const std::string& name : names) store.Put(sim::MakeProfileOfType(name, sim::kPreLogonType));
        ASSERT_TRUE(sim::WriteStoreFile(sim::AdministratorStorePath(), store));
        ASSERT_TRUE(sim::StoreProfile(store.profiles.back()));
    }

    static bool Answers(const char* request, const char* answer = kComplete) {
        Signal(request);
        return Event::Open(answer).Wait(kPatienceMs);
    }

    static constexpr char kBackup[] = "Global\\NCPA_START_PROFILE_BACKUP_FUNCTION";
    static constexpr char kRestore[] = "Global\\NCPA_START_PROFILE_RESTORE_FUNCTION";
    static constexpr char kComplete[] = "Global\\NCPA_PROFILE_FUNCTION_COMPLETE_EVENT";
};

TEST_F(GuardedProfiles, ComeBackWhateverIsDoneToThem) {
    Simctl("prelogon Campus");
    Simctl("prelogon Lobby");
    ASSERT_NO_FATAL_FAILURE(Start());
    const Names inOrder = {"Campus", "Lobby"};
    ASSERT_TRUE(NativeListBecomes(inOrder));
    // A client's instance of the engine comes and goes without touching the service's Native Wifi client.
    VisitAsClient();
    AwaitMessageLoop();

    for (const char* tampering : {"delete Campus", "move Lobby 0", "rename Lobby Mine"}) {
        Simctl(Format("native %s", tampering));
        ASSERT_TRUE(NativeListBecomes(inOrder)) << tampering;
    }
    const std::string xml = sim::FindNativeProfile("Lobby").value().xml;
    Simctl("native alter Lobby");
    EXPECT_TRUE(Eventually([&] { return sim::FindNativeProfile("Lobby").value().xml == xml; }));

    const size_t verified = Occurrences(TraceLog(), "Profiles are same");
    sim::MoveNativeProfile("Lobby", 1);
    EXPECT_TRUE(AwaitTrace("Profiles are same", verified + 2));
    Stop();
    EXPECT_EQ(Occurrences(JournalLog(), "WifiSaveProfile"), 2u);
    EXPECT_TRUE(ContainsInOrder(JournalLog(), {"WlanRegisterNotification 0x0", "WlanCloseHandle", "EvtUnInitialize"}));
}

TEST_F(GuardedProfiles, AllOfAnImportEndUpInTheNativeListInOrder) {
    sim::SetNativeProfile({"Policy", sim::kGroupPolicyProfile});
    Import({"A", "B", "C", "D"});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(NativeListBecomes({"Policy", "A", "B", "C", "D"}));

    Import({"E", "D", "F", "B", "G", "A"});
    EXPECT_TRUE(NativeListBecomes({"Policy", "E", "D", "F", "B", "G", "A", "C"}));
}

TEST_F(GuardedProfiles, AreBackedUpAndRestoredOnRequest) {
    const char backup[] = "Global\\NCPA_START_PROFILE_BACKUP_FUNCTION";
    const char restore[] = "Global\\NCPA_START_PROFILE_RESTORE_FUNCTION";
    sim::StoreProfile(sim::MakeProfileOfType("Home", PROFILE_TYPE_USERPROFILE));
    ASSERT_NO_FATAL_FAILURE(BeginStart());
    EXPECT_TRUE(Answers("Global\\NCPA_IS_BACKUP_RESTORE_SERVICE_RUNNING_EVENT",
                        "Global\\NCPA_PROFILE_BACKUP_RESTORE_SERVICE_RUNNING_EVENT"));
    EXPECT_TRUE(Answers(restore)) << "a restore that fails, for want of a backup, is answered too";

    EXPECT_TRUE(Answers(backup));
    EXPECT_TRUE(Contains(JournalLog(), "WifiBackupProfiles C:\\Program Files\\Quelt\\WiFi\\bin\n"));
    ASSERT_TRUE(sim::DeleteStoredProfile("Home", PROFILE_TYPE_USERPROFILE));
    EXPECT_TRUE(Answers(restore));
    EXPECT_EQ(sim::StoredProfileNames(PROFILE_TYPE_USERPROFILE), Names{"Home"});
}

TEST_F(GuardedProfiles, ABackupOrARestoreWaitsForAnImportThatHasTheStoreAway) {
    Import({"Campus"});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Answers(kBackup));
    ASSERT_EQ(BackedUpPreLogonNames(), Names{"Campus"});
    const Event complete = Event::Open(kComplete);

    // Each request comes while an import has taken the store away.
    const auto duringImport = [&](const char* request, const char* taken, const Names& imported, size_t imports) {
        sim::Hold("WifiImportItProfiles");
        Drop(imported.front() + ".sso", FileOf(sim::Package{.profileStore = PreLogonStore(imported)}));
        ASSERT_TRUE(AwaitJournal("held WifiImportItProfiles", imports));
        const size_t taking = Occurrences(TraceLog(), taken);
        Signal(request);
        ASSERT_TRUE(AwaitTrace(taken, taking + 1));
        sim::Mend("WifiImportItProfiles");
        EXPECT_TRUE(complete.Wait(kPatienceMs));
        ASSERT_TRUE(AwaitEmptyFolder());
    };
    duringImport(kBackup, "got the event to backup the profiles", {"Annex"}, 1);
    EXPECT_EQ(BackedUpPreLogonNames(), Names{"Annex"});

    // The restore comes after the import, so that neither its undo nor its new store takes the restore back.
    duringImport(kRestore, "got the event to restore the profiles", {"Depot"}, 2);
    EXPECT_EQ(PreLogonNames(), Names{"Annex"});
}

// The client holds its request and the answer, and so keeps them across the restart.
TEST_F(GuardedProfiles, ARequestThatTheStopKeptWaitingIsServedAndAnsweredByTheNextRun) {
    for (const auto& [request, taken, done] :
         {std::tuple{kBackup, "got the event to backup the profiles", "Backup is complete"},
          {kRestore, "got the event to restore the profiles", "restore is complete"}}) {
        SCOPED_TRACE(request);
        Import({"Campus"});
        ASSERT_NO_FATAL_FAILURE(Start());
        const Event asked = Event::Open(request);
        const Event complete = Event::Open(kComplete);
        const std::string held = "held WifiImportItProfiles";
        const size_t holds = Occurrences(JournalLog(), held);
        sim::Hold("WifiImportItProfiles");
        Drop("Annex.sso", FileOf(sim::Package{.profileStore = PreLogonStore({"Annex"})}));
        ASSERT_TRUE(AwaitJournal(held, holds + 1));
        const size_t taking = Occurrences(TraceLog(), taken);
        ASSERT_TRUE(asked.Set());
        ASSERT_TRUE(AwaitTrace(taken, taking + 1));
        const size_t served = Occurrences(TraceLog(), done);
        const std::string ended = "ProfileBackupThread  - Exiting";
        const size_t ends = Occurrences(TraceLog(), ended);
        BeginStop();
        ASSERT_TRUE(AwaitTrace(ended, ends + 1));
        sim::Mend("WifiImportItProfiles");
        ASSERT_NO_FATAL_FAILURE(AwaitExit());
        EXPECT_FALSE(complete.Wait(0)) << "answered, and nothing was done";

        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_TRUE(complete.Wait(kPatienceMs));
        EXPECT_EQ(Occurrences(TraceLog(), done), served + 1);
        Stop();
    }
}

TEST_F(GuardedProfiles, NoBackupIsMadeOfAStoreThatAKilledImportLeftAside) {
    Import({"Campus"});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Answers(kBackup));
    sim::Hold("WifiImportItProfiles");
    Drop("Annex.sso", FileOf(sim::Package{.profileStore = PreLogonStore({"Annex"})}));
    ASSERT_TRUE(AwaitJournal("held WifiImportItProfiles"));
    Kill();
    sim::Mend("WifiImportItProfiles");
    // Nor is one made of what someone puts at the store's free name meanwhile.
    WriteFileText(sim::AdministratorStorePath(), BytesText(PreLogonStore({"Planted"})));

    // Only the import thread puts the store back, and with imports disabled there is none.
    SetMachineValue("SOFTWARE\\QUELT\\Dadavavu\\GUIConfiguration", "FeatureSet1", 1 << 5);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Answers(kBackup));
    EXPECT_EQ(BackedUpPreLogonNames(), Names{"Campus"});
}

TEST_F(GuardedProfiles, AFileThatNobodyRecordedAtTheSetAsideNameKeepsNoBackupFromBeingMade) {
    WriteFileText(FolderInfo().GetSetAsideStorePath(), "not a store");
    SetMachineValue("SOFTWARE\\QUELT\\Dadavavu\\GUIConfiguration", "FeatureSet1", 1 << 5);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(Answers(kBackup));
    EXPECT_TRUE(Contains(JournalLog(), "WifiBackupProfiles"));
}

TEST_F(GuardedProfiles, AStopEndsInTimeWhileANotificationIsHeldInALibraryCall) {
    Import({"Campus", "Lobby"});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(NativeListBecomes({"Campus", "Lobby"}));
    // Only the rename handler deletes from the store, and it runs in Native Wifi's callback.
    sim::Hold("WifiDeleteProfile");
    ASSERT_TRUE(sim::RenameNativeProfile("Lobby", "Mine"));
    ASSERT_TRUE(AwaitJournal("held WifiDeleteProfile"));

    Stop();
    EXPECT_TRUE(Contains(TraceLog(), "Native Wifi did not let go of its notifications in time"));
    sim::Mend("WifiDeleteProfile");
}

TEST_F(GuardedProfiles, AStopIsSeenBeforeARequestThatWaitsBesideIt) {
    // A client that sets a request without pause always has one waiting when the worker looks again. Here one is
    // made to wait, with the stop, while the worker is kept in a backup.
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::Hold("WifiBackupProfiles");
    Signal(kBackup);
    ASSERT_TRUE(AwaitJournal("held WifiBackupProfiles"));
    Signal(kBackup);
    BeginStop();
    ASSERT_TRUE(AwaitTrace("Enter StopProfileBackupRestoreThread"));
    sim::Mend("WifiBackupProfiles");
    ASSERT_NO_FATAL_FAILURE(AwaitExit());
    EXPECT_EQ(Occurrences(TraceLog(), "got the event to backup the profiles"), 1u);
}

TEST_F(GuardedProfiles, ANewInterfaceStartsTheHelperProgramAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sim::NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_arrival);
    EXPECT_TRUE(AwaitJournal("Pivex: /CMD:18 1\n", 2));
}

TEST_F(GuardedProfiles, AHelperProgramThatNeverEndsBlocksNeitherStartNorStop) {
    // A request that stayed set would be served for ever, ahead of the stop.
    const Event request = Event::CreateOpen(ResetMode::Manual, "Global\\NCPA_START_IHV_SERVICE");
    sim::Hold("Pivex");
    ASSERT_NO_FATAL_FAILURE(BeginStart());
    ASSERT_TRUE(AwaitJournal("Pivex: /CMD:18 1\n"));
    ASSERT_NO_FATAL_FAILURE(AwaitMessageLoop());

    request.Set();
    ASSERT_TRUE(AwaitJournal("Pivex: /CMD:18\n"));
    Stop();
    sim::Mend("Pivex");
    EXPECT_FALSE(Contains(TraceLog(), "timed out"));
    EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
}

TEST_F(GuardedProfiles, AGuardThatHangsKeepsNativeWifiLoaded) {
    sim::Hold("WlanGetProfile");
    Import({"A"});
    ASSERT_NO_FATAL_FAILURE(BeginStart());
    ASSERT_TRUE(AwaitJournal("held WlanGetProfile"));
    Stop();
    EXPECT_TRUE(Contains(TraceLog(), "Wait for Valid Thread Handles timed out"));
}

TEST_F(GuardedProfiles, NothingOfItRunsOnNt52) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(Event::Open("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION"));
    Stop();
    EXPECT_TRUE(
        ContainsInOrder(TraceLog(), {"not starting the thread for profile", "not stopping the thread for profile"}));
    EXPECT_FALSE(Contains(JournalLog(), "Wlan"));
    EXPECT_FALSE(Contains(JournalLog(), "/CMD:18"));
}

}  // namespace
}  // namespace tarnex::test
