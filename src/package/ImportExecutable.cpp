#define TRACE_SOURCE "package/AutoImport.cpp"

#include "package/ImportExecutable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "common/Folders.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "package/DroppedFile.h"
#include "package/ImportLog.h"
#include "package/TemporaryFile.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Security.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr size_t kBlockSize = 1 << 20;
// A console program made inside its job has its console's host there too, which ends a moment after the program.
constexpr int kEndOfJobPauses = 20;
constexpr DWORD kEndOfJobPauseMs = 100;

struct PendingRecord {
    char path[MAX_PATH];
};
static_assert(sizeof(PendingRecord) == 260);

constexpr char kPendingStoreName[] = "691E52C4-EB8D-42b0-9FC3-B06162500A13.bin";

std::string PendingStorePath() { return InWorkingFolder(kPendingStoreName); }
// Where the store is written in full before it takes the store's place, so that no moment finds it without its
// records. Only SYSTEM and the Administrators may write to the working folder.
// Named after the store, so that the working folder is judged once for both.
std::string NewPendingStorePath(const std::string& storePath) { return storePath.empty() ? "" : storePath + ".new"; }

File OpenStore(const std::string& storePath) {
    return File::Open(storePath, GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::vector<std::string> ReadRecords(const File& store) {
    std::vector<std::string> paths;
    for (PendingRecord record; store.ReadExact(WritableBytesOf(record));) {
        paths.push_back(TerminatedText(record.path).value_or(""));
    }
    return paths;
}

// The new record comes first. The folders that are kept while something started from them runs stay recorded.
bool RecordPending(const std::string& path) {
    const std::string storePath = PendingStorePath();
    Bytes records(sizeof(PendingRecord));
    if (!SetField(reinterpret_cast<PendingRecord*>(records.data())->path, path)) return false;
    for (const std::string& kept : ReadRecords(OpenStore(storePath))) {
        PendingRecord record{};
        if (kept != path && PathExists(FolderOf(kept)) && SetField(record.path, kept)) {
            const ByteView bytes = BytesOf(record);
            records.insert(records.end(), bytes.begin(), bytes.end());
        }
    }
    TemporaryFile written(NewPendingStorePath(storePath));
    return written && written.Fill(records) && written.MoveOver(storePath);
}

// The job of a run folder's programs, named after the folder: as unforeseeable, and open to SYSTEM and the
// Administrators alone. Its name outlasts the service's handles, and so a restart of the service, until the folder
// goes.
std::string JobNameOf(const std::string& runFolder) { return "Global\\TarnexRun-" + FileNameOf(runFolder); }

// The jobs of the folders that are kept, by name, held as long as their folders are: where the system would not make a
// job outlast its handles, its name lasts only while one is open.
std::mutex g_keptJobsLock;
std::map<std::string, Job> g_keptJobs;

void KeepJob(const std::string& runFolder, Job job) {
    const std::lock_guard lock(g_keptJobsLock);
    g_keptJobs[JobNameOf(runFolder)] = std::move(job);
}

Job TakeJob(const std::string& runFolder) {
    const std::string name = JobNameOf(runFolder);
    const std::lock_guard lock(g_keptJobsLock);
    if (const auto kept = g_keptJobs.find(name); kept != g_keptJobs.end()) {
        Job job = std::move(kept->second);
        g_keptJobs.erase(kept);
        return job;
    }
    return Job::Open(name);
}

constexpr DWORD kEndOfUnrunProgramMs = 5000;

// A kill of the service while it started a program leaves that suspended, as it was made. One that never ran is ended
// while its dropped file still waits in the watched folder, which the next pass runs; once that file went, it is let
// run: either way the program runs once. One made outside its job, where the system cannot make it inside or no job
// could be had, is found by its image.
void SettleProgramsThatNeverRan(const Job& job, const std::string& program) {
    const std::string dropped = g_strWatchDir + "\\" + FileNameOf(program);
    const auto settle = [&](const Process& process) {
        // What the program itself has made and not yet let run is its own.
        const auto image = process ? process.ImagePath() : std::nullopt;
        if (!image || !EqualsNoCase(*image, program) || !process.NeverRan()) return;
        if (!PathExists(dropped)) {
            TRACE(kTraceNormal, "A program that the service was ended before letting run runs now: %s", program);
            process.Resume();
        } else if (process.Terminate(ERROR_PROCESS_ABORTED)) {
            process.Wait(kEndOfUnrunProgramMs);
        }
    };
    constexpr DWORD kAccess = PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE;
    if (job) {
        for (const DWORD id : job.ProcessIds()) settle(Process::Open(id, kAccess));
    }
    for (const RunningProcess& running : ListProcesses()) {
        if (!EqualsNoCase(running.fileName, FileNameOf(program))) continue;
        const Process process = Process::Open(running.id, kAccess);
        if (process && !(job && job.Holds(process))) settle(process);
    }
}

// Removes a run folder once nothing runs from it, and then lets its job's name go. True when both are gone.
bool ClearRunFolder(const std::string& runFolder, const std::string& program) {
    Job job = TakeJob(runFolder);
    SettleProgramsThatNeverRan(job, program);
    // What a program started may still run from there.
    if (job && job.ActiveProcesses().value_or(1) > 0) {
        KeepJob(runFolder, std::move(job));
        return false;
    }
    if (PathExists(runFolder)) DeleteFolder(runFolder, false);
    if (PathExists(runFolder)) {
        if (job) KeepJob(runFolder, std::move(job));
        return false;
    }
    // When nothing runs any more and the folder is gone, the job's name goes with the job. Where it could not be let
    // go, the record stays for a later start.
    return !job || job.MakeTemporary();
}

bool IsExecutableName(const std::string& name) {
    return KindOfFile(name) == DroppedKind::Executable && name.find_first_of("/:*?<>\"") == name.npos;
}

// The form of the folders that UniqueName gives.
bool IsRunFolderName(std::string_view name) {
    return name.size() == 36 && std::ranges::all_of(name, [](unsigned char c) { return std::isxdigit(c) || c == '-'; });
}

std::string WithoutBackslash(const std::string& folder) {
    return folder.substr(0, folder.size() - std::min<size_t>(folder.size(), 1));
}

// What an earlier run left behind: a program's own folder in the working folder, or a program that an older version
// left directly in the temporary folder. Nothing for any other path, since anyone could write the store of an older
// version.
struct LeftOver {
    std::string path;
    bool isFolder;
};

std::optional<LeftOver> FindLeftOver(const std::string& recorded, bool ownStore) {
    if (!IsExecutableName(FileNameOf(recorded))) return std::nullopt;
    const std::string folder = FolderOf(recorded);
    if (EqualsNoCase(folder, TempFolder().value_or(""))) return LeftOver{recorded, false};
    const std::string runFolder = WithoutBackslash(folder);
    if (ownStore && IsRunFolderName(FileNameOf(runFolder)) &&
        EqualsNoCase(FolderOf(runFolder), WorkingFolder().value_or(""))) {
        return LeftOver{runFolder, true};
    }
    return std::nullopt;
}

// A program that an older version left in the temporary folder, or whatever a user put at its name once it was gone:
// whoever holds an opportunistic lock on that would have a deletion by name wait for them, and with it the start.
bool DeleteLeftProgram(const std::string& path) {
    const File program = File::OpenUnlessOplocked(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return program && program.MarkForDeletion();
}

// Removes what the records name, and the store once nothing of that is left.
void ClearRecorded(File store, const std::string& storePath, bool ownStore) {
    bool cleared = true;
    for (const std::string& recorded : ReadRecords(store)) {
        if (ServiceIsStopping()) return;
        const auto left = FindLeftOver(recorded, ownStore);
        if (!left) continue;
        // A folder that is gone may still have left its job's name.
        if (left->isFolder) {
            cleared = ClearRunFolder(left->path, recorded) && cleared;
        } else if (FileExists(left->path) && !DeleteLeftProgram(left->path)) {
            cleared = false;
        }
    }
    store.Close();
    if (cleared) DeleteFileA(storePath.c_str());
}

void ClearStore(const std::string& storePath, bool ownStore) {
    TRACE(kTraceNormal, "szStorageFilePath: ");
    TRACE(kTraceNormal, "%s", storePath);
    // Anyone may put a file where an older version kept its store and hold an opportunistic lock on it, which would
    // hold every start of the import. Such a file is left for a later start.
    File store = ownStore ? OpenStore(storePath) : File::OpenUnlessOplocked(storePath, GENERIC_READ, 0);
    if (!store) return;
    TRACE(kTraceNormal, "hFile != INVALID_HANDLE_VALUE");
    // An older version wrote its store as the service's account. One that a user has put in the temporary folder is
    // theirs, and is left to them: else anyone could name for deletion any program that another user keeps there. A
    // second name would lend them a file of the service's own.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!ownStore && !(GetFileInformationByHandle(store.Get(), &information) && information.nNumberOfLinks == 1 &&
                       !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsTrustedOwner(store.Get()))) {
        return;
    }
    ClearRecorded(std::move(store), storePath, ownStore);
}

// The program's own temporary files go where the program is.
std::string EnvironmentWithTemp(const std::string& folder) {
    std::string block;
    const Owned<char*, FreeEnvironmentStringsA> current(GetEnvironmentStringsA());
    for (const char* entry = current.Get(); entry && *entry; entry += std::strlen(entry) + 1) {
        const std::string_view text(entry);
        const std::string name = ToLower(std::string(text.substr(0, text.find('=', 1))));
        if (name != "temp" && name != "tmp") block.append(text).push_back('\0');
    }
    for (const char* name : {"TEMP=", "TMP="}) block.append(name).append(folder).push_back('\0');
    block.push_back('\0');
    return block;
}

// While this is open, the file can be neither written, renamed nor deleted. A link is not followed.
File OpenPinned(const std::string& path) {
    return File::Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

bool EndsWithMarker(const File& file) {
    uint8_t tail[kCompletionMarker.size()];
    return file.Seek(-std::ssize(tail), FILE_END) && file.ReadExact(tail) && BytesText(tail) == kCompletionMarker;
}

bool ForEachBlock(const File& file, const std::function<bool(ByteView)>& consume) {
    if (!file.Seek(0)) return false;
    Bytes block(kBlockSize);
    while (const auto size = file.Read(block)) {
        if (*size == 0) return true;
        if (ServiceIsStopping() || !consume(ByteView(block).first(*size))) break;
    }
    return false;
}

bool SameContent(const File& left, const File& right) {
    Bytes other;
    return left.Size() == right.Size() && ForEachBlock(left, [&](ByteView block) {
               other.resize(block.size());
               return right.ReadExact(other) && std::ranges::equal(block, other);
           });
}

// A move in two halves. The dropped file goes only once its fate is settled, so a service that is stopped or killed
// before that finds it again. The copy lies in a folder made for it alone, so that nothing that another user has left
// beside it is loaded with it.
class ExecutableMove {
public:
    explicit ExecutableMove(const std::string& source) : m_source(source) {}

    // Records the copy, and then makes its folder in the working folder and the job of the programs that run from it,
    // so that a kill at any moment leaves nothing that no record names. False when the folder cannot be had or the
    // copy cannot be recorded.
    bool Prepare(const std::string& working) {
        const auto folder = UniqueName(working);
        if (!folder || !FitsPath(JoinPath(*folder, FileNameOf(m_source))) ||
            !RecordPending(JoinPath(*folder, FileNameOf(m_source))) || !CreatePrivateFolder(*folder)) {
            return false;
        }
        m_folder = *folder;
        m_destination = JoinPath(m_folder, FileNameOf(m_source));
        AdminsOnlySecurity security;
        // Without one, the folder goes when the program ends.
        m_job = Job::Create(JobNameOf(m_folder), security.Attributes());
        return true;
    }

    const std::string& Destination() const { return m_destination; }
    HANDLE JobHandle() const { return m_job.Get(); }
    bool AnythingRuns() const {
        const auto runs = [&] { return m_job && m_job.ActiveProcesses().value_or(1) > 0; };
        for (int pause = 0; pause < kEndOfJobPauses && runs(); ++pause) {
            if (!Clock::PauseUnless(g_serviceStopping.Get(), kEndOfJobPauseMs)) break;
        }
        return runs();
    }

    // Makes the copy and pins it. Gives a Win32 status.
    DWORD Begin() {
        m_original = File::Open(m_source, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
        if (!m_original) return GetLastError();
        File copy = CreateFileAnew(m_destination);
        if (!copy) return GetLastError();
        if (!ForEachBlock(m_original, [&](ByteView block) { return copy.Write(block); })) {
            return IsBusyError(GetLastError()) ? GetLastError() : ERROR_WRITE_FAULT;
        }

        // A file that is open for writing cannot be started, so the copy is unguarded for a moment.
        copy.Close();
        m_copy = OpenPinned(m_destination);
        if (!m_copy) return GetLastError();
        return SameContent(m_original, m_copy) ? ERROR_SUCCESS : ERROR_FILE_INVALID;
    }

    // Holds the job for as long as its folder is kept.
    void Keep() { KeepJob(m_folder, std::move(m_job)); }

    // False while the dropped file stays, which a later pass would run again.
    bool Finish() {
        if (!m_original) return true;
        // A read-only file that stayed would run again with every pass.
        if (!DeleteFileAnyway(m_source)) return false;
        m_original.Close();
        m_copy.Close();
        return true;
    }

    // Removes the copy with its folder and whatever the program has left there. A folder that stays keeps its record
    // and its job's name for a later start or program.
    void Discard() {
        m_copy.Close();
        if (!m_folder.empty()) DeleteFolder(m_folder, false);
        if (m_folder.empty() || !PathExists(m_folder)) {
            m_job.MakeTemporary();
        } else if (m_job) {
            Keep();
        }
    }

private:
    std::string m_source;
    std::string m_folder;
    std::string m_destination;
    File m_original;
    File m_copy;
    Job m_job;
};

}  // namespace

bool HasCompletionMarker(const std::string& path) { return EndsWithMarker(File::OpenRead(path)); }

bool LaunchAutoImportExecutable(const std::string& path, const std::function<bool()>& beforeRun, HANDLE job) {
    File pinned = OpenPinned(path);
    if (!pinned || !HasCompletionMarker(path)) {
        TraceMessage(kReportLevel, kMsgNotImportable,
                     "Auto Import Executable failed signature validation file:" + path);
        return false;
    }

    TraceMessage(kMessageLevel, 0, "Importing an executable.");
    const std::string environment = EnvironmentWithTemp(WithoutBackslash(FolderOf(path)));
    Process process;
    RetryWhileBusy(path, "Attempting to auto-import executable.", [&]() -> DWORD {
        process = Process::Start({.application = path, .environment = environment, .job = job, .beforeRun = beforeRun});
        return process ? ERROR_SUCCESS : GetLastError();
    });
    pinned.Close();
    if (!process) {
        TraceMessage(kReportLevel, kMsgImportFile, "Failed to launch exe of IT install.");
        return false;
    }

    TraceMessage(kMessageLevel, 0, "Auto-Import executable started.");
    // The program may be an installer that is itself waiting for the service to stop.
    process.Wait(INFINITE, g_serviceStopping.Get());
    return true;
}

bool ImportExecutable(std::string& path, const File* log) {
    const auto working = WorkingFolder();
    // With no temporary folder at all, there is nowhere to run it from.
    if (!working && !TempFolder()) return true;
    if (!working) {
        WriteAutoImportLog(
            Format("%s is left for a later pass: the working folder in the temporary folder cannot be had.", path),
            log);
        return false;
    }
    // Folders of earlier programs that were kept while something that those started ran.
    ClearRecorded(OpenStore(PendingStorePath()), PendingStorePath(), true);
    ExecutableMove move(path);
    if (!move.Prepare(*working)) return true;

    const DWORD status = RetryWhileBusy(path, "Attempting to move auto-import executable to temporary folder.",
                                        [&] { return move.Begin(); });
    const bool copied = status == ERROR_SUCCESS;
    // The program is let run only once its dropped file is gone; while that stays, so that a later pass runs it.
    bool dropStays = false;
    const auto settle = [&] {
        dropStays = !move.Finish();
        return !dropStays;
    };
    const bool started = copied && LaunchAutoImportExecutable(move.Destination(), settle, move.JobHandle());
    if (!started && (!copied || dropStays || ServiceIsStopping())) {
        move.Discard();
        return !dropStays && !ServiceIsStopping();
    }
    move.Finish();
    path = move.Destination();
    // A program that a stop has left running, or whatever the program started and left running, keeps the folder and
    // its record until a later start or program finds nothing of them running. The copy itself goes now.
    if (!started || !(ServiceIsStopping() || move.AnythingRuns())) {
        move.Discard();
    } else {
        move.Keep();
    }
    return true;
}

void ClearPendingExecutables() {
    const std::string storePath = PendingStorePath();
    ClearStore(storePath, true);
    // What a kill left of a store that was being written.
    if (const std::string written = NewPendingStorePath(storePath); !written.empty()) DeleteFileA(written.c_str());
    // What an older version left directly in the temporary folder.
    if (const auto temp = TempFolder()) ClearStore(*temp + kPendingStoreName, false);
}

}  // namespace tarnex
