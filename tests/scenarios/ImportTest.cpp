#include "tests/support/Import.h"

#include "platform/Path.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/QosProfiles.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

using sim::Package;
using sim::PackageValues;

constexpr char kSettingsMessageHandled[] = "WM_APP_SETTINGS_CHANGE_MSG";

const Package kSettingsOnly{.settings = PackageValues{{"UserXpEnable", 1}, {"ProfileConnectivity", 5}}};

class Import : public Scenario {
protected:
    Import() { CreateDirectoryA(kWatchedFolder.c_str(), nullptr); }

    void StartWatching() {
        const size_t before = Occurrences(TraceLog(), "Continuing to monitor");
        Start();
        ASSERT_TRUE(AwaitTrace("Continuing to monitor", before + 1));
    }

    // The folder that a program was run from, as its path shows: one of its own in the service's working folder.
    static std::string RunFolderOf(const std::string& program) {
        const std::string journal = JournalLog();
        const size_t name = journal.find("\\" + program);
        const size_t drive = journal.rfind(":\\", name) - 1;
        return journal.substr(drive, name + 1 - drive);
    }
};

TEST_F(Import, PackageWithAllFiveItems) {
    StartWatching();
    const size_t messages = Occurrences(TraceLog(), kSettingsMessageHandled);
    Package package = kSettingsOnly;
    (*package.settings)["SupportURL"] = "http://help";
    package.profileStore = PreLogonStore({"Campus"});
    package.adapter = PackageValues{{"PowerMode", 0}};
    package.qosProfiles = sim::QosProfileFile({"Voice"});
    package.aidGroup = AsBytes("group");
    Drop("all.sso", FileOf(package));
    ASSERT_TRUE(AwaitEmptyFolder());

    EXPECT_EQ(LoggedTexts(),
              (Names{ItemApplied("IT settings"), ItemApplied("IT profiles"), ItemApplied("IT VoIP profiles"),
                     ItemApplied("IT adapter settings"), ItemApplied("IT AID group"), Applied("all.sso")}));
    EXPECT_EQ(sim::Settings().Text("465"), "http://help");
    EXPECT_EQ(sim::NumberSetting(414), 0u);
    EXPECT_EQ(sim::NumberSetting(209), 0u);
    EXPECT_EQ(PreLogonNames(), Names{"Campus"});
    EXPECT_TRUE(Eventually([] { return sim::FindNativeProfile("Campus").has_value(); }));
    EXPECT_EQ(sim::WirelessAdapter().Child("Settings").Number("PowerMode"), 7u);
    EXPECT_EQ(sim::InstalledQosProfiles(), Names{"Voice"});
    EXPECT_EQ(ReadFileText(AidGroupPath()), "group");
    EXPECT_TRUE(AwaitTrace(kSettingsMessageHandled, messages + 2));
    EXPECT_TRUE(Contains(TraceLog(), "Starting an auto-import process."));
}

TEST_F(Import, SettingsOnNt52) {
    StartWatching();
    Drop("a.sso", FileOf(kSettingsOnly));
    ASSERT_TRUE(AwaitEmptyFolder());
    EXPECT_EQ(sim::NumberSetting(414), 1u);
    EXPECT_EQ(sim::NumberSetting(209), 5u);
    EXPECT_TRUE(AwaitJournal("Pivex.exe\" /CMD:32 3e7 0"));
}

TEST_F(Import, PackagesOfOlderReleases) {
    StartWatching();
    Drop("legacy.sso", FileOf(sim::LegacyPackage{"Prelogon=1\n", PreLogonStore({"Legacy"})}));
    ASSERT_TRUE(AwaitEmptyFolder());
    EXPECT_EQ(sim::NumberSetting(416), 1u);
    EXPECT_EQ(PreLogonNames(), Names{"Legacy"});

    Drop("old.sso", FileOf(Package{.version = "Kovra 10.0", .profileStore = PreLogonStore({"Old"}, 100)}));
    ASSERT_TRUE(AwaitEmptyFolder());
    EXPECT_EQ(PreLogonNames(), Names{"Old"});
    EXPECT_EQ(LoggedTexts(), (Names{ItemApplied("IT settings"), ItemApplied("IT profiles"), Applied("legacy.sso"),
                                    ItemApplied("IT profiles"), Applied("old.sso")}));
}

TEST_F(Import, ProfileExecutablesAndAnUnknownFile) {
    StartWatching();
    Drop("home.p50", ProfileFile("Home"));
    Drop("marked.exe", MarkedProgram());
    Drop("plain.exe", UnmarkedProgram());
    Drop("readme.txt", "");
    ASSERT_TRUE(AwaitEmptyFolder());
    Stop();

    EXPECT_EQ(LoggedTexts(), (Names{"Successfully auto-imported profile home.p50.",
                                    kWatchedFolder + "readme.txt has an invalid file extension."}));
    EXPECT_TRUE(Contains(JournalLog(), "WifiImportProfile Home as user"));
    ASSERT_EQ(Occurrences(JournalLog(), "marked.exe"), 1u);
    EXPECT_EQ(Occurrences(JournalLog(), "plain.exe"), 0u);
    const std::string runFolder = RunFolderOf("marked.exe");
    EXPECT_FALSE(PathExists(runFolder));
    EXPECT_EQ(FilesIn(FolderOf(runFolder.substr(0, runFolder.size() - 1))), Names{kPendingStoreName});
}

