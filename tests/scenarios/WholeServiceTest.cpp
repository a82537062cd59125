// All subsystems together: under load, stopped and killed at awkward moments, and on machines that lack something.
#include <random>
#include <set>

#include "service/StopTimes.h"
#include "sim/state/Network.h"
#include "sim/state/QosProfiles.h"
#include "tests/support/Firmware.h"
#include "tests/support/Footprint.h"
#include "tests/support/Import.h"
#include "tests/support/LoggingScenario.h"

namespace tarnex::test {
namespace {

const Names kPreLogon = {"Campus", "Lobby", "Lab"};
constexpr char kBackupComplete[] = "Global\\NCPA_PROFILE_FUNCTION_COMPLETE_EVENT";

// The name ends up in the AID group, and so tells which package was applied last.
std::string GoodPackage(const std::string& name, const Names& preLogon = kPreLogon) {
    return FileOf(sim::Package{.settings = sim::PackageValues{{"AdapterSwitching", 1}},
                               .profileStore = PreLogonStore(preLogon),
                               .adapter = sim::PackageValues{{"PowerMode", 0}},
                               .qosProfiles = sim::QosProfileFile({"Voice"}),
                               .aidGroup = AsBytes(name)});
}

std::string Refused(const std::string& name) {
    return "Failed to auto-import IT Administrator Preferences " + name + ".";
}

// What the import log says of each package as a whole.
Names Verdicts() {
    Names texts = LoggedTexts();
    std::erase_if(texts, [](const std::string& text) { return !text.ends_with(".sso."); });
    return texts;
}

// What the registry names as the last snapshot.
std::optional<std::string> LastSnapshot() {
    return ReadMachineText("Software\\Quelt\\Dadavavu\\EvTrace\\Eng", "SnapShotFile");
}

// Threads that each do one thing over and over, with a pause of random length in between.
class Crowd {
public:
    ~Crowd() {
        m_stop.Set();
        for (const Thread& thread : m_threads) thread.Join();
    }

