#include "package/DroppedFile.h"

#include <aclapi.h>
#include <sddl.h>

#include "package/ImportExecutable.h"
#include "platform/Library.h"
#include "platform/Process.h"
#include "platform/Security.h"
#include "platform/Sync.h"
#include "sim/state/Sessions.h"
#include "tests/package/Heap.h"
#include "tests/package/ImportFixture.h"
#include "tests/package/PackageFiles.h"

namespace tarnex::test {
namespace {

constexpr char kAutoImportKey[] = "Software\\Quelt\\Dadavavu\\AutoImport";

const sim::Package kPackage{.settings = sim::PackageValues{{"Prelogon", 7}}};

// A file that a copy has begun to write.
File BeginCopy(const std::string& name, std::string_view content) {
    File file = File::Create(kWatchedFolder + name);
    file.Write(content.substr(0, content.size() / 2));
    return file;
}

// A file whose name the file calls cannot render exactly, made elsewhere and moved in whole.
void DropByWideName(const std::wstring& name, std::string_view content) {
    const std::string made = ScratchFolder() + "made";
    WriteFileText(made, content);
    ASSERT_TRUE(MoveFileW(ToWide(made).c_str(), (L"\\\\?\\" + ToWide(kWatchedFolder) + name).c_str()));
}

// As the file system tells it.
std::string ShortNameOf(const std::wstring& name) {
    wchar_t shortPath[MAX_PATH] = {};
    EXPECT_NE(GetShortPathNameW((L"\\\\?\\" + ToWide(kWatchedFolder) + name).c_str(), shortPath, MAX_PATH), 0u);
    return FileNameOf(ToAnsi(shortPath));
}

// A file of each kind that is imported, and what its import leaves in the journal.
std::vector<std::tuple<const char*, std::string, const char*>> EachImportedKind() {
    return {{"a.sso", FileOf(kPackage), "SetSetting 416 int 7"},
            {"a.p50", ProfileFile("Home"), "WifiImportProfile Home"},
            {"a.exe", MarkedProgram(), "Pivex:"}};
}

using DroppedFile = ImportFixture;

TEST_F(DroppedFile, LogLineHasDateTimeAndAccount) {
    EXPECT_TRUE(WriteAutoImportLog("100% done", nullptr));
    EXPECT_EQ(ReadFileText(kWatchedFolder + "AutoImportLog.txt"),
              "03/14/24 09:26:53 (" + CurrentUserName().value() + "): 100% done\r\n");
}

TEST_F(DroppedFile, ProfileIsImportedAsTheUserOrElseAsTheService) {
    EXPECT_EQ(Import(Drop("a.PROFILE", ProfileFile("Home"))), Names{"Successfully auto-imported profile a.PROFILE."});
    EXPECT_FALSE(sim::Impersonating());
    sim::Sessions().Unset("User");
    EXPECT_EQ(Import(Drop("b.p10", ProfileFile("Cafe"))), Names{"Successfully auto-imported profile b.p10."});

    EXPECT_TRUE(ContainsInOrder(JournalLog(), {"Home as user", "Cafe as service"}));
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"Successfully impersonated", "Failed to impersonate logon user 1008."}));
}

TEST_F(DroppedFile, RefusedProfileIsLoggedWithItsReasonAndDeleted) {
    const std::tuple<const char*, DWORD, const char*> cases[] = {
        {"WifiImportProfile", 0x800432A7, "Failed to auto-import a.p50. Auto-import not set in profile."},
        {"WifiImportProfile", 0x80043298, "Failed to auto-import a.p50. Profile may be corrupt."},
        {"WifiImportProfile", 0x800432C9, "Failed to auto-import a.p50. Profile EAP type not supported."},
        {"WifiImportProfile", 0x800432CA,
         "a.p50 profile with machine certificate is available only for a user with administrator privileges."},
        {"WifiImportProfile", 5, "Failed to auto-import a.p50."},
        {"WifiOpenProfileStore", 5, "Failed to auto-import a.p50."},
    };
    for (const auto& [operation, status, text] : cases) {
        sim::Fail(operation, status, 1);
        EXPECT_EQ(Import(Drop("a.p50", ProfileFile("Home"))), Names{text});
        EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    }
}

TEST_F(DroppedFile, OnlyTheExportImportSettingBlocksProfiles) {
    sim::SetSetting(209, 2);
    EXPECT_EQ(Import(Drop("a.p50", ProfileFile("Home"))), Names{"Successfully auto-imported profile a.p50."});
    sim::SetSetting(436, 1);
    EXPECT_EQ(Import(Drop("a.p50", ProfileFile("Cafe"))), Names{"Failed to auto-import a.p50. Import is disabled."});
    EXPECT_EQ(sim::StoredProfileNames(PROFILE_TYPE_USERPROFILE), Names{"Home"});
}

TEST_F(DroppedFile, ReadOnlyFileIsDeletedAsWell) {
    const std::pair<const char*, std::string> cases[] = {
        {"a.sso", FileOf(kPackage)}, {"a.p50", ProfileFile("Home")}, {"a.txt", ""}};
    for (const auto& [name, content] : cases) {
        const std::string path = Drop(name, content);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        Import(path);
        EXPECT_EQ(FilesIn(kWatchedFolder), Names{}) << name;
    }
}

TEST_F(DroppedFile, FileThatIsStillBeingCopiedIsTakenOnceItIsWhole) {
    for (const auto& [name, content, effect] : EachImportedKind()) {
        File copy = BeginCopy(name, content);
        int pauses = 0;
        m_clock.onPause = [&](DWORD) {
            if (++pauses == 3) File(std::move(copy)).Write(content.substr(content.size() / 2));
        };
        Import(kWatchedFolder + name);
        EXPECT_TRUE(Contains(JournalLog(), effect));
        EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    }
}

