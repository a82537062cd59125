#include "firmware/iZMGMonitor.h"

#include "common/OsVersion.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "suite/Names.h"

namespace tarnex {
namespace {

constexpr DWORD kFlowStarted = 1104;
constexpr DWORD kFlowFinished = 1105;

constexpr struct {
    DWORD id;
    const char* event;
    const char* message;
} kItems[] = {
    {1101, kKnrUpdateEvent, "iZMG - WLAN Dadavavu Profile sync enablement state changed"},
    {1102, nullptr, "iZMG - Unknown WLAN network setup"},
    {1103, "Global\\IZMG_VX_WATCHDOG_EXPIRED_EVENT", "iZMG - Secure WLAN network unavailable"},
    {kFlowStarted, "Global\\IZMG_VX_LINK_SENSITIVE_FLOW_EVENT", "iZMG - WLAN VX Link sensitive flow started"},
    {kFlowFinished, "Global\\IZMG_WLAN_INTERFACE_FINISHED_EVENT", "iZMG - WLAN VX Link sensitive flow finished"},
};

constexpr const char* kSources[] = {"Quelt(R) ZMG", "Quelt(R) VX Application"};
constexpr WORD kCategory = 1;
// How much older than the monitor a record may be.
constexpr DWORD kGraceSeconds = 30;

constexpr DWORD kSeekBufferSize = 560;
constexpr DWORD kReadBufferSize = 2240;
// The most that the system lets one read ask for.
constexpr DWORD kBufferLimit = 0x7FFFF;

// The system only pulses the log's event, so nothing announces a record that arrives while the worker is not waiting.
// The worker therefore looks again soon after it was busy, and now and then for what arrived during such a look.
constexpr DWORD kRecheckSoonMs = 250;
constexpr DWORD kRecheckIdleMs = 5000;

// "LfLe", which begins every record after its length.
constexpr DWORD kLogSignature = 0x654C664C;

struct LogRead {
    Bytes records;
    DWORD error = ERROR_SUCCESS;
    DWORD required = 0;
};

// A read does not move on from a record that is larger than its buffer, so the buffer grows to hold it.
LogRead ReadRecords(HANDLE log, DWORD flags, DWORD recordNumber, DWORD size) {
    for (;;) {
        LogRead read{Bytes(size)};
        DWORD count = 0;
        if (!ReadEventLogA(log, flags, recordNumber, read.records.data(), size, &count, &read.required)) {
            read.error = GetLastError();
            count = 0;
        }
        read.records.resize(std::min(count, size));
        if (read.error != ERROR_INSUFFICIENT_BUFFER || read.required <= size || read.required > kBufferLimit) {
            return read;
        }
        size = read.required;
    }
}

LogRead ReadNextRecords(HANDLE log) {
    return ReadRecords(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, kReadBufferSize);
}

// A record begins with its length and the log's signature, and ends with its length again.
bool IsWholeRecord(const EVENTLOGRECORD& header, ByteView records) {
    if (header.Reserved != kLogSignature || header.Length < sizeof header + sizeof(DWORD)) return false;
    return header.Length <= records.size() &&
           ReadRecord<DWORD>(records, header.Length - sizeof(DWORD)) == header.Length;
}

void SetInControl(bool inControl) {
    CRegApi key;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, kSuiteKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
    key.SetValue("iZMGInControl", DWORD{inControl});
}

void TraceReadFailure(DWORD error) {
    TRACE(kTraceNormal, "iZMG - Failed to read Event Log");
    TraceMessage(kMessageLevel, error,
                 error == ERROR_EVENTLOG_FILE_CHANGED ? "iZMG - The event log file has changed between read operations"
                                                      : "iZMG - Failed to read Windows Events Log");
}

}  // namespace

std::unique_ptr<CiZMGMonitor> g_pIZMGMonitor;
Thread g_hIZMGMonitorThread;

bool CEventItem::Init(DWORD id, const char* name, const char* message) {
    m_id = id;
    m_message = message;
    m_event.Close();
    return !name || CreateNotifyEvents(name);
}

bool CEventItem::CreateNotifyEvents(const char* name) {
    m_event = Event::CreateOpen(ResetMode::Manual, name);
    return static_cast<bool>(m_event);
}

bool CEventItem::ProcessEvent() const {
    TRACE(kTraceNormal, "iZMG - CEventItem::ProcessEvent() - ID: %04d Message: %s\n", m_id, m_message ? m_message : "");
    if (g_bVistaOrLater) {
        TRACE(kTraceNormal, "NO LOG INTERFACE IN VISTA\n");
        TraceMessage(kReportLevel, 0, "iZMG - No Vista support");
    } else if (m_message && g_hEvTrace != 0) {
        TraceMessage(kReportLevel, m_id, m_message);
    }
    if (!m_event) return true;
    const bool pulsed = m_event.Pulse();
    TRACE(kTraceNormal, "iZMG - SetEvent - ID: %04d - Result: %d\n", m_id, pulsed);
    return pulsed;
}

CiZMGMonitor::CiZMGMonitor() : m_startTime(static_cast<DWORD>(Clock::Now())) {}

DWORD CiZMGMonitor::Start() {
    if (const DWORD error = InitEventItems(); error != 0) return error;
    CreateMonitorEvent(EVENT_THREAD_SHUTDOWN, ResetMode::Auto, nullptr);
    CreateMonitorEvent(EVENT_THREAD_EXITED, ResetMode::Auto, nullptr);
    // A log that cannot be opened now is opened by the worker's next look, and so is not given up for the run.
    if (!RegisterWindowsEventLog(ReadFrom::NewRecords)) DeregisterWindowsEventLog();

    // Before the worker runs, or this could undo what its first record says.
    SetInControl(false);
    g_hIZMGMonitorThread = Thread::Start([this] { return IZMGMonitorWorkerThread(this); });
    if (!g_hIZMGMonitorThread) return GetLastError() != 0 ? GetLastError() : kMonitorFailed;
    SetThreadId(g_hIZMGMonitorThread.Id());
    return 0;
}

DWORD CiZMGMonitor::InitEventItems() {
    static_assert(std::size(kItems) == std::tuple_size_v<decltype(m_items)>);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].Init(kItems[i].id, kItems[i].event, kItems[i].message)) continue;
        TraceMessage(kMessageLevel, GetLastError(), "iZMG - Failed to Init Event");
        return kMonitorFailed;
    }
    return 0;
}