    void Add(DWORD longestPauseMs, std::function<void(int round)> action) {
        m_threads.push_back(Thread::Start([=, this, seed = m_threads.size()] {
            std::mt19937 random(static_cast<uint32_t>(seed));
            for (int round = 0; !m_stop.Wait(random() % longestPauseMs); ++round) action(round);
            return 0;
        }));
    }

private:
    const Event m_stop = Event::Create(ResetMode::Manual);
    std::vector<Thread> m_threads;
};

void TamperWithProfiles(int round) {
    const std::string& name = kPreLogon[round % kPreLogon.size()];
    const sim::MachineLock lock;
    auto profile = sim::FindNativeProfile(name);
    if (!profile) return;
    profile->xml += "<!-- altered -->";
    switch (round % 4) {
        case 0: sim::DeleteNativeProfile(name); break;
        case 1: sim::MoveNativeProfile(name, 0); break;
        case 2: sim::RenameNativeProfile(name, Format("Mine%d", round)); break;
        default: sim::SetNativeProfile(*profile);
    }
}

void ChangeLink(int round) {
    // More networks than the firmware has room for.
    sim::Connect(UserProfile(Format("Cafe%d", round % 11)));
    constexpr KovraEventCode kSequels[] = {CONN_END_EVENT, LINK_DOWN, DHCP_SUCCESS, AUTH_FAILED, CONN_END_EVENT};
    sim::RaiseDriverEvent(kSequels[round % std::size(kSequels)]);
}

// Whether Windows' list begins with these profiles, none of them altered or renamed.
testing::AssertionResult AreGuarded(const Names& names) {
    if (Eventually([&] {
            const auto native = sim::NativeProfiles();
            return native.size() >= names.size() &&
                   std::ranges::equal(std::span(native).first(names.size()), names, {}, &sim::NativeProfile::name) &&
                   std::ranges::none_of(native, [](const auto& profile) {
                       return profile.name.starts_with("Mine") || Contains(profile.xml, "altered");
                   });
        })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << testing::PrintToString(sim::NativeProfileNames());
}

class WholeService : public LoggingScenario {
protected:
    enum Feature { eEventQueue, ePackages, eGuard, eSwitching, eSynchronisation, eStatistics };

    void SetUp() override {
        CreateDirectoryA(kWatchedFolder.c_str(), nullptr);
        WriteFileText(kSyncLogPath, "");
        sim::SetSetting(eAdapterSwitching, 1);
        for (const std::string& name : kPreLogon) sim::StoreProfile(sim::MakeProfileOfType(name, sim::kPreLogonType));
    }

    void StartAll() {
        Until(kListening, [this] { Start(); });
    }

    // Tries every feature but the `lost` ones, and stops the service.
    void ExpectWorkingAndStop(const std::set<Feature>& lost = {}) {
        VisitAsClient();
        if (!lost.contains(eEventQueue)) {
            ResetQueue();
            EXPECT_TRUE(Contains(Snapshot(), "Service queue reset done."));
        }
        ExpectImport(!lost.contains(ePackages));
        if (!lost.contains(eGuard)) ExpectGuard();
        if (!lost.contains(eSynchronisation)) ExpectSynchronisation();
        if (!lost.contains(eSwitching)) ExpectSwitching();
        if (!lost.contains(eStatistics)) ExpectStatistics();

        const size_t orderlyEnds = Occurrences(JournalLog(), "EvtUnInitialize");
        Stop();
        EXPECT_EQ(Occurrences(JournalLog(), "EvtUnInitialize"), orderlyEnds + 1);
    }

    static void ExpectImport(bool packagesApply) {
        Drop("last.sso", GoodPackage("last.sso"));
        Drop("home.p50", ProfileFile("Home"));
        ASSERT_TRUE(AwaitEmptyFolder());
        EXPECT_EQ(Verdicts().back(), packagesApply ? Applied("last.sso") : Refused("last.sso"));
        EXPECT_EQ(ReadFileText(AidGroupPath()), packagesApply ? "last.sso" : "");
        EXPECT_EQ(PreLogonNames(), kPreLogon);
        EXPECT_TRUE(sim::FindStoredProfile("Home", PROFILE_TYPE_USERPROFILE));
    }

    static void ExpectGuard() {
        ASSERT_TRUE(AreGuarded(kPreLogon));
        sim::DeleteNativeProfile("Lobby");
        EXPECT_TRUE(AreGuarded(kPreLogon));
    }

    static void ExpectSynchronisation() {
        sim::Connect(AdminProfile("Last"));
        EXPECT_TRUE(Eventually([] { return StoredNames(eAdminProfiles).starts_with("Last "); }));
        EXPECT_TRUE(Contains(sim::FirmwareListing(), "admin Last\n"));
    }

    static testing::AssertionResult RadioFollows(bool cableIn) {
        if (Eventually([=] { return sim::WirelessAdapter().Flag("RadioOff") == cableIn; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the radio stays " << (cableIn ? "on" : "off");
    }

    static void ExpectSwitching() {
        for (const bool cableIn : {true, false}) {
            sim::SetCable(cableIn);
            ASSERT_TRUE(RadioFollows(cableIn));
        }
    }

    void ExpectStatistics() {
        if (PathExists(m_working)) {
            AwaitPasses(1);
        } else {
            StartLog();
        }
        m_log = FinishLog();
        EXPECT_TRUE(Contains(m_log, "<TR bgcolor"));
    }

    void ExpectLogRefused() {
        ASSERT_TRUE(AwaitTrace("Waiting for Start/Stop events"));
        Simctl("log start " + m_folder + " 1");
        EXPECT_TRUE(Eventually([] { return ReadMachineDword(kLoggingInfoKey, "LoggingStatus") == 0u; }));
    }

    // The log queue's watcher, the backup worker and the import, which a stop event would have ended, serve. `watching`
    // is how often the import had begun to watch its folder before the restart.
    static void ExpectStoppableWorkersServe(size_t watching) {
        const size_t applied = Occurrences(JournalLog(), "SetDriverEventLogging");
        Signal("Global\\QUELT_HRB_LOG_QUEUE_MODIFIED_EVENT");
        EXPECT_TRUE(AwaitJournal("SetDriverEventLogging", applied + 1));
        Signal("Global\\NCPA_IS_BACKUP_RESTORE_SERVICE_RUNNING_EVENT");
        EXPECT_TRUE(Event::Open("Global\\NCPA_PROFILE_BACKUP_RESTORE_SERVICE_RUNNING_EVENT").Wait(kPatienceMs));
        ASSERT_TRUE(AwaitTrace("PROFILEMONITORTHREAD: Entering while (TRUE)", watching + 1));
        Drop("home.p50", ProfileFile("Home"));
        EXPECT_TRUE(AwaitEmptyFolder());
    }

    // No snapshot and no reset of the queue that nobody asked for, and so no answer with an earlier snapshot.
    static void ExpectNoRequestServed() {
        EXPECT_EQ(LastSnapshot(), "XXXXX");
        EXPECT_TRUE(ContainsInOrder(Snapshot(), {"CreateEvents() - return 1", "Tarnexine 53 HiddenWindow.cpp("}));
    }

    // Renamed, because this program has it loaded too.
    static void RemoveLibrary(const std::string& folder, const std::string& name) {
        const std::string path = folder + name;
        ASSERT_TRUE(MoveFileA(path.c_str(), (path + ".gone").c_str()));
    }

    // The finished statistics log.
    std::string m_log;
};

TEST_F(WholeService, TakesEverythingAtOnceForAMinute) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(StartLog());
    Names verdicts;
    {
        Crowd crowd;
        crowd.Add(2000, [&](int round) {
            const std::string good = Format("%03d-a.sso", round), damaged = Format("%03d-b.sso", round);
            std::string content = GoodPackage(good);
            Drop(good, content);
            content[content.size() / 2] ^= 0x55;
            Drop(damaged, round % 2 == 0 ? content : content.substr(0, round * 7));
            verdicts.insert(verdicts.end(), {Applied(good), Refused(damaged)});
            EXPECT_TRUE(AwaitEmptyFolder());
        });
        crowd.Add(3000, [](int round) { sim::SetCable(round % 2 == 0); });
        crowd.Add(400, TamperWithProfiles);
        crowd.Add(800, ChangeLink);
        crowd.Add(200, [](int) { Snapshot(); });
        crowd.Add(500, [](int) { ResetQueue(); });
        crowd.Add(200, [](int) { VisitAsClient(); });
        crowd.Add(1000, [complete = std::make_shared<Event>(Event::Open(kBackupComplete))](int round) {
            Signal(round % 3 == 2 ? "Global\\NCPA_START_PROFILE_RESTORE_FUNCTION"
                                  : "Global\\NCPA_START_PROFILE_BACKUP_FUNCTION");
            EXPECT_TRUE(complete->Wait(kPatienceMs));
            // Never one of a store that an import has taken away.
            EXPECT_EQ(BackedUpPreLogonNames(), kPreLogon);
        });
        ASSERT_FALSE(m_service.Wait(60000));
    }
    sim::SetCable(false);
    EXPECT_EQ(Verdicts(), verdicts);
    EXPECT_TRUE(AreGuarded(kPreLogon));
    EXPECT_TRUE(RadioFollows(false));
    EXPECT_TRUE(PathExists(m_working));

    ExpectWorkingAndStop();
    // A profile that fell off the books would never be purged.
    for (const auto& profile : sim::FirmwareProfiles(eUserProfiles)) {
        EXPECT_TRUE(Contains(StoredNames(eUserProfiles), FieldText(profile.name) + " "));
    }
    EXPECT_EQ(sim::NativeWifi().Number("OpenClients"), 0u);
    EXPECT_EQ(sim::NativeWifi().Number("Allocations"), 0u);
    EXPECT_EQ(sim::ProfileLibrary().Number("OpenGroups"), 0u);
    EXPECT_EQ(sim::ProfileLibrary().Number("OpenLists"), 0u);
}

// A call that Native Wifi's notification of a rename is held in. Only the rename handler deletes from the store.
struct InRenameHandler {
    const char* call = "WifiDeleteProfile";
};
constexpr InRenameHandler kRename;

TEST_F(WholeService, StopsInOrderAtTwentyMoments) {
    // The stop comes so long after the start, or while the service is in that call.
    const std::variant<int, const char*, InRenameHandler> moments[] = {
        0,    "EvtInitialize",        kRename, "WifiDeleteProfile",
        30,   "WifiImportItProfiles", 60,      "WifiAddProfile",
        120,  "ZmglinkConnect",       250,     "ZmglinkEnumProfiles",
        500,  "ZmglinkReply",         1000,    "WlanGetProfile",
        2000, "SetRadioStateEx",      3500,    "WlanRegisterNotification"};
    SetMachineValue(kLoggingInfoKey, "LogFilePath", m_folder);
    Names verdicts;
    std::optional<Crowd> crowd(std::in_place);
    crowd->Add(600, ChangeLink);
    crowd->Add(100, [](int turn) { sim::RaiseNdisEvent(turn % 2 ? sim::kAdapterArrival : sim::kAdapterRemoval); });
    for (size_t round = 0; round < std::size(moments); ++round) {
        SCOPED_TRACE(round);
        if (FilesIn(kWatchedFolder).empty()) {
            const std::string name = Format("%02d.sso", static_cast<int>(round));
            Drop(name, GoodPackage(name));
            verdicts.push_back(Applied(name));
        }
        sim::SetCable(!sim::WirelessAdapter().Flag("RadioOff"));
        const auto* held = std::get_if<const char*>(&moments[round]);
        const auto* inRename = std::get_if<InRenameHandler>(&moments[round]);
        const char* call = held ? *held : inRename ? inRename->call : nullptr;
        // Two rounds hold the same call, and the journal keeps what the rounds before wrote.
        const std::string heldLine = call ? Format("held %s\n", call) : "";
        const size_t heldBefore = call ? Occurrences(JournalLog(), heldLine) : 0;
        if (held) sim::Hold(call);

        ASSERT_NO_FATAL_FAILURE(BeginStart());
        if (inRename) {
            // After the import, whose own deletions would be held instead.
            ASSERT_TRUE(AwaitEmptyFolder());
            ASSERT_TRUE(AreGuarded(kPreLogon));
            sim::Hold(call);
            ASSERT_TRUE(sim::RenameNativeProfile(kPreLogon.back(), "Renamed"));
        }
        if (call && std::string_view(call) == "ZmglinkReply") {
            // Only a change of the firmware's profiles is replied to. A user's network waits for the consent dialog,
            // which the crowd's next connection ends before it answers on a busy machine, so an administrator's new
            // network, which needs no consent, is connected until a pass gets that far.
            int visit = 0;
            const auto reached = [&] { return Occurrences(JournalLog(), heldLine) > heldBefore; };
            EXPECT_TRUE(Eventually([&] {
                sim::Connect(AdminProfile(Format("Visit%d", visit++)));
                return Eventually(reached, 3000);
            }));
        }
        if (call) {
            EXPECT_TRUE(AwaitJournal(heldLine, heldBefore + 1));
        } else {
            Sleep(std::get<int>(moments[round]));
        }
        BeginStop();
        if (call) sim::Mend(call);
        ASSERT_NO_FATAL_FAILURE(AwaitExit());
        ASSERT_EQ(Occurrences(JournalLog(), "EvtUnInitialize"), round + 1);
        ASSERT_EQ(PreLogonNames(), kPreLogon);
    }
    crowd.reset();

    sim::SetCable(false);
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(AwaitEmptyFolder());
    EXPECT_EQ(Verdicts(), verdicts);
    EXPECT_TRUE(RadioFollows(false));
    ExpectWorkingAndStop();
}

TEST_F(WholeService, TheNextRunTakesNoSignalThatAStopLeft) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<Event> held = HoldEvents(kSharedEvents);
    Stop();
    const size_t watching = Occurrences(TraceLog(), "PROFILEMONITORTHREAD: Entering while (TRUE)");
    ASSERT_NO_FATAL_FAILURE(Start());
    ExpectNoRequestServed();
    ExpectStoppableWorkersServe(watching);
}

TEST_F(WholeService, TheNextRunTakesNoSignalThatAKilledStopLeft) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<Event> held = HoldEvents(kSharedEvents);
    // Killed while the stop waits for a worker, after it has told them all to stop.
    sim::Hold("DeleteAllEvents");
    Signal("Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT");
    ASSERT_TRUE(AwaitJournal("held DeleteAllEvents"));
    BeginStop();
    ASSERT_TRUE(Eventually([] { return ServiceStatus().dwWaitHint == kStopWorkersMs + kStopStepMarginMs; }));
    ASSERT_NO_FATAL_FAILURE(Kill());
    sim::Mend("DeleteAllEvents");
    const size_t watching = Occurrences(TraceLog(), "PROFILEMONITORTHREAD: Entering while (TRUE)");
    ASSERT_NO_FATAL_FAILURE(Start());
    ExpectNoRequestServed();
    ExpectStoppableWorkersServe(watching);
}

// As one made while the service is away.
TEST_F(WholeService, TheNextRunServesARequestMadeWhileTheServiceStopped) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<Event> held = HoldEvents(kSharedEvents);
    const Event snapshotDone = Event::Open("Global\\QUELT_EVT_SNAPSHOT_END_EVENT");
    // Held in a backup, the stop waits for its workers after it has told them all to stop.
    sim::Hold("WifiBackupProfiles");
    Signal("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION");
    ASSERT_TRUE(AwaitJournal("held WifiBackupProfiles"));
    BeginStop();
    ASSERT_TRUE(Eventually([] { return ServiceStatus().dwWaitHint == kStopWorkersMs + kStopStepMarginMs; }));
    Signal("Global\\QUELT_EVT_SNAPSHOT_START_EVENT");
    sim::Mend("WifiBackupProfiles");
    ASSERT_NO_FATAL_FAILURE(AwaitExit());

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(snapshotDone.Wait(kPatienceMs));
    EXPECT_NE(LastSnapshot(), "XXXXX");
}

// Another process holds the answers too, and so keeps one that nobody took for the next run, across a stop and a kill.
TEST_F(WholeService, TheNextRunGivesNoAnswerThatTheLastRunLeft) {
    constexpr char kRunning[] = "Global\\NCPA_PROFILE_BACKUP_RESTORE_SERVICE_RUNNING_EVENT";
    const char* const answers[] = {"Global\\QUELT_EVT_SNAPSHOT_END_EVENT", kBackupComplete, kRunning};
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        ASSERT_NO_FATAL_FAILURE(Start());
        const std::vector<Event> held = HoldEvents(kSharedEvents);
        const std::vector<Event> unanswered = HoldEvents(answers);
        Signal("Global\\QUELT_EVT_SNAPSHOT_START_EVENT");
        ASSERT_TRUE(Eventually([] { return LastSnapshot() != "XXXXX"; }));
        const std::string backedUp = "Backup is complete";
        const size_t backups = Occurrences(TraceLog(), backedUp);
        // The worker answers the first before it takes the second.
        Signal("Global\\NCPA_IS_BACKUP_RESTORE_SERVICE_RUNNING_EVENT");
        Signal("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION");
        ASSERT_TRUE(AwaitTrace(backedUp, backups + 1));
        ASSERT_NO_FATAL_FAILURE(killed ? Kill() : Stop());

        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_TRUE(Contains(Snapshot(), "CreateEvents() - return 1"));
        const std::string heldLine = "held WifiBackupProfiles";
        const size_t holds = Occurrences(JournalLog(), heldLine);
        sim::Hold("WifiBackupProfiles");
        Signal("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION");
        ASSERT_TRUE(AwaitJournal(heldLine, holds + 1));
        const Event complete = Event::Open(kBackupComplete);
        EXPECT_FALSE(complete.Wait(0)) << "answered while the backup runs";
        EXPECT_FALSE(Event::Open(kRunning).Wait(0)) << "answered before it was asked";
        sim::Mend("WifiBackupProfiles");
        EXPECT_TRUE(complete.Wait(kPatienceMs));
        Stop();
    }
}

// The client reset the end event before it asked, while the service was away, and waits for it.
TEST_F(WholeService, AnswersAQueueResetAskedForWhileAwayOnceItIsDone) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<Event> held = HoldEvents(kSharedEvents);
    const char* const answers[] = {"Global\\QUELT_EVTRACE_RESET_QUEUE_END_EVENT",
                                   "Global\\QUELT_EVTRACE_QUEUE_EMPTY_EVENT"};
    const std::vector<Event> answered = HoldEvents(answers);
    Stop();
    ASSERT_TRUE(answered[0].Reset());
    ASSERT_TRUE(held[1].Set());
    sim::Hold("DeleteAllEvents");