TEST_F(DroppedFile, RetriesLastForTheCopyTime) {
    const auto attemptsWith = [](DWORD firstError, const std::string& file = "a.sso") {
        int attempts = 0;
        RetryWhileBusy(file, "still busy",
                       [&]() -> DWORD { return attempts++ == 0 ? firstError : ERROR_ACCESS_DENIED; });
        return attempts;
    };
    EXPECT_EQ(attemptsWith(ERROR_SHARING_VIOLATION), 601);
    EXPECT_EQ(m_clock.Elapsed(), 1200000u);
    EXPECT_EQ(Occurrences(TraceLog(), "still busy"), 40u);
    EXPECT_EQ(ReadMachineDword(kAutoImportKey, "MaxFileCopyTime"), 1200000u);
    // The file that outlasted it is tried once, until it is found not busy.
    EXPECT_EQ(attemptsWith(ERROR_SHARING_VIOLATION), 1);
    EXPECT_EQ(attemptsWith(ERROR_FILE_NOT_FOUND), 1);

    SetMachineValue(kAutoImportKey, "MaxFileCopyTime", 5000);
    EXPECT_EQ(attemptsWith(ERROR_LOCK_VIOLATION), 4);
    SetMachineValue(kAutoImportKey, "MaxFileCopyTime", 0);
    EXPECT_EQ(attemptsWith(ERROR_LOCK_VIOLATION, "b.sso"), 601);
}

TEST_F(DroppedFile, FileThatOutlastedTheCopyTimeDoesNotHoldUpTheNextPasses) {
    SetMachineValue(kAutoImportKey, "MaxFileCopyTime", 10000);
    for (const auto& [name, content, effect] : EachImportedKind()) {
        File copy = BeginCopy(name, content);
        Import(kWatchedFolder + name);
        const auto kept = m_clock.Elapsed();
        EXPECT_GE(kept, 10000u);
        Import(kWatchedFolder + name);
        // One attempt, and for an executable the pause before its deletion.
        EXPECT_LE(m_clock.Elapsed() - kept, 1000u) << name;

        File(std::move(copy)).Write(content.substr(content.size() / 2));
        Import(kWatchedFolder + name);
        EXPECT_TRUE(Contains(JournalLog(), effect)) << name;
        EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    }
}

TEST_F(DroppedFile, PackageIsNeverDeletedUnread) {
    SetMachineValue(kAutoImportKey, "MaxFileCopyTime", 2000);
    File copy = BeginCopy("a.sso", FileOf(kPackage));
    m_clock.onPause = [&](DWORD) { copy.Close(); };
    EXPECT_EQ(Import(kWatchedFolder + "a.sso"), Names{kNotApplied});
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{"a.sso"});
}

TEST_F(DroppedFile, PackageThatMeetsNoMemoryStaysForTheNextPass) {
    // The first runs out while it is read, the second while it is unpacked.
    for (const Bytes& group : {RandomBytes(2 << 20), Bytes(2 << 20)}) {
        const std::string path = Drop("a.sso", FileOf(sim::Package{.aidGroup = group}));
        g_allocationLimit = 1 << 20;
        const Names logged = Import(path);
        g_allocationLimit = SIZE_MAX;
        EXPECT_EQ(logged, Names{kNotApplied});
        EXPECT_EQ(Import(path), (Names{ItemApplied("IT AID group"), kApplied}));
    }
}

TEST_F(DroppedFile, StopEndsTheRetriesAndTheFileStays) {
    for (const std::string name : {"a.sso", "a.p50", "a.exe"}) {
        g_serviceStopping.Reset();
        File copy = BeginCopy(name, "content");
        m_clock.onPause = [&](DWORD) {
            copy.Close();
            g_serviceStopping.Set();
        };
        EXPECT_EQ(Import(kWatchedFolder + name), Names{});
    }
    EXPECT_EQ(FilesIn(kWatchedFolder), (Names{"a.exe", "a.p50", "a.sso"}));
    EXPECT_EQ(m_clock.Elapsed(), 3 * 2000u);
}

TEST_F(DroppedFile, StopBetweenTwoFilesDeletesOnlyTheAppliedOne) {
    Drop("a.sso", FileOf(kPackage));
    Drop("b.sso", FileOf(kPackage));
    m_clock.onPause = [](DWORD) { g_serviceStopping.Set(); };
    CItImport import(g_uImportSettingsChangedMsg);
    ScanImportFolder(import, g_strWatchDir, nullptr);
    EXPECT_EQ(FilesIn(kWatchedFolder).size(), 1u);
    EXPECT_EQ(Occurrences(JournalLog(), "SetSetting 416"), 1u);
}

TEST_F(DroppedFile, FileStaysWhenTheMutexWasAbandoned) {
    const Handle mutex = NamedMutex("QUELT_AUTOIMPORT_EVENT");
    Thread::Start([&] { return WaitForSingleObject(mutex.Get(), INFINITE); }).Join();
    EXPECT_EQ(Apply(kPackage), Names{});
    EXPECT_EQ(Import(kWatchedFolder + "a.sso"), (Names{ItemApplied("IT settings"), kApplied}));
}

TEST_F(DroppedFile, FileThatNoNameReachesIsRefusedOnceAndDeleted) {
    const std::string name =
        " is deleted unread: its name has characters outside the code page, ends in a dot or a "
        "blank, or is that of a device, and the file has no short name.";
    const std::string length = " is deleted unread: its path is too long, and the file has no short name.";
    const std::wstring tooLong = std::wstring(MAX_PATH - kWatchedFolder.size() - 4, L'l') + L".sso";
    // A device would be opened in place of the file, and kept from being deleted.
    const std::tuple<std::wstring, std::string, std::string> cases[] = {
        {L"\x0416x.p50", ProfileFile("Home"), kWatchedFolder + "?x.p50" + name},
        {L"nul.sso", FileOf(kPackage), kWatchedFolder + "nul.sso" + name},
        {L"Com1 .p50", ProfileFile("Home"), kWatchedFolder + "Com1 .p50" + name},
        {tooLong, FileOf(kPackage), ToAnsi(ToWide(kWatchedFolder) + tooLong) + length},
    };
    for (const auto& [wide, content, logged] : cases) {
        DropByWideName(wide, content);
        FolderEntry entry = FindFiles(kWatchedFolder + "*" + ToAnsi(wide.substr(wide.size() - 3))).at(0);
        // As on a volume that keeps no short names.
        entry.shortName.clear();
        DeleteFileA((kWatchedFolder + kImportLogName).c_str());
        CItImport import(g_uImportSettingsChangedMsg);
        const File log = OpenImportLog();
        ImportEntry(import, g_strWatchDir, entry, &log);
        EXPECT_EQ(LoggedTexts(), Names{logged});
        EXPECT_EQ(FilesIn(kWatchedFolder), Names{}) << logged;
    }
    EXPECT_FALSE(Contains(JournalLog(), "WifiImportProfile"));
    EXPECT_FALSE(Contains(JournalLog(), "SetSetting"));
}

