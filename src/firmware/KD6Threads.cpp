#include "firmware/KD6Threads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "firmware/iZMGMonitor.h"
#include "firmware/KD6Log.h"
#include "firmware/KD6ProfileSync.h"
#include "platform/Clock.h"
#include "platform/Com.h"

namespace tarnex {
namespace {

constexpr UINT kCodeMessage = WM_USER + 1;

// A thread that takes longer is left to end with the process. Terminated on its own, it could take the heap's lock
// with it, and the service would never finish stopping.
constexpr DWORD kWorkerTimeoutMs = 5000;
constexpr DWORD kFailedWaitPauseMs = 1000;

// While the system boots, the suite's libraries may refuse calls until their own services are up.
constexpr int kRetries = 50;
constexpr DWORD kRetryPauseMs = 250;

// An event that its setter leaves set is looked at this often, and reported again only this seldom.
constexpr DWORD kStuckPollMs = 250;
constexpr DWORD kStuckRepeatMs = 60000;

struct CodeLine {
    uint32_t code;
    const char* line;
};

// Every code that the worker knows.
constexpr CodeLine kCodeLines[] = {
    {DLG_ACCEPT_ALL, "KD6Eng - KD6WorkerThread() received event DLG_ACCEPT_ALL <<<<<<<"},
    {DLG_REJECT_ALL, "KD6Eng - KD6WorkerThread() received event DLG_REJECT_ALL <<<<<<<"},
    {DLG_ACCEPT_THIS_ONE, "KD6Eng - KD6WorkerThread() received event DLG_ACCEPT_THIS_ONE <<"},
    {DLG_REJECT_THIS_ONE, "KD6Eng - KD6WorkerThread() received event DLG_REJECT_THIS_ONE <<"},
    {EVENT_PROFILE_UPD, "KD6Eng - KD6WorkerThread() received event EVENT_PROFILE_UPD <<<<"},
    {EVENT_PROFILE_ADD, "KD6Eng - KD6WorkerThread() received event EVENT_PROFILE_ADD <<<<"},
    {EVENT_PROFILE_DEL, "KD6Eng - KD6WorkerThread() received event EVENT_PROFILE_DEL <<<<"},
    {KNR_UPDATE, "KD6Eng - KD6WorkerThread() received event KNR_UPDATE <<<<<<<<<<<"},
    {LINK_UP, "KD6Eng - KD6WorkerThread() Callback event LINK_UP <<<<<<<<<<<<<<"},
    {LINK_DOWN, "KD6Eng - KD6WorkerThread() Callback event LINK_DOWN <<<<<<<<<<<<"},
    {PROFILE_FAIL, "KD6Eng - KD6WorkerThread() Callback event PROFILE_FAIL <<<<<<<<<"},
    {AUTH_FAILED, "KD6Eng - KD6WorkerThread() Callback event AUTH_FAILED <<<<<<<<<<"},
    {DHCP_SUCCESS, "KD6Eng - KD6WorkerThread() Callback event DHCP_SUCCESS <<<<<<<<<"},
    {DHCP_FAILED, "KD6Eng - KD6WorkerThread() Callback event DHCP_FAILED <<<<<<<<<<"},
    {CONN_END_EVENT, "KD6Eng - KD6WorkerThread() Callback event CONN_END_EVENT <<<<<<<"},
};

constexpr struct {
    const char* name;
    KD6Code code;
    // The profile events have other listeners too, so only their setter may reset them.
    bool reset;
} kNamedEvents[] = {
    {"Global\\KD6_DLG_ACCEPT_ALL", DLG_ACCEPT_ALL, true},
    {"Global\\KD6_DLG_REJECT_ALL", DLG_REJECT_ALL, true},
    {"Global\\KD6_DLG_ACCEPT_THIS_ONE", DLG_ACCEPT_THIS_ONE, true},
    {"Global\\KD6_DLG_REJECT_THIS_ONE", DLG_REJECT_THIS_ONE, true},
    {"Global\\QUELT_WLAN_PROFILE_UPDATE_EVENT", EVENT_PROFILE_UPD, false},
    {"Global\\QUELT_WLAN_PROFILE_ADDED_EVENT", EVENT_PROFILE_ADD, false},
    {"Global\\QUELT_WLAN_PROFILE_DELETE_EVENT", EVENT_PROFILE_DEL, false},
    {kKnrUpdateEvent, KNR_UPDATE, true},
};

// The worker's id for as long as it takes messages: the id of a thread that has ended may be another thread's already.
CriticalSection g_workerLock;
DWORD g_workerId = 0;
// The listener has ended by itself, for want of a library or a worker.
std::atomic<bool> g_switchedOff = false;

const char* LineOf(uint32_t code) {
    const auto row = std::ranges::find(kCodeLines, code, &CodeLine::code);
    return row != std::end(kCodeLines) ? row->line : nullptr;
}

void SetWorker(DWORD id) {
    const std::lock_guard lock(g_workerLock);
    g_workerId = id;
}

void PostToWorker(UINT message, WPARAM code = 0) {
    const std::lock_guard lock(g_workerLock);
    if (g_workerId) PostThreadMessageA(g_workerId, message, code, 0);
}

void PostCode(uint32_t code) { PostToWorker(kCodeMessage, code); }

void QueltCallback(const KovraEvent* event) {
    if (!event || event->code < LINK_UP || !LineOf(event->code)) return;
    if (event->code == LINK_UP) g_KD6ProfileSync.SignalLinkUp();
    PostCode(event->code);
}

struct Handshake {
    Event started = Event::Create(ResetMode::Manual);
    // The codes that arrive before this is set wait in the queue: until then the listener has the engine.
    Event initialized = Event::Create(ResetMode::Manual);
};

DWORD KD6WorkerThread(const Handshake& handshake) {
    SyncLog("KD6Eng - KD6WorkerThread - Loop starting");
    EnsureMessageQueue();
    handshake.started.Set();
    handshake.initialized.Wait();

    MSG message;
    while (GetMessageA(&message, nullptr, 0, kCodeMessage) > 0 && !g_KD6ProfileSync.ShutdownEvent().Wait(0)) {
        if (message.message != kCodeMessage) continue;
        const auto code = static_cast<uint32_t>(message.wParam);
        if (const char* line = LineOf(code)) {
            WriteSyncLog(line);
        } else {
            SyncLog("KD6Eng - KD6WorkerThread() received Unknown event [%03x] <<<<<<", code);
        }
        g_KD6ProfileSync.HandleCode(code);
    }
    SetWorker(0);
    // The next run would take its answer for one to a question of its own.
    g_KD6ProfileSync.KD6DialogTerminate();
    SyncLog("KD6Eng - CKD6ProfileSync::KD6WorkerThread() Exit");
    return 0;
}

// Passes the named events on to the worker.
class EventListener {
public:
    EventListener() {
        for (const auto& [name, code, reset] : kNamedEvents) {
            Event event = Event::CreateOpen(ResetMode::Manual, name);
            if (event) m_sources.push_back({std::move(event), code, reset});
        }
    }