    ASSERT_NO_FATAL_FAILURE(BeginStart());
    ASSERT_TRUE(AwaitJournal("held DeleteAllEvents"));
    for (const Event& answer : answered) EXPECT_FALSE(answer.Wait(0)) << "answered before the queue was reset";
    sim::Mend("DeleteAllEvents");
    for (const Event& answer : answered) EXPECT_TRUE(answer.Wait(kPatienceMs));
    ASSERT_NO_FATAL_FAILURE(AwaitMessageLoop());
}

TEST_F(WholeService, RecoversFromAKillDuringAnImportALogAndASynchronisation) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_NO_FATAL_FAILURE(StartLog());
    sim::Hold("ZmglinkReply");
    sim::Connect(UserProfile("Cafe"));
    ASSERT_TRUE(AwaitJournal("held ZmglinkReply"));
    sim::Hold("WifiImportItProfiles");
    const Names replacement = {"Lab", "Annex", "Campus", "Depot"};
    Drop("cut.sso", GoodPackage("cut.sso", replacement));
    ASSERT_TRUE(AwaitJournal("held WifiImportItProfiles"));
    ASSERT_NO_FATAL_FAILURE(Kill());
    sim::Mend("ZmglinkReply");
    sim::Mend("WifiImportItProfiles");
    // Wine would go on sending COM clients to the dead process.
    RunProgram("net stop RpcSs");
    const std::string logged = ReadFileText(m_working);
    ASSERT_TRUE(Contains(logged, "<TR bgcolor"));

    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(AwaitEmptyFolder());
    EXPECT_EQ(Verdicts(), Names{Applied("cut.sso")});
    EXPECT_TRUE(AreGuarded(replacement));
    sim::Connect(UserProfile("Cafe"));
    EXPECT_TRUE(Eventually([] { return StoredNames(eUserProfiles) == "Cafe "; }));
    EXPECT_EQ(sim::FirmwareListing(), "user Cafe\n");

    ExpectWorkingAndStop();
    EXPECT_TRUE(ContainsInOrder(m_log, {logged, "Adapter Information", "<TR bgcolor"}));
}