// Windows 10 and later can take UTF-8 for the ANSI code page, which has a form for every character.
using DroppedFileUtf8 = ImportFixture;

TEST_F(DroppedFileUtf8, EveryNameIsTakenAsItStands) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    DropByWideName(L"\x0416\x4E2D.p50", ProfileFile("Home"));
    Drop("a.sso", FileOf(kPackage));
    CItImport import(g_uImportSettingsChangedMsg);
    const File log = OpenImportLog();
    ScanImportFolder(import, g_strWatchDir, &log);

    Names logged = LoggedTexts();
    std::ranges::sort(logged);
    EXPECT_EQ(logged, (Names{ItemApplied("IT settings"), kApplied,
                             "Successfully auto-imported profile \xD0\x96\xE4\xB8\xAD.p50."}));
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
}

using DroppedExecutable = ImportFixture;

// The records of a store as it is written: each path in 260 bytes.
std::string StoreOf(Names paths) {
    std::string store;
    for (std::string& path : paths) store += path.append(260 - path.size(), '\0');
    return store;
}

// The name of the job of a run folder's programs.
std::string JobNameOf(const std::string& folder) {
    return "Global\\TarnexRun-" + FileNameOf(folder.substr(0, folder.size() - 1));
}

// Nothing that another user has left in the temporary folder lies beside the program or in its temporary folder.
TEST_F(DroppedExecutable, RunsOnceFromAFolderOfItsOwnThatOnlyTheServiceMayOpen) {
    for (const char* name : {"version.dll", "Setup.EXE.local", "Setup.EXE.manifest"}) WriteFileText(m_temp + name, "");
    const std::string dropped = Drop("Setup.EXE", MarkedProgram());
    SetFileAttributesA(dropped.c_str(), FILE_ATTRIBUTE_READONLY);
    sim::Hold("Pivex");
    const Thread import = Thread::Start([&] { return Import(dropped).size(); });
    ASSERT_TRUE(AwaitJournal("held Pivex"));

    ASSERT_EQ(RunFolders().size(), 1u);
    const std::string folder = RunFolders().front();
    const std::string inFolder = folder.substr(0, folder.size() - 1);
    EXPECT_TRUE(Contains(JournalLog(), "Pivex: \"" + folder + "Setup.EXE\""));
    EXPECT_TRUE(Contains(JournalLog(), "TEMP=" + inFolder + " TMP=" + inFolder + "\n"));
    EXPECT_EQ(FilesIn(folder), Names{"Setup.EXE"});
    EXPECT_TRUE(LetsInOnlySystemAndAdministrators(folder));
    const Handle job(OpenJobObjectA(READ_CONTROL, FALSE, JobNameOf(folder).c_str()));
    ASSERT_TRUE(job);
    EXPECT_TRUE(LetsInOnlySystemAndAdministrators(job.Get()));
    sim::Mend("Pivex");
    import.Join();

    EXPECT_EQ(Occurrences(JournalLog(), "Pivex: "), 1u);
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    EXPECT_EQ(RunFolders(), Names{});
    std::string recorded = folder + "Setup.EXE";
    recorded.resize(260);
    EXPECT_EQ(ReadFileText(Working() + kPendingStoreName), recorded);
}

TEST_F(DroppedExecutable, FixedNamesAreNeverWrittenThroughALink) {
    const std::string victim = ScratchFolder() + "victim";
    WriteFileText(victim, "precious");
    ASSERT_TRUE(CreateHardLinkA((Working() + kPendingStoreName).c_str(), victim.c_str(), nullptr));
    Import(Drop("a.exe", MarkedProgram()));
    EXPECT_EQ(Occurrences(JournalLog(), "Pivex: "), 1u);
    EXPECT_EQ(ReadFileText(victim), "precious");
}

TEST_F(DroppedExecutable, WhatCannotBeRunIsDeleted) {
    const std::string unmarked = "failed signature validation file:" + Working();
    const std::pair<std::string, std::string> cases[] = {
        {UnmarkedProgram(), unmarked},
        {MarkedProgram() + "!", unmarked},
        {"COMPLETE", unmarked},
        {"no program QUELT_IT_COMPLETE", "Failed to launch exe of IT install."},
    };
    for (const auto& [content, trace] : cases) {
        const size_t before = TraceLog().size();
        Import(Drop("a.exe", content));
        EXPECT_TRUE(Contains(TraceLog().substr(before), trace));
        EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
        EXPECT_EQ(FilesIn(Working()), Names{kPendingStoreName});
        EXPECT_EQ(RunFolders(), Names{});
    }

    // A program is not run unless it can be found again after a crash.
    DeleteFolderContents(Working());
    CreateDirectoryA((Working() + kPendingStoreName).c_str(), nullptr);
    Import(Drop("a.exe", MarkedProgram()));
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    EXPECT_EQ(FilesIn(Working()), Names{});
    EXPECT_EQ(RunFolders(), Names{Working() + kPendingStoreName + "\\"});
    EXPECT_EQ(Occurrences(JournalLog(), "Pivex:"), 0u);
}

