#define TRACE_SOURCE "package/AutoImport.cpp"

#include "package/ImportExecutable.h"

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "package/DroppedFile.h"
#include "package/ImportLog.h"
#include "package/TemporaryFile.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr size_t kBlockSize = 1 << 20;

struct PendingRecord {
    char path[MAX_PATH];
};
static_assert(sizeof(PendingRecord) == 260);

std::string PendingStorePath() { return InTempFolder(std::string("691E52C4-EB8D-42b0-9FC3-B06162500A13") + ".bin"); }

bool RecordPending(const std::string& path) {
    PendingRecord record{};
    return SetField(record.path, path) && CreateFileAnew(PendingStorePath()).Write(BytesOf(record));
}

// Any user can write the store, so its records must not reach beyond what the import itself leaves behind.
bool IsTemporaryExecutable(const std::string& path) {
    const std::string name = FileNameOf(path);
    return KindOfFile(name) == DroppedKind::Executable && name.find_first_of("/:*?<>\"") == name.npos &&
           EqualsNoCase(path, InTempFolder(name));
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
// before that finds it again.
class ExecutableMove {
public:
    explicit ExecutableMove(const std::string& source)
        : m_source(source), m_destination(InTempFolder(FileNameOf(source))) {}

    const std::string& Destination() const { return m_destination; }

    // Makes the copy and pins it. Gives a Win32 status.
    DWORD Begin() {
        m_original = File::Open(m_source, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
        if (!m_original) return GetLastError();
        File copy = CreateFileAnew(m_destination);
        if (!copy) return GetLastError();
        m_created = true;
        if (!RecordPending(m_destination)) return ERROR_CANNOT_MAKE;
        if (!ForEachBlock(m_original, [&](ByteView block) { return copy.Write(block); })) {
            return IsBusyError(GetLastError()) ? GetLastError() : ERROR_WRITE_FAULT;
        }

        // A file that is open for writing cannot be started, so the copy is unguarded for a moment.
        copy.Close();
        m_copy = OpenPinned(m_destination);
        if (!m_copy) return GetLastError();
        return SameContent(m_original, m_copy) ? ERROR_SUCCESS : ERROR_FILE_INVALID;
    }

    void Finish() {
        if (!m_original) return;
        // A read-only file that stayed would run again with every pass.
        SetFileAttributesA(m_source.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(m_source.c_str());
        m_original.Close();
        m_copy.Close();
    }

    void Cancel() {
        m_copy.Close();
        if (m_created) DeleteFileA(m_destination.c_str());
    }

private:
    std::string m_source;
    std::string m_destination;
    File m_original;
    File m_copy;
    bool m_created = false;
};

}  // namespace

bool HasCompletionMarker(const std::string& path) { return EndsWithMarker(File::OpenRead(path)); }

bool LaunchAutoImportExecutable(const std::string& path, const std::function<void()>& onStarted) {
    File pinned = OpenPinned(path);
    if (!pinned || !HasCompletionMarker(path)) {
        TraceMessage(kReportLevel, kMsgNotImportable,
                     "Auto Import Executable failed signature validation file:" + path);
        return false;
    }

    TraceMessage(kMessageLevel, 0, "Importing an executable.");
    Process process;
    RetryWhileBusy(path, "Attempting to auto-import executable.", [&]() -> DWORD {
        process = Process::Start({.application = path});
        return process ? ERROR_SUCCESS : GetLastError();
    });
    pinned.Close();
    if (!process) {
        TraceMessage(kReportLevel, kMsgImportFile, "Failed to launch exe of IT install.");
        return false;
    }

    onStarted();
    TraceMessage(kMessageLevel, 0, "Auto-Import executable started.");
    // The program may be an installer that is itself waiting for the service to stop.
    process.Wait(INFINITE, g_serviceStopping.Get());
    return true;
}

bool ImportExecutable(std::string& path) {
    ExecutableMove move(path);
    if (move.Destination().empty()) return true;

    const DWORD status = RetryWhileBusy(path, "Attempting to move auto-import executable to temporary folder.",
                                        [&] { return move.Begin(); });
    const bool copied = status == ERROR_SUCCESS;
    const bool started = copied && LaunchAutoImportExecutable(move.Destination(), [&] { move.Finish(); });
    if (!started && (!copied || ServiceIsStopping())) {
        move.Cancel();
        return !ServiceIsStopping();
    }
    move.Finish();
    path = move.Destination();
    return true;
}

void ClearPendingExecutables() {
    const std::string storePath = PendingStorePath();
    TRACE(kTraceNormal, "szStorageFilePath: ");
    TRACE(kTraceNormal, "%s", storePath);
    File store = File::Open(storePath, GENERIC_READ, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!store) return;
    TRACE(kTraceNormal, "hFile != INVALID_HANDLE_VALUE");

    bool cleared = true;
    for (PendingRecord record; store.ReadExact(WritableBytesOf(record));) {
        if (ServiceIsStopping()) return;
        const std::string path = TerminatedText(record.path).value_or("");
        if (IsTemporaryExecutable(path) && FileExists(path) && !DeleteFileA(path.c_str())) cleared = false;
    }
    store.Close();
    if (cleared) DeleteFileA(storePath.c_str());
}

}  // namespace tarnex
