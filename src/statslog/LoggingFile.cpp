// How a log is started, resumed, expired, closed and named.
#include "statslog/LoggingFile.h"

#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "Resource.h"

namespace tarnex {
namespace {

constexpr int kLogsPerDay = 999;

// Whoever may create files in the log folder may leave a link, or a second name of another file, under a log's name.
// The log writes to and renames only plain files with one name, so it never touches a file of someone else's.
void NoteRefusal(const std::string& path) {
    if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        TRACE(kTraceWarning, "CLoggingFile: %s is left alone, error %u\n", path, error);
    }
}

// A file that others hold open is moved aside, and noted only when that fails.
File OpenExclusively(const std::string& path, DWORD disposition) {
    File file = File::OpenPlain(path, GENERIC_READ | GENERIC_WRITE, 0, disposition);
    if (!file && GetLastError() != ERROR_SHARING_VIOLATION) NoteRefusal(path);
    return file;
}

// `folder` has at least two characters.
std::string DatedPath(const std::string& folder, const std::string& baseName, int number) {
    const bool isRoot = folder[folder.size() - 2] == ':';
    return folder + (isRoot ? "" : "\\") + baseName + Format("_%03d.htm", number);
}

}  // namespace

std::string CLoggingFile::BaseNameOfDay(const SYSTEMTIME& day) {
    return Format("%02d%02d%04d", day.wMonth, day.wDay, day.wYear);
}

// Nothing for a folder in which the log could not be finished: the dated name is the longer one.
std::optional<std::string> CLoggingFile::WorkingPath(const std::string& name) const {
    if (m_logFolder.size() < 2 || !FitsPath(DatedPath(m_logFolder, BaseNameOfDay({}), 0))) return std::nullopt;
    return m_logFolder + "\\" + name;
}

std::optional<std::string> CLoggingFile::MakeRotatedFileName(const std::string& folder, const std::string& baseName) {
    for (int number = 0; number < kLogsPerDay; ++number) {
        std::string candidate = DatedPath(folder, baseName, number);
        if (!PathExists(candidate)) return candidate;
    }
    return std::nullopt;
}

// A log without a base name counts as today's.
bool CLoggingFile::MoveToDatedName(const std::string& path, const std::string& baseName) const {
    TRACE(kTraceNormal, "Renaming the file to *.htm");
    TRACE(kTraceNormal, "Logfile path is %s\n", m_logFolder);
    const auto dated =
        MakeRotatedFileName(m_logFolder, baseName.empty() ? BaseNameOfDay(Clock::LocalTime()) : baseName);
    TRACE(kTraceNormal, "New file path is %s\n", dated.value_or(""));
    // Others may hold the file open, as long as they let it be renamed.
    const File file =
        File::OpenPlain(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!file) NoteRefusal(path);
    return file && dated && file.Rename(*dated);
}

// The working file is made anew. One with anything in it, or one that others hold open, is an earlier log that was
// never finished: it is kept under a dated name.
bool CLoggingFile::CreateWorkingFile(const std::string& path) {
    m_file = OpenExclusively(path, OPEN_EXISTING);
    const DWORD error = m_file ? ERROR_SUCCESS : GetLastError();
    if ((m_file && m_file.Size() != 0u) || error == ERROR_SHARING_VIOLATION) {
        m_file.Close();
        if (MoveToDatedName(path, "")) m_file = OpenExclusively(path, CREATE_NEW);
    } else if (error == ERROR_FILE_NOT_FOUND) {
        m_file = OpenExclusively(path, CREATE_NEW);
    }
    if (!m_file) return false;
    m_path = path;
    m_baseName.clear();
    m_headWritten = false;
    return true;
}

bool CLoggingFile::AppendTemplateFile(const char* name) {
    const File source = File::OpenRead(m_templateFolder + name, 0);
    if (!source) return false;
    if (!m_file) return true;
    bool copied = true;
    uint8_t chunk[260];
    while (const size_t length = source.Read(chunk).value_or(0)) copied &= m_file.Write(ByteView(chunk, length));
    return copied;
}

bool CLoggingFile::AppendTailendFile() {
    const bool copied = AppendTemplateFile("\\tailend.htm");
    m_file.Close();
    return copied;
}

bool CLoggingFile::OpenLogFile(const std::string& name) {
    TRACE(kTraceNormal, "Entering CLoggingFile::OpenLogFile()");
    bool opened = false;
    try {
        TRACE(kTraceNormal, "Log File: %s\n", m_logFolder);
        if (const auto path = WorkingPath(name); path && CreateWorkingFile(*path)) {
            opened = AppendHeaderFile();
        } else {
            TRACE(kTraceNormal, "CLoggingFile::OpenLogFile() Open");
        }
    } catch (...) {
        TRACE(kTraceNormal, "EXCEPTION: CLoggingFile::OpenLogFile()");
    }
    TRACE(kTraceNormal, "Exiting CLoggingFile::OpenLogFile()");
    return opened;
}