TEST_F(DroppedExecutable, UntilItStartsTheCopyIsUntouchableAndTheDroppedFileStays) {
    const std::string dropped = Drop("a.exe", MarkedProgram());
    sim::Hold("CreateProcess");
    const Thread import = Thread::Start([&] { return Import(dropped).size(); });
    EXPECT_TRUE(AwaitJournal("held CreateProcess"));
    ASSERT_EQ(RunFolders().size(), 1u);
    const std::string copy = RunFolders().front() + "a.exe";

    EXPECT_FALSE(
        File::Open(copy, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
    EXPECT_FALSE(MoveFileA(copy.c_str(), (m_temp + "b.exe").c_str()));
    EXPECT_FALSE(DeleteFileA(copy.c_str()));
    EXPECT_TRUE(PathExists(dropped));
    sim::Mend("CreateProcess");
    import.Join();
    EXPECT_TRUE(Contains(JournalLog(), copy));
}

TEST_F(DroppedExecutable, StopBeforeItStartsLeavesItForTheNextStart) {
    sim::Fail("CreateProcess", ERROR_SHARING_VIOLATION);
    m_clock.onPause = [](DWORD) { g_serviceStopping.Set(); };
    Import(Drop("a.exe", MarkedProgram()));
    EXPECT_TRUE(Contains(TraceLog(), "Attempting to auto-import executable."));
    EXPECT_EQ(ReadFileText(kWatchedFolder + "a.exe").size(), MarkedProgram().size());
    EXPECT_EQ(FilesIn(Working()), Names{kPendingStoreName});
    EXPECT_EQ(RunFolders(), Names{});
}

TEST_F(DroppedExecutable, StaysWhileTheWorkingFolderCannotBeHad) {
    // Whoever made a file of that name first and holds it open without sharing its deletion keeps the name.
    WriteFileText(m_temp + "Tarnex", "theirs");
    File held = File::Open(m_temp + "Tarnex", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_FALSE(WorkingFolder());
    const std::string dropped = Drop("a.exe", MarkedProgram());
    EXPECT_EQ(Import(dropped),
              Names{dropped + " is left for a later pass: the working folder in the temporary folder cannot be had."});
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{"a.exe"});

    held.Close();
    Import(dropped);
    EXPECT_EQ(Occurrences(JournalLog(), "Pivex: "), 1u);
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
}

// An installer may start a program that runs on after it, from the same temporary folder.
TEST_F(DroppedExecutable, ItsFolderStaysWhileAnythingThatItStartedRuns) {
    sim::Node("Pivex").Set("LeavesAChild", 1);
    sim::Hold("PivexChild");
    Import(Drop("setup.exe", MarkedProgram()));
    ASSERT_TRUE(AwaitJournal("held PivexChild"));
    ASSERT_EQ(RunFolders().size(), 1u);
    const std::string folder = RunFolders().front();
    EXPECT_EQ(FilesIn(folder), Names{"child.tmp"});
    // Its job's name outlasts every handle of the service, and so a restart of the service.
    const std::string job = "\\BaseNamedObjects\\TarnexRun-" + FileNameOf(folder.substr(0, folder.size() - 1));
    EXPECT_EQ(Occurrences(JournalLog(), "NtCreateJobObject " + job + " permanent 0x0\n"), 1u);

    // Neither a later start nor the next program removes it meanwhile.
    ClearPendingExecutables();
    sim::Node("Pivex").Unset("LeavesAChild");
    Import(Drop("next.exe", MarkedProgram()));
    EXPECT_EQ(RunFolders(), Names{folder});
    EXPECT_EQ(Occurrences(JournalLog(), "NtMakeTemporaryObject " + job), 0u);
    // The next program's name went with its folder.
    EXPECT_EQ(Occurrences(JournalLog(), " permanent 0x0\n"), 2u);
    EXPECT_EQ(Occurrences(JournalLog(), "NtMakeTemporaryObject \\BaseNamedObjects\\TarnexRun-"), 1u);
    sim::Mend("PivexChild");
    EXPECT_TRUE(Eventually([&] {
        ClearPendingExecutables();
        return RunFolders().empty();
    }));
    EXPECT_EQ(Occurrences(JournalLog(), "NtMakeTemporaryObject " + job + " 0x0\n"), 1u);
}

// An installer may start a program outside its job, as one does that keeps a job of its own.
TEST_F(DroppedExecutable, WhatItStartsMayLeaveItsJob) {
    sim::Node("Pivex").Set("LeavesAChild", 1);
    sim::Node("Pivex").Set("BreaksAway", 1);
    sim::Hold("PivexChild");
    sim::Hold("Pivex");
    const Thread import = Thread::Start([&] { return Import(Drop("setup.exe", MarkedProgram())).size(); });
    ASSERT_TRUE(AwaitJournal("held PivexChild"));
    sim::Mend("Pivex");
    // It is not waited for, and its folder goes once nothing runs in the job.
    ASSERT_TRUE(import.Join(kPatienceMs));
    EXPECT_EQ(Occurrences(JournalLog(), "Pivex: "), 2u);
    EXPECT_EQ(RunFolders(), Names{});
    EXPECT_EQ(Occurrences(JournalLog(), "NtMakeTemporaryObject \\BaseNamedObjects\\TarnexRun-"), 1u);
    sim::Mend("PivexChild");
    sim::Node("Pivex").Unset("BreaksAway");
    sim::Node("Pivex").Unset("LeavesAChild");
}

// A read-only file is removed with the folder. One that another process holds keeps the folder, its record and its
// job's name, until a later start finds it free.
TEST_F(DroppedExecutable, AFolderThatCannotBeRemovedKeepsItsRecordAndItsJob) {
    sim::Hold("Pivex");
    const Thread import = Thread::Start([&] { return Import(Drop("setup.exe", MarkedProgram())).size(); });
    ASSERT_TRUE(AwaitJournal("held Pivex"));
    const std::string folder = RunFolders().at(0);
    WriteFileText(folder + "read-only", "");
    ASSERT_TRUE(SetFileAttributesA((folder + "read-only").c_str(), FILE_ATTRIBUTE_READONLY));
    WriteFileText(folder + "held", "");
    File held = File::Open(folder + "held", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    sim::Mend("Pivex");
    import.Join();

    EXPECT_EQ(FilesIn(folder), Names{"held"});
    EXPECT_EQ(Occurrences(JournalLog(), "NtMakeTemporaryObject"), 0u);
    ClearPendingExecutables();
    EXPECT_EQ(RunFolders(), Names{folder});
    EXPECT_EQ(Occurrences(JournalLog(), "NtMakeTemporaryObject"), 0u);
    EXPECT_TRUE(Job::Open(JobNameOf(folder)));

    held.Close();
    ClearPendingExecutables();
    EXPECT_EQ(RunFolders(), Names{});
    EXPECT_EQ(Occurrences(JournalLog(),
                          "NtMakeTemporaryObject \\BaseNamedObjects\\" + JobNameOf(folder).substr(7) + " 0x0\n"),
              1u);
    EXPECT_EQ(FilesIn(Working()), Names{});
}

// What a program has made and not yet let run is its own: neither the next program of the same name nor a later start
// ends it or lets it run.
TEST_F(DroppedExecutable, WhatItMadeAndHasNotLetRunIsLeftToIt) {
    sim::Node("Pivex").Set("LeavesAChild", 1);
    sim::Node("Pivex").Set("ChildWaits", 1);
    Import(Drop("setup.exe", MarkedProgram()));
    sim::Node("Pivex").Unset("ChildWaits");
    sim::Node("Pivex").Unset("LeavesAChild");
    const Names folders = RunFolders();
    ASSERT_EQ(folders.size(), 1u);
    const auto children = [] {
        return std::ranges::count(ListProcesses(), std::string("Pivex.exe"), &RunningProcess::fileName);
    };
    ASSERT_EQ(children(), 1);

    Import(Drop("setup.exe", MarkedProgram()));
    ClearPendingExecutables();
    EXPECT_EQ(children(), 1);
    EXPECT_EQ(Occurrences(JournalLog(), "Pivex: "), 2u);
    EXPECT_EQ(RunFolders(), folders);

    for (const RunningProcess& child : ListProcesses()) {
        if (child.fileName == "Pivex.exe") Process::Open(child.id, PROCESS_TERMINATE).Terminate(0);
    }
    EXPECT_TRUE(Eventually([&] {
        ClearPendingExecutables();
        return RunFolders().empty();
    }));
}

// A job's name that could not be let go when a start removed its folder is let go by a later start.
TEST_F(DroppedExecutable, AJobNameThatCouldNotGoGoesLater) {
    sim::Node("Pivex").Set("LeavesAChild", 1);
    sim::Hold("PivexChild");
    Import(Drop("setup.exe", MarkedProgram()));
    ASSERT_TRUE(AwaitJournal("held PivexChild"));
    sim::Node("Pivex").Unset("LeavesAChild");
    const std::string folder = RunFolders().at(0);
    sim::Fail("NtMakeTemporaryObject", 0xC0000022, 1);
    sim::Mend("PivexChild");
    EXPECT_TRUE(Eventually([&] {
        ClearPendingExecutables();
        return RunFolders().empty();
    }));
    ClearPendingExecutables();
    EXPECT_EQ(Occurrences(JournalLog(),
                          "NtMakeTemporaryObject \\BaseNamedObjects\\" + JobNameOf(folder).substr(7) + " 0x0\n"),
              1u);
    EXPECT_EQ(FilesIn(Working()), Names{});
}

// The store is written whole beside itself and then takes the place of the old one, which therefore keeps its
// records until then.
TEST_F(DroppedExecutable, PendingStoreIsNeverWithoutItsRecords) {
    sim::Node("Pivex").Set("LeavesAChild", 1);
    sim::Hold("PivexChild");
    Import(Drop("first.exe", MarkedProgram()));
    ASSERT_TRUE(AwaitJournal("held PivexChild"));
    sim::Node("Pivex").Unset("LeavesAChild");
    const std::string kept = RunFolders().at(0) + "first.exe";
    ASSERT_EQ(ReadFileText(Working() + kPendingStoreName), StoreOf({kept}));

    sim::Hold("MoveFileEx");
    const Thread import = Thread::Start([&] { return Import(Drop("second.exe", MarkedProgram())).size(); });
    ASSERT_TRUE(AwaitJournal("held MoveFileEx"));
    EXPECT_EQ(ReadFileText(Working() + kPendingStoreName), StoreOf({kept}));
    sim::Mend("MoveFileEx");
    import.Join();
    const std::string store = ReadFileText(Working() + kPendingStoreName);
    EXPECT_EQ(store.size(), 2 * 260u);
    EXPECT_EQ(store.substr(260), StoreOf({kept}));
    sim::Mend("PivexChild");
}

// Without a temporary folder there is nowhere to run a program from; while another holds the working folder's name,
// it waits.
TEST_F(DroppedExecutable, IsDeletedUnrunWithoutATemporaryFolder) {
    char tmp[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
    ASSERT_TRUE(SetEnvironmentVariableA("TMP", (std::string(MAX_PATH, 'x')).c_str()));
    ASSERT_FALSE(TempFolder());
    const std::string dropped = Drop("a.exe", MarkedProgram());
    const Names logged = Import(dropped);
    SetEnvironmentVariableA("TMP", tmp);
    EXPECT_EQ(logged, Names{});
    EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    EXPECT_EQ(Occurrences(JournalLog(), "Pivex: "), 0u);
}

// One call on the way from the dropped file to the program's end, refused once, and how often the program runs then:
// not at all where it is deleted unrun, as when it cannot be started. Some calls are made only where Windows refuses
// another one throughout.
struct RefusedStep {
    const char* call;
    DWORD error;
    size_t runs;
    const char* throughout = nullptr;
};

constexpr RefusedStep kRefusedSteps[] = {
    {"MoveFileEx", ERROR_ACCESS_DENIED, 0},  // the pending store written aside, taking its place
    {"CreatePrivateFolder", ERROR_ACCESS_DENIED, 0},
    {"NtCreateJobObject", 0xC0000022, 1},
    {"SetInformationJobObject", ERROR_ACCESS_DENIED, 1},
    {"UpdateProcThreadAttribute", ERROR_NOT_SUPPORTED, 1},
    {"AssignProcessToJobObject", ERROR_ACCESS_DENIED, 1, "UpdateProcThreadAttribute"},
    {"CreateProcess", ERROR_ACCESS_DENIED, 0},
    {"DeleteFile", ERROR_ACCESS_DENIED, 1},  // of the dropped file, before the program may run
    {"ResumeThread", ERROR_ACCESS_DENIED, 0},
    {"NtMakeTemporaryObject", 0xC0000022, 1},
};

// The program runs at most once, also when its dropped file stays for a later pass; neither its folder nor its job's
// name outlasts a later start; and the next program runs.
TEST_F(DroppedExecutable, OneRefusedCallRunsItAtMostOnceAndKeepsNothing) {
    for (const RefusedStep& row : kRefusedSteps) {
        SCOPED_TRACE(row.call);
        const size_t runs = Occurrences(JournalLog(), "Pivex: ");
        if (row.throughout) sim::Fail(row.throughout, ERROR_NOT_SUPPORTED);
        sim::Fail(row.call, row.error, 1);
        const std::string dropped = Drop("setup.exe", MarkedProgram());
        const Thread import = Thread::Start([&] { return Import(dropped).size(); });
        const bool returned = import.Join(kPatienceMs);
        if (!returned) {
            g_serviceStopping.Set();
            import.Join();
            g_serviceStopping.Reset();
        }
        EXPECT_TRUE(returned);
        sim::Mend(row.call);
        if (PathExists(dropped)) Import(dropped);
        if (row.throughout) sim::Mend(row.throughout);
        ClearPendingExecutables();

        EXPECT_TRUE(Eventually([] {
            return std::ranges::count(ListProcesses(), std::string("setup.exe"), &RunningProcess::fileName) == 0;
        }));
        EXPECT_EQ(Occurrences(JournalLog(), "Pivex: ") - runs, row.runs);
        EXPECT_FALSE(PathExists(dropped));
        EXPECT_EQ(RunFolders(), Names{});
        // Every job that was made has been made temporary again.
        const std::string journal = JournalLog(), made = "NtCreateJobObject ";
        for (size_t at = journal.find(made); at != journal.npos; at = journal.find(made, at + 1)) {
            const size_t name = at + made.size();
            const std::string job = journal.substr(name, journal.find(' ', name) - name);
            EXPECT_TRUE(Contains(journal, "NtMakeTemporaryObject " + job + " 0x0\n")) << job;
        }
        Import(Drop("next.exe", MarkedProgram()));
        EXPECT_EQ(Occurrences(JournalLog(), "Pivex: ") - runs, row.runs + 1);
    }
}

// An older version's store reaches only programs directly in the temporary folder.
TEST_F(DroppedExecutable, PendingStoreReachesOnlyExecutablesInTheTemporaryFolder) {
    const std::string elsewhere = ScratchFolder();
    const std::string sibling = FileNameOf(elsewhere.substr(0, elsewhere.size() - 1));
    CreateDirectoryA((m_temp + "sub").c_str(), nullptr);
    const Names spared = {elsewhere + "a.exe", m_temp + "..\\" + sibling + "\\b.exe",
                          m_temp + "../" + sibling + "/c.exe", m_temp + "sub\\d.exe", m_temp + "e.dll"};
    Names listed = spared;
    listed.insert(listed.end(), {m_temp + "left.EXE", m_temp + "busy.exe"});
    std::string store(260, 'x');
    for (std::string path : listed) {
        WriteFileText(path, "");
        path.resize(260);
        store += path;
    }
    WriteFileText(m_temp + kPendingStoreName, store + "cut");

    File busy = File::OpenRead(m_temp + "busy.exe");
    ClearPendingExecutables();
    EXPECT_EQ(FilesIn(m_temp), (Names{kPendingStoreName, "busy.exe", "e.dll"}));
    busy.Close();
    ClearPendingExecutables();
    EXPECT_EQ(FilesIn(m_temp), Names{"e.dll"});
    for (const std::string& path : spared) EXPECT_TRUE(PathExists(path)) << path;
}

// The service's own store also reaches the folders of its programs, with whatever those left in them.
TEST_F(DroppedExecutable, OwnPendingStoreRemovesTheFoldersOfProgramsThatWereLeft) {
    const std::string run = Working() + "0123abcd-0000-4000-8000-00000000000a\\";
    const std::string another = Working() + "0123abcd-0000-4000-8000-00000000000b\\";
    const std::string other = Working() + "other\\";
    for (const std::string& folder : {run, another, other}) {
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        WriteFileText(folder + "setup.exe", "");
    }
    WriteFileText(run + "left by the program", "");
    WriteFileText(m_temp + "older.exe", "");
    WriteFileText(Working() + kPendingStoreName,
                  StoreOf({run + "setup.exe", other + "setup.exe", m_temp + "older.exe"}));
    WriteFileText(m_temp + kPendingStoreName, StoreOf({another + "setup.exe"}));

    ClearPendingExecutables();
    EXPECT_EQ(RunFolders(), (Names{another, other}));
    EXPECT_EQ(FilesIn(Working()), Names{});
    EXPECT_EQ(FilesIn(m_temp), Names{});
    EXPECT_TRUE(PathExists(another + "setup.exe"));
}

// A store that a user has put where an older version kept its own is theirs, and names nothing for deletion: one that
// they own, a second name that they gave to a file of another owner, or a link of theirs to such a file.
TEST_F(DroppedExecutable, AnOlderVersionsStoreThatAUserPutThereIsLeftAlone) {
    const std::string store = m_temp + kPendingStoreName;
    const std::string listed = StoreOf({m_temp + "theirs.exe"});
    const std::function<void()> plants[] = {
        [&] {
            WriteFileText(store, listed);
            ASSERT_NO_FATAL_FAILURE(GiveToAnotherUser(store));
        },
        [&] {
            const std::string elsewhere = ScratchFolder() + "list";
            WriteFileText(elsewhere, listed);
            ASSERT_TRUE(CreateHardLinkA(store.c_str(), elsewhere.c_str(), nullptr));
        },
        [&] {
            WriteFileText(store, listed);
            sim::ShowAsReparsePoint(store, IO_REPARSE_TAG_SYMLINK);
        },
    };
    WriteFileText(m_temp + "theirs.exe", "");
    for (const auto& plant : plants) {
        DeleteFileA(store.c_str());
        ASSERT_NO_FATAL_FAILURE(plant());
        ClearPendingExecutables();
        EXPECT_EQ(FilesIn(m_temp), (Names{kPendingStoreName, "theirs.exe"}));
    }
}

// Anyone may hold an opportunistic lock on a file where an older version kept its store, or on a file at a name that it
// lists once the program that it left there is gone. A start does not wait for its break: the file is left alone while
// the lock is held, with the store, and both are cleared by a later start.
TEST_F(DroppedExecutable, AnOpportunisticLockOnAnOlderVersionsStoreHoldsNoStart) {
    const std::string store = m_temp + kPendingStoreName;
    for (const std::string& locked : {store, m_temp + "left.exe"}) {
        WriteFileText(m_temp + "left.exe", "");
        WriteFileText(store, StoreOf({m_temp + "left.exe"}));
        sim::HoldOplock(locked);
        const Thread start = Thread::Start([] {
            ClearPendingExecutables();
            return DWORD{0};
        });
        ASSERT_TRUE(Eventually([&] { return !start.Running() || Contains(JournalLog(), "held oplock"); }));
        EXPECT_FALSE(Contains(JournalLog(), "held oplock")) << locked;
        sim::ReleaseOplock(locked);
        start.Join();
        EXPECT_EQ(FilesIn(m_temp), (Names{kPendingStoreName, "left.exe"})) << locked;
        ClearPendingExecutables();
        EXPECT_EQ(FilesIn(m_temp), Names{}) << locked;
    }
}

class ImportThread : public ImportFixture {
protected:
    ~ImportThread() override {
        g_serviceStopping.Set();
        m_thread.Join();
    }

    void Start() { m_thread = Thread::Start(ProfileImportThread); }

    Thread m_thread;
};

TEST_F(ImportThread, FirstPassLeavesUnknownFilesAndAChangePassDeletesThem) {
    const std::string invalid = Drop("notes.txt", "") + " has an invalid file extension.";
    Drop("plain", "");
    CreateDirectoryA((kWatchedFolder + "sub").c_str(), nullptr);
    Start();
    ASSERT_TRUE(AwaitTrace("Entering while (TRUE)"));
    EXPECT_EQ(FilesIn(kWatchedFolder), (Names{"notes.txt", "plain"}));

    Drop("sub\\a.sso", FileOf(kPackage));
    Drop("another", "");
    EXPECT_TRUE(Eventually([] { return FilesIn(kWatchedFolder).empty(); }));
    Event::Open("AUTOIMPORT_PROFILEIMPORT").Set();
    ASSERT_TRUE(m_thread.Join(kPatienceMs));
    EXPECT_EQ(LoggedTexts(), (Names{invalid, invalid}));
    EXPECT_EQ(FilesIn(kWatchedFolder + "sub\\"), Names{"a.sso"});
}

TEST_F(ImportThread, NamesThatLookLikeFormatsAreTracedAndLoggedAsTheyStand) {
    const std::string product = ScratchFolder() + "100%s%n\\";
    const std::string folder = product + "AutoImport";
    EnsureFolder(product);
    EnsureFolder(folder);
    sim::SetSetting(0, product);
    for (const char* extension : {".txt", ".sso", ".p50", ".exe"}) WriteFileText(folder + "\\100%s%n" + extension, "?");
    Start();
    ASSERT_TRUE(AwaitTrace("Continuing to monitor"));

    for (const std::string& text : {folder + "\\100%s%n.txt has an invalid file extension.",
                                    std::string("Failed to auto-import IT Administrator Preferences 100%s%n.sso."),
                                    std::string("Failed to auto-import 100%s%n.p50. Profile may be corrupt.")}) {
        EXPECT_TRUE(Contains(TraceLog(), text));
        EXPECT_TRUE(Contains(ReadFileText(folder + "\\AutoImportLog.txt"), text));
    }
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"Watchdir: ", folder, "bOk is true"}));
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"validation file:" + m_temp + "Tarnex\\", "\\100%s%n.exe"}));
}