DWORD CiZMGMonitor::CreateMonitorEvent(MonitorEvent index, ResetMode mode, const char* name) {
    Event& event = m_events[index];
    if (!event) event = Event::Create(mode, name);
    if (event) return ERROR_SUCCESS;
    TraceMessage(kMessageLevel, kMonitorFailed, "iZMG - CreateMonitorEvent() failed to create events\n");
    return GetLastError();
}

void CiZMGMonitor::ClearMonitorEvents() {
    for (Event& event : m_events) event.Close();
}

bool CiZMGMonitor::RegisterWindowsEventLog(ReadFrom start) {
    Event& changed = m_events[EVENT_EVENTLOG_CHANGED];
    if (!changed) changed = Event::Create(ResetMode::Manual);
    if (!changed) return false;

    m_hWindowsEventsLog = decltype(m_hWindowsEventsLog)(OpenEventLogA(nullptr, "Application"));
    if (!m_hWindowsEventsLog) {
        TraceMessage(kMessageLevel, GetLastError(), "iZMG - Failed to RegisterWindowsEventLog");
        return false;
    }
    if (start == ReadFrom::NewRecords && !SeekWindowsEventLog()) {
        TraceMessage(kMessageLevel, kMonitorNoLog, "iZMG - Failed to SeekWindowsEventLog");
    }
    return NotifyChangeEventLog(m_hWindowsEventsLog.Get(), changed.Get());
}

void CiZMGMonitor::DeregisterWindowsEventLog() { m_hWindowsEventsLog.Close(); }

// Reads the newest record, so that the reads after it give only what is written later.
bool CiZMGMonitor::SeekWindowsEventLog() {
    const HANDLE log = m_hWindowsEventsLog.Get();
    DWORD oldest = 0;
    DWORD count = 0;
    if (!GetOldestEventLogRecord(log, &oldest) || !GetNumberOfEventLogRecords(log, &count)) {
        TRACE(kTraceNormal, "iZMG - SeekWindowsEventLog Failed");
        return false;
    }
    const DWORD newest = oldest + count - 1;
    TRACE(kTraceNormal, "iZMG - # Records: %d, Newest record index %d\n", count, newest);

    const LogRead read = ReadRecords(log, EVENTLOG_SEEK_READ | EVENTLOG_BACKWARDS_READ, newest, kSeekBufferSize);
    if (read.error != ERROR_SUCCESS) {
        TRACE(kTraceNormal, "iZMG - Faile to seek Events Log");
        TraceMessage(kMessageLevel, read.error, "iZMG - Failed to seek Windows Events Log");
        return false;
    }
    if (const auto record = ReadRecord<EVENTLOGRECORD>(read.records)) {
        TRACE(kTraceNormal, "iZMG - Newest Event: Index: %4lu, ID: %5lu, Type: %lu, Category: %lu\n",
              record->RecordNumber, record->EventID, record->EventType, record->EventCategory);
        TraceMessage(kReportLevel, record->RecordNumber, "iZMG - Seek to top of Windows Event Log");
    }
    return true;
}