TEST_F(WholeService, TheFirmwareKeepsItsProfilesWhileTheirStoreIsReplaced) {
    const auto linkUp = [] { sim::RaiseDriverEvent(LINK_UP); };
    const auto holdImport = [](const Names& preLogon, size_t times) {
        sim::Hold("WifiImportItProfiles");
        Drop("new.sso", GoodPackage("new.sso", preLogon));
        ASSERT_TRUE(AwaitJournal("held WifiImportItProfiles", times));
    };
    const char listsRead[] = "DHCP is Enabled";
    ASSERT_NO_FATAL_FAILURE(StartAll());
    for (const std::string& name : kPreLogon) {
        Until(kPassEnded, [&] { sim::Connect(sim::MakeProfileOfType(name, sim::kPreLogonType)); });
    }

    holdImport({"Campus", "Lab"}, 1);
    Until(listsRead, [&] {
        Until("DB_LoadProfiles - Entry", linkUp);
        sim::Mend("WifiImportItProfiles");
    });
    EXPECT_EQ(sim::FirmwareListing(), "admin Campus\nadmin Lab\n");
    ASSERT_TRUE(AwaitEmptyFolder());

    // After a kill the store is away until the import thread has begun, which here it never does.
    holdImport({"Campus", "Lab"}, 2);
    ASSERT_NO_FATAL_FAILURE(Kill());
    SetMachineValue("Software\\Quelt\\Dadavavu\\GUIConfiguration", "FeatureSet1", 1 << 5);
    ASSERT_NO_FATAL_FAILURE(StartAll());
    Until(listsRead, linkUp);
    EXPECT_EQ(sim::FirmwareListing(), "admin Campus\nadmin Lab\n");
}