TEST_F(ImportThread, NamesThatTheFileCallsCannotOpenAreTakenByTheirShortNames) {
    // Out of the code page, one with a kind that its short name cuts, two that end in a dot, and one whose path is too
    // long.
    const std::wstring profile = L"\x0416x.profile", package = L"\x0100.sso", dotted = L"dot.sso.", dots = L"...",
                       tooLong = std::wstring(MAX_PATH - kWatchedFolder.size() - 4, L'l') + L".p50";
    DropByWideName(profile, ProfileFile("Home"));
    DropByWideName(package, FileOf(kPackage));
    DropByWideName(dotted, "");
    DropByWideName(dots, "");
    DropByWideName(tooLong, ProfileFile("Long"));
    const std::string shortProfile = ShortNameOf(profile), shortPackage = ShortNameOf(package),
                      shortDotted = ShortNameOf(dotted), shortDots = ShortNameOf(dots),
                      shortLong = ShortNameOf(tooLong);
    Start();
    ASSERT_TRUE(AwaitTrace("Entering while (TRUE)"));
    // The first pass leaves files of no known kind.
    EXPECT_EQ(FilesIn(kWatchedFolder), (Names{"...", "dot.sso."}));
    Drop("plain", "");
    EXPECT_TRUE(Eventually([] { return FilesIn(kWatchedFolder).empty(); }));

    Names expected = {
        kWatchedFolder + "?x.profile is handled through its short name " + shortProfile + ".",
        "Successfully auto-imported profile " + shortProfile + ".",
        kWatchedFolder + "?.sso is handled through its short name " + shortPackage + ".",
        ItemApplied("IT settings"),
        "Successfully auto-imported IT Administrator Preferences from file " + shortPackage + ".",
        kWatchedFolder + "dot.sso. has an invalid file extension.",
        kWatchedFolder + "dot.sso. is handled through its short name " + shortDotted + ".",
        kWatchedFolder + shortDotted + " has an invalid file extension.",
        kWatchedFolder + "... has an invalid file extension.",
        kWatchedFolder + "... is handled through its short name " + shortDots + ".",
        kWatchedFolder + shortDots + " has an invalid file extension.",
        ToAnsi(ToWide(kWatchedFolder) + tooLong) + " is handled through its short name " + shortLong + ".",
        "Successfully auto-imported profile " + shortLong + "."};
    Names logged = LoggedTexts();
    std::ranges::sort(expected);
    std::ranges::sort(logged);
    EXPECT_EQ(logged, expected);
    EXPECT_TRUE(Contains(JournalLog(), "WifiImportProfile Home"));
    EXPECT_TRUE(Contains(JournalLog(), "WifiImportProfile Long"));
    EXPECT_TRUE(Contains(JournalLog(), "SetSetting 416 int 7"));
}