DWORD CiZMGMonitor::IZMGMonitorWorkerThread(CiZMGMonitor* monitor) {
    TRACE(kTraceNormal, "iZMG - CiZMGMonitor::IZMGMonitorWorkerThread() Loop starting\n");
    DWORD exitCode = kMonitorNotRunning;
    try {
        exitCode = monitor->WatchEventLog();
    } catch (...) {
        TraceMessage(kMessageLevel, kMonitorNotRunning, "iZMG - received an unknown error");
    }
    TRACE(kTraceNormal, "iZMG - CiZMGMonitor::IZMGMonitorWorkerThread() Exit\n");
    monitor->m_events[EVENT_THREAD_EXITED].Set();
    return exitCode;
}

DWORD CiZMGMonitor::WatchEventLog() {
    for (DWORD timeoutMs = kRecheckSoonMs;;) {
        const HANDLE events[] = {m_events[0].Get(), m_events[1].Get(), m_events[2].Get()};
        const DWORD woken = Clock::WaitAny(events, timeoutMs);
        if (woken == WAIT_TIMEOUT) {
            timeoutMs = RecheckEventLog() ? kRecheckSoonMs : kRecheckIdleMs;
            continue;
        }
        if (woken == EVENT_THREAD_SHUTDOWN) {
            TRACE(kTraceNormal,
                  "iZMG - CiZMGMonitor::IZMGMonitorWorkerThread() received EVENT_THREAD_SHUTDOWN event\n");
            return 0;
        }
        if (woken != EVENT_EVENTLOG_CHANGED) return GetLastError();

        TRACE(kTraceNormal, "iZMG - CiZMGMonitor::IZMGMonitorWorkerThread() received EVENT_EVENTLOG_CHANGED event\n");
        m_events[EVENT_EVENTLOG_CHANGED].Reset();
        if (const DWORD error = ReadEventLog(); error != 0) {
            TraceReadFailure(error);
            ReadEventLog();
        }
        timeoutMs = kRecheckSoonMs;
    }
}

// True when there were new records. Unlike an announced read, it traces nothing when there are none.
bool CiZMGMonitor::RecheckEventLog() {
    if (!m_hWindowsEventsLog) {
        // Read from its first record, so that nothing written while it was closed is missed; the monitor's start time
        // keeps out what is older.
        if (RegisterWindowsEventLog(ReadFrom::FirstRecord)) return true;
        DeregisterWindowsEventLog();
        return false;
    }
    LogRead read = ReadNextRecords(m_hWindowsEventsLog.Get());
    if (read.error == ERROR_EVENTLOG_FILE_CHANGED) {
        ReopenEventLog();
        TraceReadFailure(read.error);
        // The new log may already hold records.
        return true;
    }
    if (read.records.empty()) return false;
    ProcessToEnd(std::move(read.records));
    return true;
}

// Every record of a log that was cleared is newer than the monitor, the one whose notification told of the clear
// among them, so the new log is read from its first record.
void CiZMGMonitor::ReopenEventLog() {
    DeregisterWindowsEventLog();
    m_events[EVENT_EVENTLOG_CHANGED].Reset();
    // Else the next look tries again.
    if (!RegisterWindowsEventLog(ReadFrom::FirstRecord)) DeregisterWindowsEventLog();
}

DWORD CiZMGMonitor::ReadEventLog() {
    const HANDLE log = m_hWindowsEventsLog.Get();
    if (!log) {
        TRACE(kTraceNormal, "iZMG - Invalid m_hWindowsEventsLog");
        return kMonitorNoLog;
    }
    if (DWORD oldest = 0; !GetOldestEventLogRecord(log, &oldest)) {
        TRACE(kTraceFailure, "iZMG - failed GetOldestEventLogRecord() - %d", GetLastError());
        return kMonitorNoLog;
    }

    LogRead read = ReadNextRecords(log);
    if (read.error == ERROR_HANDLE_EOF) {
        TRACE(kTraceNormal, "iZMG - CiZMGMonitor::ReadEventLog - Failed to read Event - EOF");
    } else if (read.error != ERROR_SUCCESS) {
        TRACE(kTraceNormal, "iZMG - CiZMGMonitor::ReadEventLog - Failed to read Event - code: %d, Bytes required: %d",
              read.error, read.required);
    }
    if (read.error == ERROR_EVENTLOG_FILE_CHANGED) ReopenEventLog();
    ProcessToEnd(std::move(read.records));
    return read.error;
}

