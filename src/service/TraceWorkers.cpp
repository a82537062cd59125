#include "service/TraceWorkers.h"

#include <memory>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "service/CTarnexine.h"
#include "service/Tarnex.h"

namespace tarnex {

Event g_hSnapStart, g_hSnapEnd, g_hAlertEvent, g_hResetStart, g_hResetEnd, g_hQueueEmpty;
Event g_hAlertStop;
Thread g_hSnapThread, g_hResetThread, g_hAlertThread;
std::atomic<bool> g_bSnapRun = true, g_bResetRun = true;
std::string g_szSnapDir;

namespace {

constexpr char kSnapshotFileValue[] = "SnapShotFile";

constexpr uint32_t kMsgQueueReset = 0x0004C4DD;
constexpr uint32_t kMsgQueueResetFailed = 0x8004C4DC;
constexpr uint32_t kErrorNoAlerter = 0x8004C4C1;
constexpr uint32_t kErrorNoEvent = 0x8004C4D0;
constexpr DWORD kRearmRetryMs = 1000;
constexpr int kEnableRetries = 60;

const struct {
    Event& event;
    ResetMode mode;
    const char* name;
} kNamedEvents[] = {
    {g_hSnapStart, ResetMode::Auto, "Global\\QUELT_EVT_SNAPSHOT_START_EVENT"},
    {g_hSnapEnd, ResetMode::Auto, "Global\\QUELT_EVT_SNAPSHOT_END_EVENT"},
    {g_hAlertEvent, ResetMode::Manual, "Global\\QUELT_EVTRACE_ALERT_EVENT"},
    {g_hResetStart, ResetMode::Manual, "Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT"},
    {g_hResetEnd, ResetMode::Manual, "Global\\QUELT_EVTRACE_RESET_QUEUE_END_EVENT"},
    {g_hQueueEmpty, ResetMode::Manual, "Global\\QUELT_EVTRACE_QUEUE_EMPTY_EVENT"},
};

// Ends the alert worker.
struct _evt_error {
    uint32_t code;
    DWORD win32Error;
    char texts[3][256] = {};
};

// The alerter, and the event through which it asks to be armed again.
class Alerts {
public:
    Alerts() : m_alerter(new (std::nothrow) CEvTraceAlerter(_Module.EventQueue())) {}
    ~Alerts() {
        if (m_alerter) m_alerter->StopAlerts();
    }

    void Serve(CCTarnexine* engine) {
        if (!m_alerter) throw _evt_error{kErrorNoAlerter, GetLastError()};
        m_rearm = Event::Create(ResetMode::Auto);
        if (!m_rearm || !g_hAlertStop) throw _evt_error{kErrorNoEvent, GetLastError()};

        bool armed = Arm();
        // Else the session would take none of the suite's traces for the run. A session that never started cannot
        // take the provider, so that is asked for only a while.
        int enableTries = kEnableRetries;
        const auto enableOrGiveUp = [&] {
            return !engine || SUCCEEDED(engine->EnableTraceProvider()) || --enableTries <= 0;
        };
        bool enableDone = enableOrGiveUp();
        for (;;) {
            // An alerter that refused to be armed would never raise an alert again, so it is asked again soon.
            const HANDLE handles[] = {g_hAlertStop.Get(), g_serviceStopping.Get(), m_rearm.Get()};
            const DWORD woken = Clock::WaitAny(handles, armed && enableDone ? INFINITE : kRearmRetryMs);
            if (woken == WAIT_OBJECT_0 + 2) {
                m_rearm.Reset();
            } else if (woken != WAIT_TIMEOUT) {
                break;
            }
            if (woken != WAIT_TIMEOUT || !armed) armed = Arm();
            if (!enableDone) enableDone = enableOrGiveUp();
        }
    }

private:
    bool Arm() { return SUCCEEDED(m_alerter->ServiceAlerts(g_hEvTrace, g_hAlertEvent.Get(), m_rearm.Get())); }