TEST_F(Import, FileWaitsUntilTheServiceRunsWithImportEnabled) {
    const auto setFeatures = [](DWORD mask) {
        SetMachineValue("SOFTWARE\\QUELT\\Dadavavu\\GUIConfiguration", "FeatureSet1", mask);
    };
    Simctl("package \"" + kWatchedFolder + "sample.sso\" Lab");
    setFeatures(1 << 5);
    Start();
    Stop();
    EXPECT_TRUE(Contains(TraceLog(), "Profile Autoimport Disabled"));
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{"sample.sso"});

    setFeatures(0);
    StartWatching();
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    EXPECT_EQ(LoggedTexts(), (Names{ItemApplied("IT settings"), ItemApplied("IT profiles"), Applied("sample.sso")}));
    EXPECT_EQ(PreLogonNames(), Names{"Lab"});
}

TEST_F(Import, EveryPreLogonProfileOfAPackageReachesTheNativeListInOrder) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    Drop("waiting.sso", FileOf(Package{.profileStore = PreLogonStore({"A", "B", "C"})}));
    sim::Hold("WifiImportItProfiles");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(AwaitJournal("held WifiImportItProfiles"));
    const size_t guardRuns = Occurrences(TraceLog(), ">CheckAndCorrectProfileUpdates");
    sim::SetNativeProfile({"Policy", sim::kGroupPolicyProfile});
    Simctl("native move Policy 0");
    EXPECT_EQ(Occurrences(TraceLog(), ">CheckAndCorrectProfileUpdates"), guardRuns)
        << "the guard ran during the import";

    sim::Mend("WifiImportItProfiles");
    EXPECT_TRUE(NativeListBecomes({"Policy", "A", "B", "C"}));
    Drop("next.sso", FileOf(Package{.profileStore = PreLogonStore({"D", "C", "E", "A"})}));
    EXPECT_TRUE(NativeListBecomes({"Policy", "D", "C", "E", "A"}));
    EXPECT_EQ(PreLogonNames(), (Names{"D", "C", "E", "A"}));
}

TEST_F(Import, KillInTheMiddleOfAProfileImportLosesNothing) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    StartWatching();
    sim::Hold("WifiImportItProfiles");
    Drop("a.sso", FileOf(Package{.profileStore = PreLogonStore({"New"})}));
    ASSERT_TRUE(AwaitJournal("held WifiImportItProfiles"));
    Kill();
    sim::Mend("WifiImportItProfiles");

    // The package is tried again, and the old store has survived even if that fails.
    sim::Fail("WifiImportItProfiles", 5);
    StartWatching();
    EXPECT_EQ(LoggedTexts(), (Names{"Failed to import IT profile.", ItemFailed("IT profiles"),
                                    "Failed to auto-import IT Administrator Preferences a.sso."}));
    EXPECT_EQ(PreLogonNames(), Names{"Old"});
}

TEST_F(Import, StopDoesNotWaitForAProgramAndTheNextStartGoesOn) {
    StartWatching();
    sim::Hold("Pivex");
    Drop("setup.exe", MarkedProgram());
    ASSERT_TRUE(AwaitJournal("held Pivex"));
    const std::string runFolder = RunFolderOf("setup.exe");
    EXPECT_TRUE(LetsInOnlySystemAndAdministrators(runFolder));
    Drop("later.sso", FileOf(kSettingsOnly));
    Stop();
    EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{"later.sso"});

    sim::Mend("Pivex");
    ASSERT_TRUE(Eventually(
        [] { return std::ranges::count(ListProcesses(), std::string("setup.exe"), &RunningProcess::fileName) == 0; }));
    StartWatching();
    EXPECT_EQ(LoggedTexts(), (Names{ItemApplied("IT settings"), Applied("later.sso")}));
    EXPECT_EQ(Occurrences(JournalLog(), "setup.exe"), 1u);
    EXPECT_FALSE(PathExists(runFolder));
}

// A kill of the service at one step of running a dropped program: the call that is held at the kill, what has become
// of the program by then, and a call that the service is refused meanwhile. Where the system makes no process inside a
// job, it is made and then put into it; where no job can be had, it runs without.
enum class Phase { NotRecorded, NotStarted, MadeButNotRun, Running, Ended };

struct KillPoint {
    Phase phase;
    const char* step;
    const char* held;
    const char* refused = nullptr;
};