    // Returns once `shutdown` is set, with the error of the last wait that failed.
    DWORD Listen(const Event& shutdown) {
        DWORD error = 0;
        for (;;) {
            SyncLog("KD6Eng - KD6ListeningThread() Waiting");
            LogSeparator();
            if (Source* source = Await(shutdown)) {
                Report(*source);
            } else if (shutdown.Wait(0)) {
                return error;
            } else {
                SyncLog("KD6Eng - KD6WorkerThread() received WAIT_FAILED event");
                error = g_KD6Util.LastError();
                Clock::PauseUnless(shutdown.Get(), kFailedWaitPauseMs);
            }
        }
    }

private:
    struct Source {
        Event event;
        KD6Code code;
        bool reset;
        // While the event has stayed set since it was reported: when to report it again.
        std::optional<Deadline> stuckUntil = {};
    };

    // Null at the shutdown, and when the wait failed.
    Source* Await(const Event& shutdown) {
        for (;;) {
            std::vector<HANDLE> handles = {shutdown.Get()};
            std::vector<Source*> awaited = {nullptr};
            for (Source& source : m_sources) {
                if (source.stuckUntil && !source.stuckUntil->Passed() && source.event.Wait(0)) continue;
                source.stuckUntil.reset();
                handles.push_back(source.event.Get());
                awaited.push_back(&source);
            }
            const DWORD woken = WaitAny(handles, awaited.size() > m_sources.size() ? INFINITE : kStuckPollMs);
            if (woken != WAIT_TIMEOUT) return woken < awaited.size() ? awaited[woken] : nullptr;
        }
    }