    Event m_rearm;
    std::unique_ptr<CEvTraceAlerter> m_alerter;
};

void WriteSnapshot() {
    const auto path = UniqueName(g_szSnapDir);
    if (!path) return;
    File file = File::Create(*path);
    if (!file) return;
    if (RecordSnapshotFile(*path)) {
        _Module.EventQueue().WriteEventsToFile(file.Get());
    } else {
        // Nothing would ever find this file again.
        file.Close();
        DeleteFileA(path->c_str());
    }
}

// The value may name anything, the placeholder and names relative to the current folder among them; only what the
// worker itself named there is deleted.
bool IsSnapshotPath(std::string_view path) {
    return !g_szSnapDir.empty() && path.starts_with(g_szSnapDir) && IsUniqueName(path.substr(g_szSnapDir.size()));
}

void ResetQueue() {
    const HRESULT result = _Module.EventQueue().DeleteAllEvents();
    if (g_hEvTrace == 0) return;
    if (FAILED(result)) {
        TraceMessage(kMessageLevel, kMsgQueueResetFailed, "Failed to rest service queue.");
    } else {
        TraceMessage(kMessageLevel, kMsgQueueReset, "Service queue reset done.");
    }
}

void ServeQueueReset() {
    ResetQueue();
    g_hResetEnd.Set();
    g_hQueueEmpty.Set();
}

// Another process may make a request's event before the service does: as manual-reset, which would keep it set, or as
// auto-reset while it waits on it too, which would take the signal meant to end this worker. So the stop comes first
// and is the service's own, and every wake-up serves one request. The stop sets no request, so whatever wakes a worker
// is a client's, and is served even when the stop begins meanwhile: one that is not yet taken stays for the next run.
bool AwaitRequest(const Event& request) {
    if (WaitAny({g_serviceStopping.Get(), request.Get()}) != WAIT_OBJECT_0 + 1) return false;
    request.Reset();
    return true;
}

}  // namespace

bool CreateEvents() {
    TRACE(kTraceNormal, "Tarnex - CreateEvents()\n");
    bool all = true;
    for (const auto& [event, mode, name] : kNamedEvents) {
        event = Event::CreateOpen(mode, name);
        if (!event) all = false;
    }
    TRACE(kTraceNormal, "Tarnex - CreateEvents() - return %d\n", all);
    return all;
}

DWORD AlertThread(CCTarnexine* const* engine) {
    if (!engine) return 0;
    try {
        Alerts().Serve(*engine);
    } catch (...) {
        // The service goes on without alerts.
    }
    return 0;
}

DWORD SnapshotThread() {
    // A run that was killed may have left an answer that nobody took, and whoever holds the event would keep it for
    // the next client, who would then read the placeholder.
    g_hSnapEnd.Reset();
    while (g_bSnapRun && AwaitRequest(g_hSnapStart)) {
        g_hSnapEnd.Reset();
        DeleteSnapshotFile();
        WriteSnapshot();
        g_hSnapEnd.Set();
    }
    g_hSnapEnd.Reset();
    return 0;
}

DWORD QueueResetThread() {
    g_hQueueEmpty.Reset();
    // A client who asked while the service was away reset the end event first, and waits for it: it is set only once
    // that request is served.
    if (g_hResetStart.Wait(0)) {
        g_hResetStart.Reset();
        ServeQueueReset();
    }
    g_hResetEnd.Set();
    while (g_bResetRun && AwaitRequest(g_hResetStart)) ServeQueueReset();
    g_hResetEnd.Reset();
    return 0;
}

bool RecordSnapshotFile(const std::string& path) {
    CRegApi key;
    return key.CreateKey(HKEY_LOCAL_MACHINE, kEngineKey, KEY_READ | KEY_WRITE) == ERROR_SUCCESS &&
           key.SetValue(kSnapshotFileValue, path) == ERROR_SUCCESS;
}

void DeleteSnapshotFile() {
    try {
        const auto path = ReadMachineText(kEngineKey, kSnapshotFileValue);
        if (path && IsSnapshotPath(*path) && PathExists(*path)) DeleteFileA(path->c_str());
    } catch (...) {
        // A snapshot that stays behind harms nobody.
    }
}

}  // namespace tarnex
