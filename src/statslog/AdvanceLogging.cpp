#define TRACE_SOURCE "service/Tarnex.cpp"

#include "statslog/AdvanceLogging.h"

#include <utility>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/Security.h"
#include "platform/Text.h"
#include "suite/Names.h"
#include "suite/Prefdex.h"

namespace tarnex {
namespace {

constexpr DWORD kStepMs = 1000;
constexpr DWORD kTokenPatienceMs = 5000;
constexpr int kStepsPerStatusCheck = 5;

bool IsLoggingOn() { return CLoggingFile::ReadInfoNumber("LoggingStatus") != 0; }

void SetDefaultLogFolder() {
    if (!CLoggingFile::ReadInfoText("LogFilePath", REG_SZ).empty()) return;
    char folder[MAX_PATH] = {};
    CQueltSettings(eMachineSettings, 0, 0).GetSetting(eProductFolder, folder, sizeof folder);
    std::string text = TerminatedText(folder).value_or("");
    CLoggingFile::QueryLoggingInfoInRegistry(CLoggingFile::SET_LOGINFO, REG_SZ, "LogFilePath", text);
}

// Looks at an auto-reset event and leaves it for the wait that handles it.
bool IsPending(const Event& request) { return request.Wait(0) && request.Set(); }

// A client that has a handle keeps the event alive, and with it a request that was meant for the service's last run.
Event CreateKillEvent() {
    Event kill = Event::CreateOpen(ResetMode::Auto, kAdvLoggingKillEvent);
    kill.Reset();
    return kill;
}

// The token is signalled while a client may act. The thread holds it from a request's arrival until it is done.
class LoggingControl {
public:
    explicit LoggingControl(CLoggingFile& log) : m_log(log) {}

    void Run() {
        if (m_token) TRACE(kTraceWarning, "ADVLOGGINGTHREAD: if( hProcessLogAction ), Setting the event");
        m_token.Set();
        if (!IsLoggingOn()) {
            SetDefaultLogFolder();
        } else if (!ResumeWhenStackIsUp()) {
            return;
        }

        while (ServeRequest()) {
            TRACE(kTraceNormal,
                  "ADVLOGGINGTHREAD: Setting hProcessLogAction for DuzuVez after complete log iteration\n");
            m_token.Set();
        }

        if (!IsRunning()) m_log.CloseLogFile(true);
        for (const Event* event : {&m_start, &m_stop, &m_token, &m_stopped}) event->Reset();
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Kill event is signaled, exiting the loop\n");
    }

private:
    bool IsRunning() const { return m_passes > 0; }

    // False when the thread is to end.
    bool ResumeWhenStackIsUp() {
        const Event stackUp = Event::CreateOpen(ResetMode::Manual, kDriverStackUpEvent);
        const DWORD woken = WaitAny({g_serviceStopping.Get(), m_kill.Get(), stackUp.Get()});
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Waiting for QUELT_KOVRA_STACK_UP OR KILL THREAD");
        if (woken != WAIT_OBJECT_0 + 2) return woken == WAIT_FAILED;

        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Got the QUELT_KOVRA_STACK_UP");
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Logging ON when thread started, resume logging\n");
        if (m_log.Init_ResumeLogging()) {
            m_passes = 1;
            m_start.Set();
        }
        return true;
    }

    void AwaitToken(DWORD timeoutMs) const {
        switch (WaitAny({g_serviceStopping.Get(), m_kill.Get(), m_token.Get()}, timeoutMs)) {
            // Whoever ends the thread may hold the token and never give it back. That request stays pending.
            case WAIT_OBJECT_0 + 1: m_kill.Set(); break;
            case WAIT_OBJECT_0 + 2: m_token.Reset(); break;
        }
    }