TEST_F(WholeService, RunsWithoutZlib) {
    RemoveLibrary(sim::kBinFolder, "zlib1.dll");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ExpectWorkingAndStop({ePackages});
}

TEST_F(WholeService, RunsWithoutNativeWifi) {
    RemoveLibrary("C:\\windows\\system32\\", "wlanapi.dll");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    EXPECT_TRUE(Contains(TraceLog(), "NULL function m_pfWlanRegisterNotification"));
    Signal("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION");
    EXPECT_TRUE(AwaitJournal("WifiBackupProfiles"));
    ExpectWorkingAndStop({eGuard});
    EXPECT_FALSE(Contains(JournalLog(), "WlanOpenHandle"));
}

TEST_F(WholeService, RunsWithoutAnAdapter) {
    sim::WirelessAdapters().Erase();
    sim::NetworkAdapter().Erase();
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ExpectLogRefused();
    sim::RaiseNdisEvent(sim::kMediaConnect, sim::NetworkAdapter(sim::kVirtualInterface));
    Until(kPassEnded, [] { sim::RaiseDriverEvent(LINK_UP); });
    ExpectWorkingAndStop({ePackages, eGuard, eSwitching, eSynchronisation, eStatistics});
}

TEST_F(WholeService, RunsWithoutAUser) {
    sim::Sessions().Unset("User");
    ASSERT_NO_FATAL_FAILURE(StartAll());
    for (const char* launch : {"Global\\KOVRA_RF_TOGGLE_EVENT", "Global\\QUELT_CONN_APP_LAUNCH"}) Signal(launch);
    sim::Connect(UserProfile("Cafe"));
    ExpectWorkingAndStop();
    EXPECT_EQ(sim::FirmwareListing(), "admin Last\n");
}