    static void Report(Source& source) {
        if (source.reset) {
            source.event.Reset();
        } else {
            source.stuckUntil.emplace(kStuckRepeatMs);
        }
        PostCode(source.code);
    }

    std::vector<Source> m_sources;
};

// True once the call succeeds; false when it was refused every time, or at the shutdown.
template <class Call>
bool CallWithRetries(Call call) {
    if (call()) return true;
    for (int retry = 0; retry < kRetries; ++retry) {
        if (!Clock::PauseUnless(g_KD6ProfileSync.ShutdownEvent().Get(), kRetryPauseMs)) return false;
        if (call()) return true;
    }
    return false;
}

bool IsLibraryUsable() {
    ZmglinkSetLogCallback(ZmglinkLogCallback);
    SyncLog("KD6Eng - KD6WorkerThread");

    uint32_t version = 0;
    // A refused call says nothing of the library; only a version of 0 does.
    const bool answered = CallWithRetries([&] {
        version = 0;
        return ZmglinkGetVersion(&version) == 0;
    });
    if (!answered && g_KD6ProfileSync.ShutdownEvent().Wait(0)) return false;
    SyncLog("KD6Eng - FW_isZMGPresent KD6Lib_Version %02x - 03", version);
    if (version != 0) return true;
    SyncLog("KD6Eng - KD6Lib Version is Zero - FATAL");
    SyncLog("KD6Eng - KD6WorkerThread - KD6 Library issue - Exit");
    return false;
}

void RegisterCallback(const KovraCallbackBlock& block) {
    const auto registered = [&] { return RegisterEventCallback(&block, block.callback) == 0; };
    if (registered()) return;
    SyncLog("KD6Eng - CKD6ProfileSync::QueltCallback - FAIL");
    CallWithRetries(registered);
}

DWORD SwitchOff() {
    g_switchedOff = true;
    return 1;
}

DWORD ListenForEvents() {
    const ComApartment com(COINIT_MULTITHREADED);
    if (!IsLibraryUsable()) return g_KD6ProfileSync.ShutdownEvent().Wait(0) ? 0 : SwitchOff();

    const auto handshake = std::make_shared<const Handshake>();
    if (!handshake->started || !handshake->initialized) return SwitchOff();
    const Thread worker = Thread::Start([handshake] { return KD6WorkerThread(*handshake); });
    if (!worker) return SwitchOff();
    handshake->started.Wait();
    SetWorker(worker.Id());

    static const KovraCallbackBlock s_callback{QueltCallback, &g_KD6ProfileSync};
    RegisterCallback(s_callback);
    g_KD6ProfileSync.Initialize();
    EventListener listener;
    handshake->initialized.Set();

    const DWORD result = listener.Listen(g_KD6ProfileSync.ShutdownEvent());

    SyncLog("KD6Eng - KD6WorkerThread() received EVENT_THREAD_SHUTDOWN event");
    PostToWorker(WM_QUIT);
    worker.Join(kWorkerTimeoutMs);
    UnregisterEventCallback(s_callback.callback);
    SetWorker(0);
    SyncLog("KD6Eng - KD6ListeningThread - Exiting");
    return result;
}

DWORD KD6ListeningThread() {
    const DWORD result = ListenForEvents();
    // Else the library would go on reporting to code that the process may be leaving.
    ZmglinkSetLogCallback(nullptr);
    return result;
}

}  // namespace

Thread g_hKD6Thread;

DWORD StartKD6Thread() {
    SyncLog("KD6Eng - StartKD6Thread");
    g_switchedOff = false;
    // Here and not on the listener, so that a stop finds the events however early it comes.
    if (g_KD6ProfileSync.CreateSignals()) g_hKD6Thread = Thread::Start(KD6ListeningThread);
    SyncLog("KD6Eng - StartKD6Thread complete");
    return g_hKD6Thread ? 0 : 1;
}

DWORD StopKD6Thread() {
    SyncLog("KD6Eng - StopKD6Thread");
    if (!g_hKD6Thread || !g_KD6ProfileSync.SignalShutdown()) return 1;
    const bool ended = g_hKD6Thread.Join(kKD6StopTimeoutMs);
    g_hKD6Thread.Close();
    SyncLog("KD6Eng - StopKD6Thread Exit");
    return ended && !g_switchedOff ? 0 : 1;
}

}  // namespace tarnex