// Processes what a read gave, and then the rest of the log.
void CiZMGMonitor::ProcessToEnd(Bytes records) const {
    while (!records.empty() && !g_serviceStopping.Wait(0)) {
        ProcessRecords(records);
        records = ReadNextRecords(m_hWindowsEventsLog.Get()).records;
    }
}

void CiZMGMonitor::ProcessRecords(ByteView records) const {
    while (const auto header = ReadRecord<EVENTLOGRECORD>(records)) {
        if (!IsWholeRecord(*header, records)) {
            // Records lie on whole words, so the next one begins at one of the words behind the damaged one.
            records = records.subspan(sizeof(DWORD));
            continue;
        }
        const ByteView record = records.first(header->Length);
        records = records.subspan(header->Length);

        TRACE(kTraceNormal, "iZMG - CiZMGMonitor::ReadEventLog - ID: %lu Type: %d", header->EventID, header->EventType);
        const auto item = std::ranges::find(m_items, DWORD{LOWORD(header->EventID)}, &CEventItem::GetId);
        if (item == m_items.end() || !IsAccepted(*header, record)) continue;

        if (item->GetId() == kFlowStarted) {
            TRACE(kTraceNormal, "iZMG - Set iZMG in control");
            SetInControl(true);
        } else if (item->GetId() == kFlowFinished) {
            TRACE(kTraceNormal, "iZMG - Set iZMG not in control");
            SetInControl(false);
        }
        item->ProcessEvent();
    }
}

bool CiZMGMonitor::IsAccepted(const EVENTLOGRECORD& header, ByteView record) const {
    if (header.EventCategory != kCategory || header.TimeGenerated + kGraceSeconds <= m_startTime) return false;
    const auto source = TerminatedText(BytesText(record.subspan(sizeof header)));
    return source && std::ranges::any_of(kSources, [&](const char* name) { return EqualsNoCase(*source, name); });
}

DWORD CiZMGMonitor::KillMonitorThread() {
    if (m_events[EVENT_THREAD_SHUTDOWN].Set() && IsThreadExited()) return 0;
    TraceMessage(kMessageLevel, kMonitorFailed, "iZMG - KillMonitorThread - failed to kill thread");
    // A wait that times out leaves no error behind.
    return GetLastError() != 0 ? GetLastError() : ERROR_TIMEOUT;
}

bool CiZMGMonitor::IsThreadExited() const {
    if (m_events[EVENT_THREAD_EXITED].Wait(kIZMGStopTimeoutMs)) return true;
    TRACE(kTraceNormal, "iZMG - CiZMGMonitor::IsThreadExited() waiting abadones or timeout\n");
    TraceMessage(kMessageLevel, kMonitorFailed, "iZMG - exit timeout\n");
    return false;
}

DWORD StartIZMGMonitor() {
    if (g_pIZMGMonitor && g_pIZMGMonitor->GetThreadId() != 0) return 0;

    DWORD error = 0;
    try {
        g_pIZMGMonitor = std::make_unique<CiZMGMonitor>();
        error = g_pIZMGMonitor->Start();
    } catch (...) {
        if (g_pIZMGMonitor) TRACE(kTraceNormal, "iZMG - StartIZMGMonitor - Unknown Exception");
        error = g_pIZMGMonitor ? kMonitorFailed : kMonitorNotCreated;
    }
    if (error == 0) return 0;

    TRACE(kTraceNormal, "iZMG - StartIZMGMonitor() Error Exception\n");
    TraceMessage(kMessageLevel, kMonitorNotRunning, "iZMG - StartIZMGMonitor - failed to start");
    // Otherwise the stop would wait for a worker that never ran.
    g_pIZMGMonitor.reset();
    return error;
}

DWORD StopIZMGMonitor() {
    TRACE(kTraceNormal, "iZMG - CiZMGMonitor::StopIZMGMonitor() enters\n");
    if (!g_pIZMGMonitor) return kMonitorNotRunning;

    if (g_pIZMGMonitor->KillMonitorThread() == 0) {
        g_pIZMGMonitor->DeregisterWindowsEventLog();
        g_pIZMGMonitor.reset();
    } else {
        // The worker still uses the monitor, which therefore stays until the process ends.
        g_pIZMGMonitor.release();
    }
    return 0;
}

}  // namespace tarnex