TEST_F(ImportThread, FileDroppedDuringAPassIsNotMissed) {
    // Each file arrives in the pause before the last one is deleted: during the first pass, then during a change pass.
    Drop("0.p50", ProfileFile("0"));
    size_t dropped = 1;
    m_clock.onPause = [&](DWORD) {
        if (dropped == 4 || LoggedTexts().size() < dropped) return;
        const std::string name = std::to_string(dropped++);
        Drop(name + ".p50", ProfileFile(name));
    };
    Start();
    EXPECT_TRUE(AwaitJournal("WifiImportProfile 3"));
    g_serviceStopping.Set();
    m_thread.Join();
}

// Whoever holds an opportunistic lock on the working folder's name can make judging it wait, which no stand-in can
// force. What is shown is that a pass judges it before it takes the profile lock, for which the guard waits.
TEST_F(ImportThread, JudgesTheWorkingFolderBeforeItTakesTheProfileLock) {
    Start();
    ASSERT_TRUE(AwaitTrace("Entering while (TRUE)"));
    sim::Hold("SecurityInfo");
    Drop("a.sso", FileOf(sim::Package{.profileStore = PreLogonStore({"A"})}));
    ASSERT_TRUE(AwaitJournal("held SecurityInfo"));
    const bool free = g_csProfiles.try_lock();
    if (free) g_csProfiles.unlock();
    EXPECT_TRUE(free);
    sim::Mend("SecurityInfo");
    EXPECT_TRUE(Eventually([] { return FilesIn(kWatchedFolder).empty(); }));
    EXPECT_EQ(PreLogonNames(), Names{"A"});
}

