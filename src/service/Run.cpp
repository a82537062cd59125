// Start-up, message loop and shutdown. A start step that fails is left out, and the rest of the service runs.
#include "common/FeatureSet.h"
#include "common/HelperProgram.h"
#include "common/OsVersion.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "firmware/iZMGMonitor.h"
#include "firmware/KD6Threads.h"
#include "netmon/ProfileGuard.h"
#include "package/AutoImport.h"
#include "platform/Security.h"
#include "service/ConnectionEvents.h"
#include "service/CTarnexine.h"
#include "service/HiddenWindow.h"
#include "service/ProfileBackup.h"
#include "service/StopTimes.h"
#include "service/Tarnex.h"
#include "service/TraceWorkers.h"
#include "statslog/AdvanceLogging.h"

namespace tarnex {
namespace {

Event g_hHrbEnd;
Thread g_hHrbThread;
Thread g_hImportThread;

// Turns a change of the log queue into the two broadcasts that make everyone reload their logging settings. Another
// process may have made both events: the end event could lose its signal to it, and the change event could stay set.
DWORD HrbQueueWatcherThread() {
    const Event modified = Event::CreateOpen(ResetMode::Auto, "Global\\QUELT_HRB_LOG_QUEUE_MODIFIED_EVENT");
    if (!modified || !g_hHrbEnd) return 0;
    while (WaitAny({g_serviceStopping.Get(), g_hHrbEnd.Get(), modified.Get()}) == WAIT_OBJECT_0 + 2) {
        modified.Reset();
        BroadcastSettingChange(g_uSettingsChangedMsg, eHRBITLogEnabled);
        BroadcastSettingChange(g_uSettingsChangedMsg, eDriverHRBITLogEnabled);
    }
    return 0;
}

void StartLauncher() {
    static constexpr int kRun = 1;
    g_hLauncherStop = Event::Create(ResetMode::Auto);
    if (g_hLauncherStop) g_hLauncherThread = Thread::Start([] { return ConnectionEventThread(&kRun); });
}

void InitializeComSecurity() {
    CallerDescriptor descriptor;
    CoInitializeSecurity(descriptor.Get(), -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
}

// Anyone can fill the queue with broadcasts through the log queue's event, and a full queue refuses WM_QUIT.
void PumpMessages() {
    MSG message;
    while (!g_serviceStopping.Wait(0) && GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
}

void AwaitAlertWorker() {
    if (!g_hAlertThread) return;
    switch (WaitAny({g_hAlertThread.Get()}, kStopAlertWorkerMs)) {
        case WAIT_OBJECT_0: TRACE(kTraceNormal, "g_hAlertThread ended successfully\n"); break;
        case WAIT_ABANDONED: TRACE(kTraceNormal, "g_hAlertThread abandoned\n"); break;
        case WAIT_TIMEOUT: TRACE(kTraceNormal, "g_hAlertThread timed out\n"); break;
        default: TRACE(kTraceNormal, "g_hAlertThread unknown wait result");
    }
}

// The log queue's watcher ends on the stopping event, also one that outlived its time-out, so it does not take what the
// stop set on its end event. Another process that holds the event, such as a program that the service started and that
// inherited it, would hand that signal to the next run, whose watcher would end at once.
void TakeBackStopSignals() { g_hHrbEnd.Reset(); }

void CloseHandles() {
    for (Handle* handle : std::initializer_list<Handle*>{
             &g_hAdapterSwitchEvent, &g_hAlertEvent,   &g_hAlertStop,    &g_hSnapStart,      &g_hSnapEnd,
             &g_hAlertThread,        &g_hSnapThread,   &g_hResetStart,   &g_hResetEnd,       &g_hQueueEmpty,
             &g_hResetThread,        &g_hHrbEnd,       &g_hBackupThread, &g_hHrbThread,      &g_hIZMGMonitorThread,
             &g_hKD6Thread,          &g_hImportThread, &g_hLauncherStop, &g_hLauncherThread,
         }) {
        handle->Close();
    }
}

}  // namespace

// What exists only between the beginning and the end of Run. The steps are in the order in which they run.
class CServiceModule::Lifetime {
public:
    explicit Lifetime(CServiceModule& module) : m_module(module) {}

    void StartHost() {
        InitializeComSecurity();
        m_module.RegisterClassObjects(CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, REGCLS_MULTIPLEUSE);
        g_bVistaOrLater = IsOsVersion(eOsVistaOrLater);
        if (g_bVistaOrLater) StartLauncher();

        if (StartIZMGMonitor() != 0) {
            TraceMessage(kMessageLevel, kMonitorFailed, "iZMG - Failed to start IZMGMonitor - Critical Error");
        }
        if (m_module.m_bService) m_module.SetServiceStatus(SERVICE_RUNNING);
    }

    void StartEngine() {
        CreateEvents();
        m_engine = CCTarnexine::CreateServiceInstance();
        g_hAlertStop = Event::Create(ResetMode::Auto);
        if (m_engine && g_hAlertStop) {
            m_engine->RestartTraceSession();
            m_engine->StartAlertThread();
        }

        TRACE(kTraceNormal, "KD6Evt - StartKD6Thread");
        StartKD6Thread();
    }

    void StartImport() {
        if (FeatureSet().IsAutoImportDisabled()) {
            TRACE(kTraceNormal, "Profile Autoimport Disabled\n");
            return;
        }
        TRACE(kTraceNormal, "PROFILEIMPORTTHREAD: Calling to create ProfileImportThread\n");
        g_hImportThread = Thread::Start(ProfileImportThread);
        if (g_hImportThread) {
            TRACE(kTraceNormal, "PROFILEIMPORTTHREAD: SUCCESSFULLY created thread\n");
        } else {
            TRACE(kTraceNormal, "PROFILEIMPORTTHREAD: FAILED to create thread\n");
        }
    }

    void StartNetworkMonitoring() {
        if (m_engine) {
            m_engine->StartProfileBackupRestoreThread();
            m_engine->StartAdapterSwitching(g_hAdapterSwitchEvent.Get());
        }
        if (g_bVistaOrLater) StartIHVService(/*withFlag*/ true);
    }

    void StartWindowAndLogging() {
        CreateHiddenWindow(m_module.Instance(), &m_module.m_window);
        const HINSTANCE instance = m_module.Instance();
        m_module.m_loggingFile.SetInstanceHandle(&instance);
        TRACE(kTraceNormal, "ADVLOGGINGTHREAD: Calling to create AdvanceLoggingThread ");
        m_loggingThread = Thread::Start([log = &m_module.m_loggingFile] { return AdvanceLoggingThread(log); });

        g_hHrbEnd = Event::Create(ResetMode::Auto, "Global\\QUELT_HRB_LOG_END_EVENT");
        // A stop that did not get to take back its signal left it for whoever holds the event.
        g_hHrbEnd.Reset();
        if (g_hHrbEnd) g_hHrbThread = Thread::Start(HrbQueueWatcherThread);
        m_module.PushLoggingSettings();
    }

    void StopWorkers() {
        g_serviceStopping.Set();
        g_bSnapRun = false;
        g_bResetRun = false;
        if (g_hImportThread) Event::Create(ResetMode::Auto, kImportStopEvent).Set();

        TRACE(kTraceNormal, "KD6Evt - StopKD6Thread");
        m_module.ReportStopProgress(kStopSynchronisationMs);
        StopKD6Thread();
        m_module.ReportStopProgress(kStopEventLogMonitorMs);
        StopIZMGMonitor();

        // The snapshot and queue-reset workers end on the stopping event alone, so they are asked for no last pass:
        // whoever holds their events would keep that request for the next run, as a snapshot and a reset of the queue
        // that nobody asked for. A request that a client makes while the service stops stays for the next run, as one
        // made while the service is away does.
        g_hLauncherStop.Set();
        g_hAlertStop.Set();

        if (m_engine) {
            m_module.ReportStopProgress(kStopNativeWifiMs);
            m_engine->StopProfileBackupRestoreThread();
            m_module.ReportStopProgress(kStopAdapterSwitchingMs);
            m_engine->StopAdapterSwitching();
        }

        g_hHrbEnd.Set();
        Event::Create(ResetMode::Auto, kAdvLoggingKillEvent).Set();
    }

    void AwaitWorkers() {
        m_module.ReportStopProgress(kStopWorkersMs);
        const Thread guard = ProfileCheckThread();
        const bool ended = WaitAll(
            {
                g_hSnapThread.Get(),
                g_hBackupThread.Get(),
                guard.Get(),
                g_hHrbThread.Get(),
                g_hIZMGMonitorThread.Get(),
                g_hKD6Thread.Get(),
                g_hImportThread.Get(),
                g_hLauncherThread.Get(),
                g_hResetThread.Get(),
                m_loggingThread.Get(),
            },
            kStopWorkersMs);
        if (!ended) TRACE(kTraceNormal, "Wait for Valid Thread Handles timed out\n");
        TakeBackStopSignals();

        if (!m_engine) return;
        m_module.ReportStopProgress(kStopAlertWorkerMs);
        try {
            m_engine->StopTraceSession();
            AwaitAlertWorker();
        } catch (...) {
            // Nothing may keep the service from reporting that it has stopped.
        }
    }

    void ReleaseAll() {
        m_module.ReportStopProgress(kStopReleaseMs);
        // A worker that outlived its time-out keeps the engine, the trace library and every event until the process
        // ends.
        const bool abandon = Thread::AnyRunning();
        if (abandon && m_engine.Detach()) DeleteSnapshotFile();
        m_engine.Close();
        m_module.RevokeClassObjects();
        if (!abandon) CloseHandles();
    }

private:
    CServiceModule& m_module;
    ComPtr<CCTarnexine> m_engine;
    Thread m_loggingThread;
};

void CServiceModule::Run() {
    BecomeRunThread();
    g_hAdapterSwitchEvent = Event::CreateOpen(ResetMode::Auto, "Global\\QUELT_WIFI_LAN_ADAPTER_SWITCHING");
    const ComApartment com(COINIT_APARTMENTTHREADED);

    Lifetime service(*this);
    service.StartHost();
    service.StartEngine();
    service.StartImport();
    service.StartNetworkMonitoring();
    service.StartWindowAndLogging();

    PumpMessages();

    service.StopWorkers();
    service.AwaitWorkers();
    service.ReleaseAll();
}

}  // namespace tarnex