bool CLoggingFile::CloseLogFile(bool switchOff) {
    TRACE(kTraceNormal, "Entering CLoggingFile::CloseLogFile()");
    if (!m_file) return true;
    if (!AppendTailendFile()) return false;

    TRACE(kTraceNormal, "File name to find: %s\n", m_path);
    const bool named = !PathExists(m_path) || MoveToDatedName(m_path, m_baseName);
    if (switchOff) {
        WriteInfoNumber("LoggingStatus", 0);
        WriteInfoNumber("LogElapsedTime", 0);
    }
    // A log that goes on in the next day's file keeps the seconds of its earlier run.
    if (switchOff) m_resumed = false;
    TRACE(kTraceNormal, "Exiting CLoggingFile::CloseLogFile()");
    return named;
}

void CLoggingFile::NoteAdapter() {
    m_adapterMac = GetAdapterMacString();
    GetBandString();
}

void CLoggingFile::ResetLogState() {
    m_file.Close();
    m_tickIdle = true;
    m_untimedTicks = 0;
    m_lastChange = m_headWritten = m_blocksWritten = m_resumed = false;
    GetRegistryValues();
    NoteAdapter();
}

bool CLoggingFile::StartLogging() {
    TRACE(kTraceNormal, "Entering CLoggingFile::StartLogging()");
    // A start request can overtake the stop request that was to close the last log.
    if (m_file) CloseLogFile(false);
    GetRegistryValues();
    TRACE(kTraceNormal, "CLoggingFile::LoadString():GetRegistryValues\n");
    if (!HasTemplateFolder() || (!HasAdapter() && !InitAdapter())) return false;

    TRACE(kTraceNormal, "CLoggingFile::StartLogging(): After InitAdapter()");
    const std::string name = LoadResourceText(m_instance, IDS_LOG_WORKING_FILE);
    TRACE(kTraceNormal, "CLoggingFile::LoadString(): LoadString\n");
    m_startTime = Clock::Now();
    ResetLogState();

    TRACE(kTraceNormal, "CLoggingFile::StartLogging(): Calling OpenLogFile() %s\n", name);
    const bool started = OpenLogFile(name);
    TRACE(kTraceNormal, "Exiting CLoggingFile::StartLogging()");
    return started;
}

void CLoggingFile::StopLogging() {
    TRACE(kTraceNormal, "Entering CLoggingFile::StopLogging()");
    CloseLogFile(true);
    TRACE(kTraceNormal, "Exiting CLoggingFile::StopLogging()");
}

// Without one, the templates would be looked for in the root of the drive, where any user may leave files.
bool CLoggingFile::HasTemplateFolder() const {
    if (!m_templateFolder.empty()) return true;
    TRACE(kTraceWarning, "CLoggingFile: no template folder, no log is started\n");
    return false;
}

// The earlier run's working file, or a new one when that cannot be opened.
bool CLoggingFile::ReopenWorkingFile(const std::string& path) {
    m_file = OpenExclusively(path, OPEN_EXISTING);
    if (m_file && m_file.Seek(0, FILE_END)) {
        TRACE(kTraceNormal, "File Open suceeded\n");
        TRACE(kTraceNormal, "Bytes at end %d\n", static_cast<uint32_t>(m_file.Size().value_or(0)));
        return true;
    }
    m_file.Close();
    return PathExists(path) && CreateWorkingFile(path) && AppendHeaderFile();
}

bool CLoggingFile::Init_ResumeLogging() {
    TRACE(kTraceNormal, "Entering CLoggingFile::Init_ResumeLogging()");
    GetRegistryValues();
    NoteAdapter();
    const std::string path = WorkingPath(LoadResourceText(m_instance, IDS_LOG_WORKING_FILE)).value_or("");
    TRACE(kTraceNormal, "CLoggingFile::OpenLogFile() File Name %s\n", path);

    m_resumed = HasTemplateFolder() && ReopenWorkingFile(path);
    if (m_resumed) {
        m_path = path;
        m_startTime = Clock::Now();
        m_carriedElapsed.reset();
        m_blocksWritten = true;
        m_file.Write(kEndOfTable);
        m_baseName = BaseNameOfDay(Clock::LocalTime());
    }
    TRACE(kTraceNormal, "Exiting CLoggingFile::Init_ResumeLogging()");
    return m_resumed;
}

bool CLoggingFile::IsLogTimeExpired() {
    TRACE(kTraceNormal, "Entering CLoggingFile::IsLogTimeExpired()");
    const int32_t limit = ReadInfoNumber("LogExpireTime");
    TRACE(kTraceNormal, "%d", limit);
    const std::time_t now = Clock::Now();
    auto elapsed = static_cast<uint32_t>(now - m_startTime);
    const uint32_t previous = ReadInfoNumber("LogElapsedTime");
    const uint32_t longestGap = (2 + std::exchange(m_untimedTicks, 0)) * PassSeconds(ReadInfoNumber("LogFreq"));

    if (m_resumed) {
        if (!m_carriedElapsed) m_carriedElapsed = previous;
        elapsed += *m_carriedElapsed;
    } else if (static_cast<int32_t>(elapsed - previous) > static_cast<int32_t>(longestGap)) {
        m_file.Write("<tr><td colspan=\"1000\"><p align=\"center\">Resume after standby or hibernate</p></td></tr>");
        m_startTime = now;
    }

    const bool expired = elapsed >= static_cast<uint32_t>(limit);
    WriteInfoNumber("LogElapsedTime", expired ? 0 : elapsed);
    TRACE(kTraceNormal, "Exiting CLoggingFile::IsLogTimeExpired()");
    return expired;
}

}  // namespace tarnex
