// How a log is started, resumed, expired, closed and named.
#include "statslog/LoggingFile.h"

#include <tuple>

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

// A working file that is there, but that others hold open or that cannot be written, is an earlier log too.
bool IsEarlierLog(DWORD openError) { return openError != ERROR_FILE_NOT_FOUND && openError != ERROR_CANT_ACCESS_FILE; }

std::string DatedName(const std::string& baseName, int number) { return baseName + Format("_%03d.htm", number); }

// `folder` has at least two characters.
std::string DatedPath(const std::string& folder, const std::string& name) {
    const bool isRoot = folder[folder.size() - 2] == ':';
    return folder + (isRoot ? "" : "\\") + name;
}

// A log's first Date and Time block says which day it belongs to, and comes right after the header.
constexpr std::string_view kDateMark = "<i>Date:</i> ";
constexpr size_t kDaySearchBytes = 64 * 1024;

bool IsDigits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The base name of the day in the log's first Date and Time block ("MM/DD/YYYY"); empty when there is none.
std::string DayInLog(const File& log) {
    Bytes start(kDaySearchBytes);
    const auto read = log.Seek(0) ? log.Read(start) : std::nullopt;
    if (!read) return "";
    const std::string_view text(reinterpret_cast<const char*>(start.data()), *read);
    const size_t mark = text.find(kDateMark);
    if (mark == std::string_view::npos) return "";
    const std::string_view date = text.substr(mark + kDateMark.size(), 10);
    if (date.size() != 10 || date[2] != '/' || date[5] != '/') return "";
    std::string day;
    for (const auto& [from, length] : {std::pair{0, 2}, {3, 2}, {6, 4}}) day += date.substr(from, length);
    return IsDigits(day) ? day : "";
}

std::optional<SYSTEMTIME> LastWritten(const File& log) {
    FILETIME written, local;
    SYSTEMTIME day;
    if (!GetFileTime(log.Get(), nullptr, nullptr, &written) || !FileTimeToLocalFileTime(&written, &local) ||
        !FileTimeToSystemTime(&local, &day)) {
        return std::nullopt;
    }
    return day;
}

bool IsBeforeToday(const SYSTEMTIME& day) {
    const SYSTEMTIME today = Clock::LocalTime();
    return std::tie(day.wYear, day.wMonth, day.wDay) < std::tie(today.wYear, today.wMonth, today.wDay);
}

bool EndsWith(const File& log, const std::optional<Bytes>& tail) {
    const auto size = log.Size();
    if (!tail || tail->empty() || !size || *size < tail->size()) return false;
    Bytes end(tail->size());
    return log.Seek(-static_cast<int64_t>(tail->size()), FILE_END) && log.ReadExact(end) && end == *tail;
}

}  // namespace

std::string CLoggingFile::BaseNameOfDay(const SYSTEMTIME& day) {
    return Format("%02d%02d%04d", day.wMonth, day.wDay, day.wYear);
}

// Nothing for a folder in which the log could not be finished: the dated name is the longer one.
std::optional<std::string> CLoggingFile::WorkingPath(const std::string& name) const {
    if (m_logFolder.size() < 2 || !FitsPath(DatedPath(m_logFolder, DatedName(BaseNameOfDay({}), 0)))) {
        return std::nullopt;
    }
    return InLogFolder(name);
}

// Once for each log: a link on the folder's path that is changed later leads none of the log's files elsewhere.
bool CLoggingFile::PinLogFolder() {
    m_pinnedFolder = PinnedFolder::Open(m_logFolder);
    if (m_pinnedFolder) return true;
    if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        TRACE(kTraceWarning, "CLoggingFile: no log in %s, error %u\n", m_logFolder, error);
    }
    return false;
}

// An earlier log that cannot be opened is moved aside, and noted only when that fails.
File CLoggingFile::OpenExclusively(const std::string& name, DWORD disposition) const {
    File file = m_pinnedFolder.OpenPlain(name, GENERIC_READ | GENERIC_WRITE, 0, disposition);
    if (!file && !(disposition == OPEN_EXISTING && IsEarlierLog(GetLastError()))) NoteRefusal(InLogFolder(name));
    return file;
}

std::optional<std::string> CLoggingFile::MakeRotatedFileName(const std::string& baseName) const {
    for (int number = 0; number < kLogsPerDay; ++number) {
        std::string candidate = DatedName(baseName, number);
        if (!m_pinnedFolder.Holds(candidate)) return candidate;
    }
    return std::nullopt;
}

