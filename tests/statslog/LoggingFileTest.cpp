/*
 * Checks what happens to the log as a file: how it is named, started, resumed, expired, split at
 * midnight and moved aside. The tests call CLoggingFile directly and move the clock with Tick,
 * while the registry holds the settings and the seconds logged so far. A running log is written
 * under the working name and gets a dated name, with the first free number of its day, when it is
 * closed. A working file that is already there is either continued or given its own dated name,
 * and a start fails if neither is possible. Many tests therefore plant such a file, or a folder
 * that is not what it seems, and then look at both names.
 */
#include <map>

#include "platform/Thread.h"
#include "tests/statslog/LogFixture.h"

namespace tarnex::test {
namespace {

using LoggingFile = LogFixture;

// Written with a small <tr, so counts of "<TR" do not include it.
constexpr char kStandbyRow[] =
    "<tr><td colspan=\"1000\"><p align=\"center\">Resume after standby or hibernate</p></td></tr>";

TEST_F(LoggingFile, LogsOfOneDayTakeTheFirstFreeNumber) {
    // A header of this length has to arrive whole.
    const std::string header(700, 'h');
    WriteFileText(m_templates + "header.htm", header);
    WriteFileText(m_folder + "03142024_001.htm", "taken");
    Set("LogElapsedTime", 17);
    // Number 001 is taken, so the first log gets 000 and the second has to skip to 002.
    for (const char* name : {"03142024_000.htm", "03142024_002.htm"}) {
        ASSERT_TRUE(m_log->StartLogging());
        // While the log runs, even a reader that lets others read and write is refused.
        EXPECT_FALSE(File::OpenRead(Working(), FILE_SHARE_READ | FILE_SHARE_WRITE));
        m_log->StopLogging();
        EXPECT_EQ(Stored(name), header + "[tailend]");
    }
    EXPECT_EQ(Stored("03142024_001.htm"), "taken");
    EXPECT_FALSE(PathExists(Working()));
    EXPECT_EQ(Get("LoggingStatus"), 0u);
    EXPECT_EQ(Get("LogElapsedTime"), 0u);
}

TEST_F(LoggingFile, ALogWithoutBlocksIsNotNamedAfterTheLogBeforeIt) {
    ASSERT_TRUE(m_log->StartLogging());
    Tick();
    Finish();
    // The second log gets no pass and so no date block of its own. Its name must come from the day
    // it was made on, the 16th, and not from the date in the first log.
    m_clock.Advance(2 * 86400 * 1000);
    ASSERT_TRUE(m_log->StartLogging());
    m_log->StopLogging();
    EXPECT_EQ(Stored("03162024_000.htm"), "[header][tailend]");
}

TEST_F(LoggingFile, ADriveRootGetsNoSecondBackslash) {
    // Set directly, because UseFolder would cut the backslash off and leave "C:", which is not the
    // root.
    SetMachineValue(kLoggingInfoKey, "LogFilePath", "C:\\");
    ASSERT_TRUE(m_log->StartLogging());
    m_log->StopLogging();
    EXPECT_TRUE(Contains(TraceLog(), "New file path is C:\\03142024_000.htm"));
    EXPECT_TRUE(DeleteFileA("C:\\03142024_000.htm"));
}

TEST_F(LoggingFile, AnUnusableFolderFailsTheStartAndLeavesNothing) {
    // The working name fits into this one, the dated name does not.
    const std::string deep = m_folder + std::string(243 - m_folder.size(), 'd');
    // The folder is 243 characters long. With the backslash the working name adds 15, which makes
    // 258 and fits into the 259 that MAX_PATH leaves beside the terminating zero. The dated name
    // adds 17, which makes 260.
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    for (const std::string& folder : {std::string(), std::string("."), deep, deep + deep, m_folder + "missing"}) {
        SetMachineValue(kLoggingInfoKey, "LogFilePath", folder);
        EXPECT_FALSE(m_log->StartLogging()) << folder;
        EXPECT_FALSE(m_log->Init_ResumeLogging()) << folder;
        EXPECT_FALSE(m_log->IsLogFileOpen());
        EXPECT_FALSE(PathExists(folder + "\\WLANTMPHTM.LOG")) << folder;
    }
}

TEST_F(LoggingFile, AnUnfinishedLogIsKeptWhenTheNextOneStarts) {
    RemoveTemplate("tailend.htm");
    ASSERT_TRUE(m_log->StartLogging());
    Tick();
    // Without its tail the log does not count as finished: the status stays 1 and the file keeps
    // the working name.
    EXPECT_FALSE(m_log->CloseLogFile(true));
    EXPECT_EQ(Get("LoggingStatus"), 1u);
    const std::string earlier = ReadFileText(Working());
    ASSERT_TRUE(Contains(earlier, "Adapter Information"));

    // Open for sharing, it could be written to but not moved.
    File reader = File::OpenRead(Working(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_FALSE(m_log->StartLogging());
    reader.Close();
    EXPECT_EQ(ReadFileText(Working()), earlier);

    // With the reader gone, the earlier log can be renamed and the new one takes over the working
    // name.
    ASSERT_TRUE(m_log->StartLogging());
    EXPECT_EQ(Stored(), earlier);
    // Destroys the object without a stop, so the new log is left with its header and no tail.
    Restart();
    EXPECT_EQ(ReadFileText(Working()), "[header]");
}

TEST_F(LoggingFile, NeitherWritesToNorRenamesAFileThatIsNotItsOwn) {
    // A hard link is the same file under a second name, so a write to the working file would land
    // in the victim. The others put a directory and a link in that place.
    const std::function<bool(const std::string&)> plants[] = {
        [&](const std::string& victim) { return CreateHardLinkA(Working().c_str(), victim.c_str(), nullptr) != FALSE; },
        [&](const std::string&) { return CreateDirectoryA(Working().c_str(), nullptr) != FALSE; },
        [&](const std::string& victim) { return LinkOnHost(Working(), victim); },
    };
    for (const auto& plant : plants) {
        // A new folder for each round, so that what the last one planted is not in the way.
        UseFolder(ScratchFolder());
        const std::string victim = ScratchFolder() + "system.ini";
        WriteFileText(victim, "precious");
        // The trace goes on from round to round, so only a rise in the count shows that this round
        // was refused.
        const size_t traced = Occurrences(TraceLog(), "WLANTMPHTM.LOG is left alone");
        ASSERT_TRUE(plant(victim));
        EXPECT_FALSE(m_log->Init_ResumeLogging());
        EXPECT_FALSE(m_log->StartLogging());
        EXPECT_TRUE(PathExists(Working()));
        EXPECT_FALSE(PathExists(m_folder + "03142024_000.htm"));
        EXPECT_GT(Occurrences(TraceLog(), "WLANTMPHTM.LOG is left alone"), traced);
        EXPECT_EQ(ReadFileText(victim), "precious");
    }
}

TEST_F(LoggingFile, KeepsNoLogInAFolderThatIsALink) {
    const std::string theirs = ScratchFolder();
    WriteFileText(theirs + "WLANTMPHTM.LOG", "theirs");
    ASSERT_TRUE(LinkOnHost(m_folder + "link", theirs));
    UseFolder(m_folder + "link\\");
    EXPECT_FALSE(m_log->StartLogging());
    EXPECT_FALSE(m_log->Init_ResumeLogging());
    // The three are ".", ".." and the file itself, so nothing was added on the other side of the
    // link.
    EXPECT_EQ(FindFiles(theirs + "*").size(), 3u);
    EXPECT_EQ(ReadFileText(theirs + "WLANTMPHTM.LOG"), "theirs");
    // Once for the start and once for the resume.
    EXPECT_EQ(Occurrences(TraceLog(), "link, error 1920"), 2u);
}

// A mount point that a user has put at the folder's name, where it keeps its name: only the folder's own handle tells.
TEST_F(LoggingFile, KeepsNoLogInAFolderThatIsAMountPoint) {
    WriteFileText(Working(), "theirs");
    sim::ShowAsReparsePoint(m_folder, IO_REPARSE_TAG_MOUNT_POINT);
    EXPECT_FALSE(m_log->StartLogging());
    EXPECT_FALSE(m_log->Init_ResumeLogging());
    EXPECT_EQ(FindFiles(m_folder + "*").size(), 3u);
    EXPECT_EQ(ReadFileText(Working()), "theirs");
    EXPECT_EQ(Occurrences(TraceLog(), "error 1920"), 2u);
}

// The log folder lies behind a link to a user's folder, which holds a working file of theirs that they keep open. While
// the log moves it aside, the link is turned to another folder, in which a working file of someone's is made later.
TEST_F(LoggingFile, KeepsItsFilesInTheFolderThatItsLinksLedToWhenTheLogBegan) {
    const std::string first = ScratchFolder();
    const std::string second = ScratchFolder();
    for (const std::string& folder : {first, second}) ASSERT_TRUE(CreateDirectoryA((folder + "logs").c_str(), nullptr));
    WriteFileText(second + "other", "");
    WriteFileText(first + "logs\\WLANTMPHTM.LOG", "theirs");
    // The holder allows everything, deletion included, so the file can be renamed while it is
    // open.
    const File held = File::Open(first + "logs\\WLANTMPHTM.LOG", GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    const std::string link = m_folder + "link";
    ASSERT_TRUE(LinkOnHost(link, first));
    UseFolder(link + "\\logs\\");

    // Stops the start in the middle of its work, when names have been looked up but the earlier
    // file is not yet moved.
    sim::Hold("GetFileInformationByHandle");
    bool started = false;
    const Thread starting = Thread::Start([&] {
        started = m_log->StartLogging();
        return DWORD{0};
    });
    EXPECT_TRUE(AwaitJournal("held GetFileInformationByHandle"));
    EXPECT_TRUE(TurnLinkOnHost(link, second));
    sim::Mend("GetFileInformationByHandle");
    starting.Join();
    ASSERT_TRUE(started);
    // The rename has taken place in the first folder, although the path in the registry leads to
    // the second by now.
    EXPECT_EQ(ReadFileText(first + "logs\\03142024_000.htm"), "theirs");
    // The running log keeps its folder from being moved away, so the files it names later stay
    // beside the ones before.
    EXPECT_FALSE(MoveFileA((first + "logs").c_str(), (first + "moved").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    WriteFileText(second + "logs\\WLANTMPHTM.LOG", "someone's");
    // Closing must not follow the path again either. Otherwise the file made in the second folder
    // would be the one that gets the tail and the new name.
    m_log->StopLogging();
    EXPECT_EQ(ReadFileText(first + "logs\\03142024_001.htm"), "[header][tailend]");
    EXPECT_EQ(FindFiles(second + "logs\\*").size(), 3u);
    EXPECT_EQ(ReadFileText(second + "logs\\WLANTMPHTM.LOG"), "someone's");
}

// Whoever may choose the log's folder may name a pipe of theirs, whose server would act as the service if it could.
TEST_F(LoggingFile, APipeNamedAsTheFolderLearnsNothingOfTheService) {
    const std::string pipe = "\\\\.\\pipe\\logs";
    const Handle server(CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
    ASSERT_TRUE(server);
    SetMachineValue(kLoggingInfoKey, "LogFilePath", pipe);
    EXPECT_FALSE(m_log->StartLogging());
    EXPECT_TRUE(Contains(JournalLog(), "pipe " + pipe + " opened, its server may act at the level anonymous"));
    // The failed start has opened the pipe a single time, so no second attempt at a higher level
    // follows.
    EXPECT_EQ(Occurrences(JournalLog(), "pipe "), 1u);
}

TEST_F(LoggingFile, AFolderServesInEachFormOfItsPath) {
    const auto share = ShareOnHost(m_folder);
    ASSERT_TRUE(share);
    // The shared form ends in a backslash as well. For the long form its two leading backslashes
    // go too, three characters in all, hence size() - 3.
    const std::string folder = m_folder.substr(0, m_folder.size() - 1);
    // With a backslash at its end, as the default folder has one; in the long form; shared, in both forms.
    for (const std::string& form : {m_folder, "\\\\?\\" + folder, share->substr(0, share->size() - 1),
                                    "\\\\?\\UNC\\" + share->substr(2, share->size() - 3)}) {
        SetMachineValue(kLoggingInfoKey, "LogFilePath", form);
        ASSERT_TRUE(m_log->StartLogging()) << form;
        m_log->StopLogging();
        // Read through the plain path whatever form was set, which shows that all of them lead to
        // one folder.
        EXPECT_EQ(Stored(), "[header][tailend]") << form;
        DeleteFileA((m_folder + "03142024_000.htm").c_str());
    }
}

TEST_F(LoggingFile, WithoutATemplateFolderNoLogIsStartedOrResumed) {
    // Where the templates' names lead without a folder.
    WriteFileText("\\header.htm", "[planted]");
    // The second case stores a number where a text is expected.
    const std::function<void()> unreadables[] = {
        [] { SetMachineValue(kSuiteKey, "MarloxBinDir", ""); },
        [] { SetMachineValue(kSuiteKey, "MarloxBinDir", 1); },
    };
    for (const auto& unreadable : unreadables) {
        unreadable();
        EXPECT_FALSE(m_log->StartLogging());
        EXPECT_FALSE(PathExists(Working()));
        WriteFileText(Working(), "[earlier]");
        EXPECT_FALSE(m_log->Init_ResumeLogging());
        EXPECT_FALSE(m_log->IsLogFileOpen());
        EXPECT_EQ(ReadFileText(Working()), "[earlier]");
        // Cleared away because the next round begins by checking that a failed start makes no
        // working file.
        ASSERT_TRUE(DeleteFileA(Working().c_str()));
    }
    DeleteFileA("\\header.htm");
    // Two settings, each with a refused start and a refused resume.
    EXPECT_EQ(Occurrences(TraceLog(), "no template folder, no log is started"), 4u);
}

TEST_F(LoggingFile, WithEveryDatedNameTakenTheWorkingFileStays) {
    // Takes 000 to 998, which are all the numbers a day has: 999 is still free and is not used.
    for (int number = 0; number < 999; ++number) WriteFileText(m_folder + Format("03142024_%03d.htm", number), "");
    ASSERT_TRUE(m_log->StartLogging());
    EXPECT_FALSE(m_log->CloseLogFile(true));
    // Unlike a log without its tail, this one is finished and only lacks a name, so logging is
    // switched off.
    EXPECT_EQ(Get("LoggingStatus"), 0u);
    // A new start would have to move the finished log aside first, which fails for the same
    // reason.
    EXPECT_FALSE(m_log->StartLogging());
    EXPECT_EQ(ReadFileText(Working()), "[header][tailend]");
}

TEST_F(LoggingFile, ExpiresAtTheFirstTickAtOrAfterItsTime) {
    Set("LogExpireTime", 180);
    ASSERT_TRUE(m_log->StartLogging());
    // Status 101 means that the log goes on, 0 that it has ended. The passes fall at seconds 0, 60
    // and 179, so one more second reaches the 180.
    for (const DWORD seconds : {0, 60, 119}) EXPECT_EQ(Tick(seconds), 101);
    EXPECT_EQ(Get("LogElapsedTime"), 179u);
    EXPECT_EQ(Tick(1), 0);
    // The first pass writes blocks and the last one only the tail, which leaves rows for seconds
    // 60 and 179.
    EXPECT_EQ(Occurrences(Stored(), "<TR bgcolor"), 2u);
    EXPECT_TRUE(Stored().ends_with("[tailend]"));
    EXPECT_EQ(Get("LoggingStatus"), 0u);
    EXPECT_EQ(Get("LogElapsedTime"), 0u);
}

TEST_F(LoggingFile, AGapOfMoreThanTwoPassesIsMarkedAndRestartsTheClock) {
    ASSERT_TRUE(m_log->StartLogging());
    // With a frequency of 60 the limit is 120: the gap of 120 passes and the one of 121 is marked.
    // The count of elapsed seconds starts again there, so after the last pass it is 60 and not
    // 301.
    for (const DWORD seconds : {0, 0, 120, 121, 60}) Tick(seconds);
    EXPECT_EQ(Get("LogElapsedTime"), 60u);
    const std::string log = Finish();
    EXPECT_TRUE(ContainsInOrder(log, {"<td>09:28:53", kStandbyRow, "<td>09:30:54"}));
    EXPECT_EQ(Occurrences(log, kStandbyRow), 1u);
}

TEST_F(LoggingFile, AFrequencyBelowOneCountsAsASecondForTheStandbyTest) {
    // The second value is -2 when read as signed.
    for (const DWORD frequency : {0u, 0xFFFFFFFEu}) {
        Set("LogFreq", frequency);
        ASSERT_TRUE(m_log->StartLogging());
        // With a frequency of one second the limit is two, so gaps of 1 and 2 pass and the gap of
        // 3 is the one marked.
        for (const DWORD seconds : {0, 0, 1, 2, 3, 1}) Tick(seconds);
        EXPECT_EQ(Occurrences(Finish(), kStandbyRow), 1u) << frequency;
    }
}

TEST_F(LoggingFile, AFrequencyOfDecadesMarksNoStandby) {
    // Two passes of the first frequency pass 31 bits, and so do the three of the second that a roam allows for.
    for (const DWORD frequency : {0x7FFFFFFFu, 0x30000000u}) {
        Set("LogFreq", frequency);
        ASSERT_TRUE(m_log->StartLogging());
        for (const DWORD seconds : {0, 0, 60}) Tick(seconds);
        sim::Roam("Annex");
        for (const DWORD seconds : {61, 61, 60}) Tick(seconds);
        sim::Roam("Home");
        EXPECT_EQ(Occurrences(Finish(), kStandbyRow), 0u) << frequency;
    }
}

TEST_F(LoggingFile, ARoamIsNoStandbyButWakingUpElsewhereIs) {
    ASSERT_TRUE(m_log->StartLogging());
    for (const DWORD seconds : {0, 60}) Tick(seconds);
    sim::Roam("Annex");
    // A roam costs a pass without a row, so 122 seconds lie between two rows. That is more than
    // two passes but less than the three allowed here.
    for (const DWORD seconds : {61, 61}) Tick(seconds);
    sim::Roam("Home");
    // Here the gap between rows is 960 seconds, far beyond three passes. The mark goes into the
    // new table, after the block that names Home.
    for (const DWORD seconds : {900, 60}) Tick(seconds);
    const std::string log = Finish();
    EXPECT_TRUE(ContainsInOrder(log, {"> Home<", kStandbyRow}));
    EXPECT_EQ(Occurrences(log, kStandbyRow), 1u);
}

TEST_F(LoggingFile, MidnightFinishesTheDaysFileAndLoggingGoesOn) {
    // To 23:58:53, so the second pass still belongs to the 14th and the third, at 00:00:53, to the
    // 15th.
    m_clock.Advance((14 * 3600 + 32 * 60) * 1000);
    ASSERT_TRUE(m_log->StartLogging());
    for (const DWORD seconds : {0, 60}) Tick(seconds);
    // The same network on another band is no change of association: head and rows must still agree.
    sim::SetBand(ePhy11b);
    for (const DWORD seconds : {60, 60}) EXPECT_EQ(Tick(seconds), 101);
    EXPECT_EQ(Get("LoggingStatus"), 1u);
    // The seconds count for the log as a whole and not for each day's file.
    EXPECT_EQ(Get("LogElapsedTime"), 180u);
    m_log->StopLogging();

    EXPECT_TRUE(ContainsInOrder(Stored(), {"[header]", "03/14/2024", "<td>23:59:53", "[tailend]"}));
    EXPECT_EQ(Occurrences(Stored(), "<TR bgcolor"), 1u);
    // The centred cells are those of the 802.11g table, matching its head, although the adapter
    // has been on 802.11b since before midnight.
    EXPECT_TRUE(ContainsInOrder(
        Stored("03152024_000.htm"),
        {"[header]", "03/15/2024", "Adapter Information", "Connection Information",
         "[txrxf11g]<TR bgcolor=FFFFFF><td>00:00:53", "<td>00:01:53", "<td align=\"center\">", "[tailend]"}));
}

TEST_F(LoggingFile, AResumedLogGoesOnInItsFileAndCountsTheEarlierRun) {
    // With no working file there is nothing to resume, and the attempt must not make one.
    EXPECT_FALSE(m_log->Init_ResumeLogging());
    EXPECT_FALSE(PathExists(Working()));

    WriteFileText(Working(), "[earlier]");
    Set("LogElapsedTime", 3000);
    ASSERT_TRUE(m_log->Init_ResumeLogging());
    // The passes add 599 seconds to the 3000 of the earlier run. One more completes the hour after
    // which the log expires.
    for (const DWORD seconds : {0, 60, 539}) EXPECT_EQ(Tick(seconds), 101);
    EXPECT_EQ(Get("LogElapsedTime"), 3599u);
    EXPECT_EQ(Tick(1), 0);

    const std::string log = Stored();
    EXPECT_TRUE(log.starts_with(std::string("[earlier]") + kTableEnd + kTableEnd));
    EXPECT_TRUE(ContainsInOrder(log, {"Unassociated", "Adapter Information", "Connection Information", "[txrxf11g]",
                                      "<td>09:27:53", "<td>09:36:52", "[tailend]"}));
    // The adapter counts as connected all along, so no Associated heading is written. The search
    // minds capitals, which is why "Unassociated" does not match.
    for (const char* absent : {"Associated", "standby", "[header]"}) EXPECT_EQ(Occurrences(log, absent), 0u) << absent;
}

TEST_F(LoggingFile, AResumedLogKeepsTheSecondsOfItsEarlierRunPastMidnight) {
    m_clock.Advance((14 * 3600 + 32 * 60) * 1000);
    WriteFileText(Working(), "[earlier]");
    Set("LogElapsedTime", 3000);
    ASSERT_TRUE(m_log->Init_ResumeLogging());
    // The new day's file is made at 00:00:53, and the count must not begin again there: 3000 + 60
    // + 60 + 479 is 3599.
    for (const DWORD seconds : {0, 60, 60, 479}) EXPECT_EQ(Tick(seconds), 101);
    EXPECT_EQ(Get("LogElapsedTime"), 3599u);
    EXPECT_EQ(Tick(1), 0);

    EXPECT_TRUE(ContainsInOrder(Stored(), {"[earlier]", "<td>23:59:53", "[tailend]"}));
    EXPECT_TRUE(ContainsInOrder(Stored("03152024_000.htm"), {"[header]", "<td>00:00:53", "<td>00:08:52", "[tailend]"}));
}

TEST_F(LoggingFile, AWorkingFileThatCannotBeResumedIsMovedAside) {
    WriteFileText(Working(), "[earlier]");
    // Lets others read and rename but not write, so the file cannot be continued and can still be
    // moved aside.
    const File reader = File::OpenRead(Working(), FILE_SHARE_READ | FILE_SHARE_DELETE);
    // The resume succeeds all the same, with a new log in place of the old.
    ASSERT_TRUE(m_log->Init_ResumeLogging());
    m_log->StopLogging();
    EXPECT_EQ(Stored(), "[earlier]");
    // The table end directly after the header comes from the resume, which writes it into a new
    // file too. A log from StartLogging has none there.
    EXPECT_EQ(Stored("03142024_001.htm"), std::string("[header]") + kTableEnd + "[tailend]");
    EXPECT_EQ(Occurrences(TraceLog(), "left alone"), 0u);
}

// Held open by others, or refused for writing, a log of an earlier day still tells its day as far as it can be read.
TEST_F(LoggingFile, AnEarlierLogThatCannotBeResumedKeepsItsOwnDay) {
    const std::string dated = "[header]<tr><td><p align=left><i>Date:</i> 03/12/2024</p></td></tr><td>23:59:00</td>";
    // The text says the 12th and the file time the 13th, so the name tells which was used. The
    // text decides where it can be read; a holder that shares only deletion prevents that, and the
    // file time takes over.
    const std::tuple<const char*, std::string, DWORD, std::string> cases[] = {
        {"held by a reader", dated, FILE_SHARE_READ | FILE_SHARE_DELETE, "03122024_000.htm"},
        {"held by one who lets nobody read", dated, FILE_SHARE_DELETE, "03132024_000.htm"},
        {"refused for writing", dated, 0, "03122024_000.htm"},
    };
    for (const auto& [kind, left, share, name] : cases) {
        SCOPED_TRACE(kind);
        UseFolder(ScratchFolder());
        WriteFileText(Working(), left);
        {
            // The third number is the day of the week, which the conversion ignores.
            const SYSTEMTIME day = {2024, 3, 0, 13, 0, 0, 0, 0};
            FILETIME local, written;
            ASSERT_TRUE(SystemTimeToFileTime(&day, &local) && LocalFileTimeToFileTime(&local, &written));
            // The inner block closes this handle before the holder or the log opens the file.
            const File file = File::OpenPlain(Working(), FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING);
            ASSERT_TRUE(file && SetFileTime(file.Get(), nullptr, nullptr, &written));
        }
        File holder;
        // Zero stands for the case without a holder, where the check of the opened file is made to
        // fail once instead.
        if (share) {
            holder = File::Open(Working(), GENERIC_READ, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
            ASSERT_TRUE(holder);
        } else {
            sim::Fail("GetFileInformationByHandle", ERROR_ACCESS_DENIED, 1);
        }
        Restart();
        ASSERT_TRUE(m_log->Init_ResumeLogging());
        m_log->StopLogging();
        // The holder would otherwise still be in the way when the stored log is read.
        holder.Close();
        EXPECT_EQ(Stored(name), left);
        EXPECT_EQ(Stored("03142024_000.htm"), std::string("[header]") + kTableEnd + "[tailend]");
    }
}

// Run as root, Wine opens a read-only file for writing. Here the check of the file that was opened refuses it, as
// Windows refuses the open.
TEST_F(LoggingFile, AWorkingFileThatCannotBeWrittenIsMovedAside) {
    // The two ways to begin leave different texts, since a resume puts a table end after the
    // header of a new file.
    const std::pair<std::function<bool()>, std::string> begins[] = {
        {[&] { return m_log->StartLogging(); }, "[header][tailend]"},
        {[&] { return m_log->Init_ResumeLogging(); }, std::string("[header]") + kTableEnd + "[tailend]"},
    };
    for (const auto& [begin, log] : begins) {
        UseFolder(ScratchFolder());
        WriteFileText(Working(), "[earlier]");
        ASSERT_TRUE(SetFileAttributesA(Working().c_str(), FILE_ATTRIBUTE_READONLY));
        sim::Fail("GetFileInformationByHandle", ERROR_ACCESS_DENIED, 1);
        ASSERT_TRUE(begin()) << log;
        m_log->StopLogging();
        EXPECT_EQ(Stored(), "[earlier]");
        EXPECT_EQ(Stored("03142024_001.htm"), log);
    }
    EXPECT_EQ(Occurrences(TraceLog(), "left alone"), 0u);
}

// What a process killed at each moment of a log's life leaves as the working file, and the logs that the next start
// and a stop then keep.
TEST_F(LoggingFile, AResumeGoesOnOnlyInTodaysUnfinishedLog) {
    const auto dated = [](const char* day) {
        return Format("<tr><td><p align=left><i>Date:</i> %s</p></td></tr>", day);
    };
    const std::string today = "[header]" + dated("03/14/2024") + "<TR bgcolor=DCDCDC><td>09:20:00</td>";
    const std::string yesterday = "[header]" + dated("03/13/2024") + "<TR bgcolor=DCDCDC><td>23:59:00</td>";
    const std::string begun = std::string("[header]") + kTableEnd + "[tailend]";
    // What was left in the working file, and all the files that must exist after a resume and a
    // stop, by name and with their text.
    struct Moment {
        const char* name;
        bool pastMidnight;
        std::string left;
        // The day of March 2024 on which the file was last written.
        WORD writtenOn;
        std::map<std::string, std::string> logs;
    };
    // In the order of the clock, which only goes forward. A kill after the tail comes before the rename.
    const std::string done = today + "[tailend]";
    // A log goes on only if its date is today's and it has no tail. Otherwise it is kept under the
    // day in its date block, or the day of its last write if it has none. An empty file is not
    // kept as a log at all.
    const Moment moments[] = {
        {"made, before its header", false, "", 14, {{"03142024_000.htm", begun}}},
        {"during the day", false, today, 14, {{"03142024_000.htm", today + kTableEnd + "[tailend]"}}},
        {"after the tail, at a stop", false, done, 14, {{"03142024_000.htm", done}, {"03142024_001.htm", begun}}},
        {"before midnight", false, yesterday, 13, {{"03132024_000.htm", yesterday}, {"03142024_000.htm", begun}}},
        {"header, a day ago", false, "[header]", 13, {{"03132024_000.htm", "[header]"}, {"03142024_000.htm", begun}}},
        // A change of association after midnight is written before the next row begins the new day's file.
        {"a roam past midnight", false, yesterday, 14, {{"03132024_000.htm", yesterday}, {"03142024_000.htm", begun}}},
        {"made a day ago, before its header", false, "", 13, {{"03142024_000.htm", begun}}},
        {"after the tail, at midnight", true, done, 15, {{"03142024_000.htm", done}, {"03152024_000.htm", begun}}},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        UseFolder(ScratchFolder());
        // To 00:00:23 on the next day.
        if (moment.pastMidnight) m_clock.Advance((14 * 3600 + 33 * 60 + 30) * 1000ull);
        WriteFileText(Working(), moment.left);
        {
            const SYSTEMTIME day = {2024, 3, 0, moment.writtenOn, 0, 0, 0, 0};
            FILETIME local, written;
            ASSERT_TRUE(SystemTimeToFileTime(&day, &local) && LocalFileTimeToFileTime(&local, &written));
            const File file = File::OpenPlain(Working(), FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING);
            ASSERT_TRUE(file && SetFileTime(file.Get(), nullptr, nullptr, &written));
        }
        // A new object for each moment, as after a restart, so nothing is known except what the
        // file says.
        Restart();
        ASSERT_TRUE(m_log->Init_ResumeLogging());
        m_log->StopLogging();
        std::map<std::string, std::string> logs;
        for (const auto& file : FindFiles(m_folder + "*.*")) {
            if (file.name != "." && file.name != "..") logs[file.name] = ReadFileText(m_folder + file.name);
        }
        // The whole folder is compared, so a working file left behind or an extra log would fail
        // here as well.
        EXPECT_EQ(logs, moment.logs);
    }
}

TEST_F(LoggingFile, AMissingKeyIsTriedTwiceAndNeverCreated) {
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kLoggingInfoKey);
    CLoggingFile::WriteInfoNumber("LogFreq", 9);
    // The pauses between the attempts add up to two seconds of the simulated clock.
    EXPECT_EQ(m_clock.Elapsed(), 2000u);
    // A value that cannot be read counts as 0.
    EXPECT_EQ(CLoggingFile::ReadInfoNumber("LogFreq"), 0);

    // The key appears during a pause, so the next attempt finds it. 0xFFFFFFFE comes back as -2
    // because the number is returned as signed.
    m_clock.onPause = [](DWORD) { Set("LogFreq", 0xFFFFFFFE); };
    EXPECT_EQ(CLoggingFile::ReadInfoNumber("LogFreq"), -2);
}

}  // namespace
}  // namespace tarnex::test