TEST_F(WholeService, RunsWithoutTemplates) {
    const std::string bin = sim::kBinFolder;
    for (const FolderEntry& file : FindFiles(bin + "*.htm")) ASSERT_TRUE(DeleteFileA((bin + file.name).c_str()));
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ExpectLogRefused();
    ExpectWorkingAndStop({eStatistics});
}

TEST_F(WholeService, RunsWithoutRegistryKeys) {
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kSuiteKey);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, sim::WirelessAdapter().Text("RegistryPath").value());
    ASSERT_NO_FATAL_FAILURE(StartAll());
    Signal(kAdvLoggingStartEvent);
    ExpectWorkingAndStop({eStatistics});
}

TEST_F(WholeService, RunsWithoutTheEventsOfTheEventQueue) {
    // A mutex of an event's name keeps the event from being made.
    std::vector<Handle> squatters;
    for (const char* name :
         {"Global\\QUELT_EVT_SNAPSHOT_START_EVENT", "Global\\QUELT_EVT_SNAPSHOT_END_EVENT",
          "Global\\QUELT_EVTRACE_ALERT_EVENT", "Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT",
          "Global\\QUELT_EVTRACE_RESET_QUEUE_END_EVENT", "Global\\QUELT_EVTRACE_QUEUE_EMPTY_EVENT"}) {
        squatters.push_back(NamedMutex(name));
        ASSERT_TRUE(squatters.back()) << name;
    }
    ASSERT_NO_FATAL_FAILURE(StartAll());
    EXPECT_TRUE(Contains(TraceLog(), "Tarnex - CreateEvents() - return 0"));
    ExpectWorkingAndStop({eEventQueue});
    EXPECT_FALSE(Contains(TraceLog(), "timed out"));
    // Their workers ended at once, instead of serving requests that nobody made.
    EXPECT_EQ(ReadMachineText("Software\\Quelt\\Dadavavu\\EvTrace\\Eng", "SnapShotFile"), "XXXXX");
    EXPECT_FALSE(Contains(TraceLog(), "Service queue reset done."));
    EXPECT_FALSE(Contains(TraceLog(), "Failed to rest service queue."));
}

TEST_F(WholeService, DoesNotGrowOverAThousandSnapshots) {
    // Otherwise the search for a cable goes on, and its trace lines fill the queue.
    sim::SetSetting(eAdapterSwitching, DWORD{0});
    ASSERT_NO_FATAL_FAILURE(StartAll());
    ASSERT_TRUE(AwaitTrace("Waiting for Start/Stop events"));
    const size_t files = FilesIn(sim::kBinFolder).size();
    ExpectNoGrowth(m_service.Get(), [] { EXPECT_TRUE(Contains(Snapshot(), "CreateEvents()")); });
    EXPECT_EQ(FilesIn(sim::kBinFolder).size(), files + 1);
}

}  // namespace
}  // namespace tarnex::test