// A log without a base name counts as today's.
bool CLoggingFile::MoveToDatedName(const std::string& name, const std::string& baseName) const {
    TRACE(kTraceNormal, "Renaming the file to *.htm");
    TRACE(kTraceNormal, "Logfile path is %s\n", m_logFolder);
    const auto dated = MakeRotatedFileName(baseName.empty() ? BaseNameOfDay(Clock::LocalTime()) : baseName);
    TRACE(kTraceNormal, "New file path is %s\n", dated ? DatedPath(m_logFolder, *dated) : "");
    // Others may hold the file open, as long as they let it be renamed.
    const File file =
        m_pinnedFolder.OpenPlain(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (!file) NoteRefusal(InLogFolder(name));
    return file && dated && file.Rename(m_pinnedFolder, *dated);
}

// The working file is made anew. One with anything in it, or one that cannot be opened, is an earlier log that was
// never finished: it is kept under a dated name.
bool CLoggingFile::CreateWorkingFile(const std::string& name) {
    m_file = OpenExclusively(name, OPEN_EXISTING);
    const DWORD error = m_file ? ERROR_SUCCESS : GetLastError();
    if (m_file ? m_file.Size() != 0u : IsEarlierLog(error)) {
        m_file.Close();
        if (MoveToDatedName(name, "")) m_file = OpenExclusively(name, CREATE_NEW);
    } else if (error == ERROR_FILE_NOT_FOUND) {
        m_file = OpenExclusively(name, CREATE_NEW);
    }
    if (!m_file) return false;
    m_path = InLogFolder(name);
    m_workingName = name;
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
        if (WorkingPath(name) && PinLogFolder() && CreateWorkingFile(name)) {
            opened = AppendHeaderFile();
        } else {
            m_pinnedFolder.Close();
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
    if (!AppendTailendFile()) {
        m_pinnedFolder.Close();
        return false;
    }

    TRACE(kTraceNormal, "File name to find: %s\n", m_path);
    const bool named = !m_pinnedFolder.Holds(m_workingName) || MoveToDatedName(m_workingName, m_baseName);
    m_pinnedFolder.Close();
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

// A process killed between the tail and the rename leaves a finished log under the working name, and one killed before
// midnight leaves a day's log that the next day's rows must not follow. A tick past midnight writes a change of
// association into the day's log before its row begins the new day's, so the log's own day counts too. An empty file
// is no log of any day.
bool CLoggingFile::IsFinishedLog() const {
    if (m_file.Size() == 0u) return false;
    const File tail = File::OpenRead(m_templateFolder + "\\tailend.htm", 0);
    if (EndsWith(m_file, tail ? tail.ReadToEnd(kDaySearchBytes) : std::nullopt)) return true;
    if (const std::string day = DayInLog(m_file); !day.empty() && day != BaseNameOfDay(Clock::LocalTime())) return true;
    const auto written = LastWritten(m_file);
    return written && IsBeforeToday(*written);
}

// The day that an earlier log belongs to, as far as it tells; empty for today. One that cannot be written, or that
// others hold open, tells it as far as they let it be read.
std::string CLoggingFile::DayOfEarlierLog(const std::string& name) const {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    File opened;
    if (!m_file) opened = m_pinnedFolder.OpenPlain(name, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (!m_file && !opened) opened = m_pinnedFolder.OpenPlain(name, 0, kShareAll, OPEN_EXISTING);
    const File& log = m_file ? m_file : opened;
    if (!log) return "";
    if (std::string day = DayInLog(log); !day.empty()) return day;
    const auto written = LastWritten(log);
    return written && IsBeforeToday(*written) ? BaseNameOfDay(*written) : "";
}

// The earlier run's working file, or, when that is there but cannot be opened or was finished, a new one beside it.
bool CLoggingFile::ReopenWorkingFile(const std::string& name) {
    if (!PinLogFolder()) return false;
    m_file = OpenExclusively(name, OPEN_EXISTING);
    if (m_file && !IsFinishedLog() && m_file.Seek(0, FILE_END)) {
        TRACE(kTraceNormal, "File Open suceeded\n");
        TRACE(kTraceNormal, "Bytes at end %d\n", static_cast<uint32_t>(m_file.Size().value_or(0)));
        m_workingName = name;
        // Killed right after the file was made: without a header template it stays without one.
        if (m_file.Size() == 0u) AppendHeaderFile();
        return true;
    }
    const bool isThere = m_file || IsEarlierLog(GetLastError());
    const std::string day = isThere ? DayOfEarlierLog(name) : "";
    m_file.Close();
    if (isThere && MoveToDatedName(name, day) && CreateWorkingFile(name) && AppendHeaderFile()) return true;
    if (!m_file) m_pinnedFolder.Close();
    return false;
}

bool CLoggingFile::Init_ResumeLogging() {
    TRACE(kTraceNormal, "Entering CLoggingFile::Init_ResumeLogging()");
    GetRegistryValues();
    NoteAdapter();
    const std::string name = LoadResourceText(m_instance, IDS_LOG_WORKING_FILE);
    const auto path = WorkingPath(name);
    TRACE(kTraceNormal, "CLoggingFile::OpenLogFile() File Name %s\n", path.value_or(""));

    m_resumed = path && HasTemplateFolder() && ReopenWorkingFile(name);
    if (m_resumed) {
        m_path = *path;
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
    // A frequency of years may be asked for, and a few of its passes do not fit into 32 bits.
    const int64_t longestGap = (int64_t{2} + std::exchange(m_untimedTicks, 0)) * PassSeconds(ReadInfoNumber("LogFreq"));

    if (m_resumed) {
        if (!m_carriedElapsed) m_carriedElapsed = previous;
        elapsed += *m_carriedElapsed;
    } else if (static_cast<int32_t>(elapsed - previous) > longestGap) {
        m_file.Write("<tr><td colspan=\"1000\"><p align=\"center\">Resume after standby or hibernate</p></td></tr>");
        m_startTime = now;
    }

    const bool expired = elapsed >= static_cast<uint32_t>(limit);
    WriteInfoNumber("LogElapsedTime", expired ? 0 : elapsed);
    TRACE(kTraceNormal, "Exiting CLoggingFile::IsLogTimeExpired()");
    return expired;
}

}  // namespace tarnex
