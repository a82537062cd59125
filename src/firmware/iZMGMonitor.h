// Turns the records that the firmware's software writes to the Application log into named events and a registry flag.
#pragma once

#include <array>
#include <memory>

#include "platform/Bytes.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace tarnex {

constexpr DWORD kMonitorNotRunning = 0x8004D732;
constexpr DWORD kMonitorNoLog = 0x8004D734;
constexpr DWORD kMonitorNotCreated = 0x8004D735;
constexpr DWORD kMonitorLogNotRegistered = 0x8004D736;
constexpr DWORD kMonitorFailed = 0x8004D737;

// Pulsed by the monitor, and awaited by the profile synchronisation.
constexpr char kKnrUpdateEvent[] = "Global\\KD6_KNR_UPDATE";

// One kind of record, and the event that announces it.
class CEventItem {
public:
    // `name` is null for an item without an event. False when the event could not be created.
    bool Init(DWORD id, const char* name, const char* message);
    // The result of the pulse; true for an item without an event.
    bool ProcessEvent() const;

    DWORD GetId() const { return m_id; }
    // Null for an item without an event.
    HANDLE GetEvent() const { return m_event.Get(); }

private:
    bool CreateNotifyEvents(const char* name);

    DWORD m_id = 0;
    Event m_event;
    const char* m_message = nullptr;
};

class CiZMGMonitor {
public:
    CiZMGMonitor();

    // Starts the worker as g_hIZMGMonitorThread. Gives 0 or the error.
    DWORD Start();
    // Gives 0 once the worker has finished with the monitor, else the system error.
    DWORD KillMonitorThread();
    void DeregisterWindowsEventLog();

    DWORD GetThreadId() const { return m_threadId; }
    void SetThreadId(DWORD id) { m_threadId = id; }
    // The worker waits for these: the shutdown, the worker's own end and a change of the log.
    static constexpr size_t GetMonitorEventCount() { return kEventCount; }

private:
    enum MonitorEvent { EVENT_THREAD_SHUTDOWN, EVENT_THREAD_EXITED, EVENT_EVENTLOG_CHANGED, kEventCount };
    // Where the reads of a newly opened log begin.
    enum class ReadFrom { NewRecords, FirstRecord };

    DWORD InitEventItems();
    DWORD CreateMonitorEvent(MonitorEvent index, ResetMode mode, const char* name);
    void ClearMonitorEvents();
    bool RegisterWindowsEventLog(ReadFrom start);
    bool SeekWindowsEventLog();
    bool IsThreadExited() const;

    static DWORD IZMGMonitorWorkerThread(CiZMGMonitor* monitor);
    DWORD WatchEventLog();
    DWORD ReadEventLog();
    bool RecheckEventLog();
    void ReopenEventLog();
    void ProcessToEnd(Bytes records) const;
    void ProcessRecords(ByteView records) const;
    bool IsAccepted(const EVENTLOGRECORD& header, ByteView record) const;

    // Seconds since 1970, UTC.
    DWORD m_startTime;
    DWORD m_threadId = 0;
    std::array<Event, kEventCount> m_events;
    // Declared after the events, so that the log is closed before the event that it signals.
    Owned<HANDLE, CloseEventLog> m_hWindowsEventsLog;
    std::array<CEventItem, 5> m_items;
};

extern std::unique_ptr<CiZMGMonitor> g_pIZMGMonitor;
// The caller of StopIZMGMonitor waits for it and closes it.
extern Thread g_hIZMGMonitorThread;

// 0 when the monitor runs, also when it did already.
DWORD StartIZMGMonitor();
DWORD StopIZMGMonitor();
// The longest that StopIZMGMonitor waits for the worker.
constexpr DWORD kIZMGStopTimeoutMs = 30000;

}  // namespace tarnex