    // False when the thread is to end.
    bool ServeRequest() {
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: In Loop to process logging request\n");
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Waiting for Process log action event\n");
        AwaitToken(INFINITE);
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Setting hProcessLogAction for DuzuVez to process\n");
        m_token.Set();

        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Waiting for Start/Stop events\n");
        // The ends come first, so that no flood of requests can hide them.
        const DWORD request = WaitAny({g_serviceStopping.Get(), m_kill.Get(), m_start.Get(), m_stop.Get()});
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Block for DuzuVez to process log actions\n");
        m_token.Reset();
        m_stopped.Reset();

        switch (request) {
            case WAIT_OBJECT_0 + 2:
                m_start.Reset();
                OnStart();
                return true;
            case WAIT_OBJECT_0 + 3:
                m_stop.Reset();
                OnStop();
                return true;
            // With an event missing every wait fails at once, which must not become a busy loop.
            case WAIT_FAILED: return Clock::PauseUnless(g_serviceStopping.Get(), kStepMs) && !m_kill.Wait(0);
            default: return false;
        }
    }

    void OnStart() {
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Start log event is signaled, processing saving to log file\n");
        if (IsLoggingOn() && (IsRunning() ? ContinueLog() : BeginLog())) {
            ++m_passes;
            Pace();
            // The wait prefers a start request, so one more would keep every other request waiting for ever.
            if (!IsOtherRequestPending()) m_start.Set();
            return;
        }
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Log time expired, end logging, wait for new start event\n");
        BecomeIdle();
        // The next round closes whatever is still open.
        m_ownStopPending = true;
        m_stop.Set();
    }

    void OnStop() {
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Stop event is signaled, reseting the start log event\n");
        m_ownStopPending = false;
        m_log.StopLogging();
        m_start.Reset();
        BecomeIdle();
    }

    bool BeginLog() {
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: New logging, calling StartLogging\n");
        // This request has overtaken the stop that was meant for the last log.
        if (std::exchange(m_ownStopPending, false)) m_stop.Reset();
        if (m_log.StartLogging()) return true;
        CLoggingFile::WriteInfoNumber("LoggingStatus", 0);
        AnnounceStopped();
        return false;
    }

    bool ContinueLog() {
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: call to update log data to same file\n");
        int status = CLoggingFile::kLogGoesOn;
        m_log.UpdateLog(&status);
        return status != CLoggingFile::kLogExpired;
    }

    void BecomeIdle() {
        if (IsRunning()) AnnounceStopped();
        m_passes = 0;
    }

    void AnnounceStopped() const {
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Signaling logging stopped event\n");
        m_stopped.Set();
    }

    bool IsOtherRequestPending() const { return g_serviceStopping.Wait(0) || IsPending(m_kill) || IsPending(m_stop); }

    // The pause between two passes, a second at a time.
    void Pace() const {
        const int32_t seconds = CLoggingFile::ReadInfoNumber("LogFreq");
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Log freq set in registry");
        TRACE(kTraceNormal, "%d", seconds);
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Release hProcessLogAction before entering to sleep\n");
        m_token.Set();
        // The first pass has only opened the file.
        if (m_passes == 1) return;

        for (int64_t step = 1; step <= CLoggingFile::PassSeconds(seconds); ++step) {
            AwaitToken(kTokenPatienceMs);
            if (IsOtherRequestPending() || (step % kStepsPerStatusCheck == 0 && !IsLoggingOn())) return;
            m_token.Set();
            TRACE(kTraceNormal, "Sleep(1000)");
            if (!Clock::PauseUnless(g_serviceStopping.Get(), kStepMs)) return;
        }
    }

    CLoggingFile& m_log;
    // Another program may make any of these first, as manual-reset. A request is reset as it wakes the thread, so that
    // one setting serves one request; a kill, which ends the thread, is reset by its next start.
    const Event m_start = Event::CreateOpen(ResetMode::Auto, kAdvLoggingStartEvent);
    const Event m_stop = Event::CreateOpen(ResetMode::Auto, kAdvLoggingStopEvent);
    const Event m_kill = CreateKillEvent();
    const Event m_token = Event::CreateOpen(ResetMode::Auto, kAdvLoggingTokenEvent);
    const Event m_stopped = Event::CreateOpen(ResetMode::Auto, kAdvLoggingStoppedEvent);
    // Of the running log; 0 when there is none.
    uint64_t m_passes = 0;
    bool m_ownStopPending = false;
};

}  // namespace

DWORD AdvanceLoggingThread(CLoggingFile* log) {
    TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Entering Thread func\n");
    if (log && OpenSecurity()) LoggingControl(*log).Run();
    TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Exiting Thread func\n");
    return 0;
}

}  // namespace tarnex