// The first pass at the start and a change pass are each held while they judge the working folder: the profile lock,
// for which the guard waits, is still free, and the folder is held already, so that nobody can remove it and make it
// anew until the pass ends.
TEST_F(ImportThread, EachPassHoldsTheWorkingFolderThatItJudgedBeforeTheProfileLock) {
    const std::string working = m_temp + "Tarnex";
    size_t judged = 0;
    for (const auto& [name, profile] : {std::pair{"first.sso", "A"}, {"change.sso", "B"}}) {
        sim::Hold("SecurityInfo");
        Drop(name, FileOf(sim::Package{.profileStore = PreLogonStore({profile})}));
        if (!judged) Start();
        ASSERT_TRUE(AwaitJournal("held SecurityInfo", ++judged));
        const bool free = g_csProfiles.try_lock();
        if (free) g_csProfiles.unlock();
        EXPECT_TRUE(free) << name;
        EXPECT_FALSE(MoveFileA(working.c_str(), (m_temp + "theirs").c_str())) << name;
        sim::Mend("SecurityInfo");
        EXPECT_TRUE(Eventually([] { return FilesIn(kWatchedFolder).empty(); })) << name;
        EXPECT_EQ(PreLogonNames(), Names{profile});
        ASSERT_TRUE(AwaitTrace("Entering while (TRUE)", judged));
    }
    g_serviceStopping.Set();
    m_thread.Join();
    EXPECT_TRUE(LetsInOnlySystemAndAdministrators(working));
    EXPECT_TRUE(MoveFileA(working.c_str(), (m_temp + "theirs").c_str()));
}