constexpr KillPoint kKillPoints[] = {
    {Phase::NotRecorded, "while the record is written", "MoveFileEx"},
    {Phase::NotStarted, "recorded, before its folder is made", "CreatePrivateFolder"},
    {Phase::NotStarted, "folder made, before its job", "NtCreateJobObject"},
    {Phase::NotStarted, "job made, before it is copied", "SetInformationJobObject"},
    {Phase::NotStarted, "copied, before it is started", "CreateProcess"},
    {Phase::MadeButNotRun, "made in its job, before the dropped file is deleted", "DeleteFile"},
    {Phase::MadeButNotRun, "dropped file deleted, before it is let run", "ResumeThread"},
    {Phase::MadeButNotRun, "made outside its job, before it joins", "AssignProcessToJobObject",
     "UpdateProcThreadAttribute"},
    {Phase::MadeButNotRun, "made without a job, dropped file deleted, before it is let run", "ResumeThread",
     "SetInformationJobObject"},
    {Phase::Running, "running", "Pivex"},
    {Phase::Ended, "ended, before its folder is removed", "Pivex"},
    {Phase::Ended, "folder removed, before its job's name goes", "NtMakeTemporaryObject"},
};

// Each row is killed in turn on the same machine, which each leaves as it found it.
class DroppedProgramKill : public Import {
protected:
    static std::string WorkingFolder() {
        char profile[MAX_PATH] = {};
        GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH);
        return std::string(profile) + "\\Temp\\Tarnex\\";
    }

    static Names RunFolders() {
        Names folders;
        for (const FolderEntry& entry : FindFiles(WorkingFolder() + "*")) {
            if (entry.IsFolder() && entry.name != "." && entry.name != "..") folders.push_back(entry.name);
        }
        return folders;
    }

    static size_t Runs() { return Occurrences(JournalLog(), "Pivex runs with TEMP="); }

    static bool SetupRuns() {
        return std::ranges::count(ListProcesses(), std::string("setup.exe"), &RunningProcess::fileName) > 0;
    }

    // The names of the jobs that the service has made, as the journal tells them.
    static Names JobNames() {
        Names names;
        const std::string journal = JournalLog(), made = "NtCreateJobObject \\BaseNamedObjects\\";
        for (size_t at = journal.find(made); at != journal.npos; at = journal.find(made, at + 1)) {
            const size_t name = at + made.size();
            names.push_back("Global\\" + journal.substr(name, journal.find_first_of(" \n", name) - name));
        }
        return names;
    }

    // The program runs once, and after a later stop and start nothing of it is kept: no folder, no record, no job.
    void KillAt(const KillPoint& row) {
        SCOPED_TRACE(row.step);
        const size_t runs = Runs();
        if (row.refused) sim::Fail(row.refused, ERROR_NOT_SUPPORTED);
        ASSERT_NO_FATAL_FAILURE(StartWatching());
        const size_t held = Occurrences(JournalLog(), std::string("held ") + row.held);
        sim::Hold(row.held);
        Drop("setup.exe", MarkedProgram());
        ASSERT_TRUE(AwaitJournal(std::string("held ") + row.held, held + 1));
        // The kill falls where the row says: the program is made only from the step that makes it.
        if (row.phase <= Phase::MadeButNotRun) {
            EXPECT_EQ(SetupRuns(), row.phase == Phase::MadeButNotRun);
        }
        ASSERT_NO_FATAL_FAILURE(Kill());
        EXPECT_EQ(Runs(), runs + (row.phase >= Phase::Running ? 1 : 0));
        if (row.phase != Phase::Running) sim::Mend(row.held);
        // A program that was let run goes on without the service.
        if (row.phase == Phase::Ended) {
            EXPECT_TRUE(Eventually([] { return !SetupRuns(); }));
        }

        ASSERT_NO_FATAL_FAILURE(StartWatching());
        sim::Mend(row.held);
        EXPECT_TRUE(AwaitEmptyFolder());
        EXPECT_TRUE(Eventually([&] { return Runs() == runs + 1 && !SetupRuns(); }));
        ASSERT_NO_FATAL_FAILURE(Stop());
        ASSERT_NO_FATAL_FAILURE(StartWatching());
        ASSERT_NO_FATAL_FAILURE(Stop());
        if (row.refused) sim::Mend(row.refused);

        EXPECT_EQ(Runs(), runs + 1);
        EXPECT_EQ(RunFolders(), Names{});
        EXPECT_EQ(FilesIn(WorkingFolder()), Names{});
        for (const std::string& job : JobNames()) EXPECT_FALSE(Job::Open(job)) << job;
    }

    void KillAtEach(std::initializer_list<Phase> phases) {
        for (const KillPoint& row : kKillPoints) {
            if (std::ranges::count(phases, row.phase) > 0) {
                ASSERT_NO_FATAL_FAILURE(KillAt(row));
            }
        }
    }
};

TEST_F(DroppedProgramKill, BeforeItIsStartedItRunsOnceAtTheNextStart) {
    KillAtEach({Phase::NotRecorded, Phase::NotStarted});
}

TEST_F(DroppedProgramKill, MadeButNotRunItRunsOnce) { KillAtEach({Phase::MadeButNotRun}); }

TEST_F(DroppedProgramKill, OnceItRanNothingOfItIsKept) { KillAtEach({Phase::Running, Phase::Ended}); }

}  // namespace
}  // namespace tarnex::test
