#include "service/ProfileBackup.h"

#include "common/FolderInfo.h"
#include "common/HelperProgram.h"
#include "common/OsVersion.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "service/CTarnexine.h"
#include "service/StopTimes.h"
#include "suite/Cardex.h"

namespace tarnex {

Thread g_hBackupThread;

namespace {

constexpr char kStopEvent[] = "NCPA_PROFILE_SERVICE_STOP_EVENT";

Event SharedEvent(const char* name) { return Event::CreateOpen(ResetMode::Auto, name); }

class BackupWorker {
public:
    // A stop sets the event also when this worker has already ended on the stopping event, and another process that
    // holds the event keeps that signal for the next run. So it keeps an answer that nobody took, which would answer
    // the next client before its request is served.
    BackupWorker() {
        m_stop.Reset();
        m_running.Reset();
        m_complete.Reset();
    }

    // Waits for the next request and serves it. False when the worker is to end.
    bool ServeNext() const {
        // The stop event is lost when it is set before this worker has opened it; the service's own never is. Both
        // come first, so that a client who sets a request without pause cannot hide them.
        switch (WaitAny({m_stop.Get(), g_serviceStopping.Get(), m_isRunning.Get(), m_backup.Get(), m_restore.Get(),
                         m_startIhv.Get()})) {
            case WAIT_OBJECT_0:
            case WAIT_OBJECT_0 + 1:
                TRACE(kTraceNormal,
                      "ProfileBackupThread  - got the event to stop the profiles backup/restore thread\n");
                m_stop.Reset();
                return false;
            case WAIT_OBJECT_0 + 2: AnswerIsRunning(); return true;
            case WAIT_OBJECT_0 + 3: Backup(); return true;
            case WAIT_OBJECT_0 + 4: Restore(); return true;
            case WAIT_OBJECT_0 + 5:
                TRACE(kTraceNormal, "ProfileBackupThread  - got the event to start the IHV Service\n");
                // Whoever made the event before us may have made it manual-reset.
                m_startIhv.Reset();
                StartIHVService(false);
                return true;
            default:
                TRACE(kTraceWarning, "ProfileBackupThread  - cannot wait for the events [%lu]\n", GetLastError());
                return false;
        }
    }

private:
    void AnswerIsRunning() const {
        TRACE(kTraceNormal, "ProfileBackupThread  - got the event sending the service running event\n");
        m_isRunning.Reset();
        m_running.Set();
    }

    // The requester waits for the answer, so it comes whatever the library says. One that the stop keeps waiting is
    // asked again of the next run, which answers it once it is done, as one asked while the service is away.
    // While an import has the administrator store away, or a killed one left it away, that store reads as empty: a
    // backup then would replace the last good one with nothing.
    void Backup() const {
        TRACE(kTraceNormal, "ProfileBackupThread  - got the event to backup the profiles\n");
        m_backup.Reset();
        const auto store = LockUnlessStopping(g_csStoreReplacement);
        if (!store) {
            TRACE(kTraceWarning, "ProfileBackupThread  - the service stops, so the backup is left for its next run\n");
            m_backup.Set();
            return;
        }
        if (IsItProfileStoreLeftAside()) {
            TRACE(kTraceWarning, "ProfileBackupThread  - the IT profile store is set aside, so no backup is made\n");
        } else {
            WifiBackupProfiles(0, m_folder.c_str());
            TRACE(kTraceNormal, "Backup is complete\n");
        }
        m_complete.Set();
    }

    // A restore changes the store as an import does, and an import's undo would take it back.
    void Restore() const {
        TRACE(kTraceNormal, "ProfileBackupThread  - got the event to restore the profiles\n");
        m_restore.Reset();
        const auto profiles = LockUnlessStopping(g_csProfiles);
        std::unique_lock<CriticalSection> store;
        if (profiles) store = LockUnlessStopping(g_csStoreReplacement);
        if (!store) {
            TRACE(kTraceWarning, "ProfileBackupThread  - the service stops, so the restore is left for its next run\n");
            m_restore.Set();
            return;
        }
        WifiRestoreProfiles(0, m_folder.c_str());
        TRACE(kTraceNormal, "restore is complete\n");
        m_complete.Set();
    }

    // The answers come first: whoever finds a request's event also finds its answer's.
    const Event m_running = SharedEvent("Global\\NCPA_PROFILE_BACKUP_RESTORE_SERVICE_RUNNING_EVENT");
    const Event m_complete = SharedEvent("Global\\NCPA_PROFILE_FUNCTION_COMPLETE_EVENT");
    const Event m_isRunning = SharedEvent("Global\\NCPA_IS_BACKUP_RESTORE_SERVICE_RUNNING_EVENT");
    const Event m_backup = SharedEvent("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION");
    const Event m_restore = SharedEvent("Global\\NCPA_START_PROFILE_RESTORE_FUNCTION");
    const Event m_startIhv = SharedEvent("Global\\NCPA_START_IHV_SERVICE");
    const Event m_stop = SharedEvent(kStopEvent);
    const std::string m_folder = getFilelocation();
};

DWORD ProfileBackupThread() {
    TRACE(kTraceNormal, "ProfileBackupThread  - Started waiting for the events to come\n");
    try {
        const BackupWorker worker;
        for (bool goOn = true; goOn;) {
            goOn = worker.ServeNext();
            TRACE(kTraceNormal, "ProfileBackupThread  - in loop waiting for the events to come\n");
        }
    } catch (...) {
        TRACE(kTraceNormal, "ProfileBackupThread  - Some exception came here so exiting the loop\n");
    }
    TRACE(kTraceNormal, "ProfileBackupThread  - Exiting\n");
    return 0;
}

}  // namespace

void CCTarnexine::StartProfileBackupRestoreThread() {
    TRACE(kTraceNormal, "Enter StartProfileBackupRestoreThread");
    if (!IsNt6()) {
        TRACE(kTraceWarning, "Tarnix - The System is not Vista OS so not starting the thread for profile backup\n");
        return;
    }
    TRACE(kTraceNormal, "Tarnix - The System is Vista OS so starting the thread for profile backup\n");
    g_hBackupThread = Thread::Start(ProfileBackupThread);
    m_acmHandler->StartAcmNotifications();
}

void CCTarnexine::StopProfileBackupRestoreThread() {
    TRACE(kTraceNormal, "Enter StopProfileBackupRestoreThread");
    if (!IsNt6()) {
        TRACE(kTraceWarning, "Tarnix - The System is not Vista OS so not stopping the thread for profile backup\n");
        return;
    }
    TRACE(kTraceWarning, "Tarnix - The System is Vista OS so stopping the thread for profile backup\n");
    SharedEvent(kStopEvent).Set();
    // Native Wifi lets a callback that is under way finish first, and the callback may be held up in a library call.
    // One that overruns keeps the engine, and so the library, until the process ends.
    const auto letGo = [handler = &*m_acmHandler] {
        handler->StopAcmNotifications();
        handler->CloseMsAcmHandle();
        return DWORD{0};
    };
    const Thread stopping = Thread::Start(letGo);
    if (!stopping) {
        // On this thread the calls could wait without limit. Native Wifi may then call back until the process ends,
        // whose exit must destroy nothing that the callback uses.
        TRACE(kTraceWarning, "Tarnix - Native Wifi keeps its notifications until the process ends\n");
        Thread::LeaveRunningForGood();
    } else if (!stopping.Join(kStopNativeWifiMs)) {
        TRACE(kTraceWarning, "Tarnix - Native Wifi did not let go of its notifications in time\n");
    }
}

}  // namespace tarnex