// One refusal ends nothing: the thread logs it, asks again after a pause, and takes what came meanwhile.
TEST_F(ImportThread, WatchesAgainAfterARefusedNotificationOrListing) {
    // The first listing, which would take the folder for missing.
    sim::Fail("ListFolder", ERROR_ACCESS_DENIED, 1);
    sim::Fail("FindFirstChangeNotification", ERROR_ACCESS_DENIED, 2);
    std::atomic<int> pauses = 0;
    m_clock.onPause = [&](DWORD milliseconds) {
        if (milliseconds != 5000) return;
        // Dropped while no notification is armed.
        if (const int pause = ++pauses; pause <= 3) Drop(Format("%d.p50", pause), ProfileFile(Format("P%d", pause)));
    };
    Start();
    ASSERT_TRUE(AwaitJournal("WifiImportProfile P2"));
    ASSERT_TRUE(AwaitTrace("Entering while (TRUE)"));
    EXPECT_TRUE(AwaitEmptyFolder());

    sim::Fail("FindNextChangeNotification", ERROR_FILE_NOT_FOUND, 1);
    Drop("plain", "");
    ASSERT_TRUE(AwaitJournal("WifiImportProfile P3"));
    EXPECT_TRUE(AwaitEmptyFolder());
    Drop("late.p50", ProfileFile("Late"));
    EXPECT_TRUE(AwaitJournal("WifiImportProfile Late"));
    EXPECT_FALSE(m_thread.Join(0));
    EXPECT_EQ(std::ranges::count(LoggedTexts(), "Access denied."), 1);
    EXPECT_EQ(std::ranges::count(LoggedTexts(), "File not found."), 1);
    EXPECT_EQ(Occurrences(TraceLog(), "FAILED: hChange == INVALID_HANDLE_VALUE"), 2u);

    // A refusal that lasts is asked again until the stop.
    sim::Fail("FindNextChangeNotification", ERROR_FILE_NOT_FOUND, 1);
    sim::Fail("FindFirstChangeNotification", ERROR_ACCESS_DENIED);
    Drop("plain", "");
    ASSERT_TRUE(Eventually([&] { return pauses > 6; }));
    Event::Open("AUTOIMPORT_PROFILEIMPORT").Set();
    EXPECT_TRUE(m_thread.Join(kPatienceMs));
    sim::Mend("FindFirstChangeNotification");
}

// Packages hold secrets until they are applied. A folder that the installer made keeps its rights.
TEST_F(ImportThread, MakesTheWatchedFolderForSystemAndAdministratorsOnly) {
    EXPECT_FALSE(LetsInOnlySystemAndAdministrators(kWatchedFolder));
    Start();
    ASSERT_TRUE(AwaitTrace("Continuing to monitor"));
    EXPECT_FALSE(LetsInOnlySystemAndAdministrators(kWatchedFolder));
    g_serviceStopping.Set();
    m_thread.Join();
    g_serviceStopping.Reset();

    DeleteFolder(kWatchedFolder, false);
    Start();
    ASSERT_TRUE(AwaitTrace("Continuing to monitor", 2));
    EXPECT_TRUE(LetsInOnlySystemAndAdministrators(kWatchedFolder));
}

TEST_F(ImportThread, FallsBackToProgramFilesAndEndsWithoutAFolder) {
    sim::SetSetting(0, "C:\\no\\such\\folder\\");
    Start();
    ASSERT_TRUE(m_thread.Join(kPatienceMs));
    EXPECT_EQ(Occurrences(TraceLog(), "go ahead with import"), 0u);

    sim::Settings().Unset("0");
    Start();
    ASSERT_TRUE(AwaitTrace("Continuing to monitor"));
    EXPECT_TRUE(PathExists("C:\\Program Files\\Quelt\\AutoImport\\AutoImportLog.txt"));
}

}  // namespace
}  // namespace tarnex::test
