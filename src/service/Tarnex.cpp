/*
 * Runs the process as a Windows service or as a COM local server, and keeps the status that the
 * service control manager sees. Init has to come before Start, which reaches Run through the
 * control dispatcher and ServiceMain, or else directly. Control requests reach Handler on another
 * thread than the one in Run, so the status and the posting of WM_QUIT share m_statusLock.
 */
#include "service/Tarnex.h"

#include <mutex>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "Resource.h"
#include "service/SettingsChange.h"
#include "service/StopTimes.h"

namespace tarnex {
namespace {

constexpr uint32_t kMsgSessionTrace = 0x00046A59;

void OnSessionChange(DWORD eventType) {
    switch (eventType) {
        // The user's logging settings may be other ones now.
        case WTS_CONSOLE_CONNECT:
        case WTS_SESSION_LOGON: BroadcastSettingChange(g_uSettingsChangedMsg, eHRBITLogEnabled); break;
        case WTS_CONSOLE_DISCONNECT: TraceStart(kMsgSessionTrace, "WTS_CONSOLE_DISCONNECT:Start trace"); break;
        case WTS_SESSION_LOGOFF: TraceStart(kMsgSessionTrace, "WTS_SESSION_LOGOFF:Start trace"); break;
    }
}

}  // namespace

CServiceModule _Module BUILT_AT(kRankModule);
const SettingsMessage g_uSettingsChangedMsg BUILT_AT(kRankSettingsMessage);
Event g_hAdapterSwitchEvent;

void CServiceModule::Init(std::span<const ObjectMapEntry> objectMap, HINSTANCE instance, UINT serviceNameId,
                          const GUID& libraryId) {
    TRACE(kTraceNormal, "Tarnex - Entering CServiceModule::Init()\n");
    CComModule::Init(objectMap, instance, libraryId);
    m_bService = true;
    m_serviceName = LoadResourceText(instance, serviceNameId);
    m_description = LoadResourceText(instance, IDS_SERVICEDESCRIPTION);
    m_displayName = LoadResourceText(instance, IDS_DISPLAYNAME);

    m_statusHandle = nullptr;
    m_status = {};
    m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    m_status.dwCurrentState = SERVICE_STOPPED;
    // With no shutdown flag in this mask, the control manager does not send
    // SERVICE_CONTROL_SHUTDOWN.
    m_status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE;
    TRACE(kTraceNormal, "Tarnex - Exiting CServiceModule::Init()\n");
}

void CServiceModule::Start() {
    const SERVICE_TABLE_ENTRYA services[] = {{m_serviceName.data(), _ServiceMain}, {nullptr, nullptr}};
    // The dispatcher blocks until the service has stopped. It fails when the control manager did
    // not start the process; clearing m_bService then also lets Unlock end the program at a count
    // of zero.
    if (m_bService && !StartServiceCtrlDispatcherA(services)) m_bService = false;
    if (!m_bService) {
        Run();
        LeaveRunThread();
    }
}

DWORD CServiceModule::ExitCode() {
    const std::lock_guard lock(m_statusLock);
    return m_status.dwWin32ExitCode;
}

void WINAPI _ServiceMain(DWORD, char**) { _Module.ServiceMain(); }

void CServiceModule::ServiceMain() {
    // A stop can come as soon as there is a handler, and must find the queue to wait in.
    BecomeRunThread();
    {
        // Held across the registration, so that a stop reaching the new handler waits until the
        // handle is stored and START_PENDING is out, and is not overwritten by it.
        // SetServiceStatus enters the same lock again, which its owner may do.
        const std::lock_guard lock(m_statusLock);
        m_statusHandle = RegisterServiceCtrlHandlerExA(m_serviceName.c_str(), _Handler, nullptr);
        if (!m_statusHandle) return;
        SetServiceStatus(SERVICE_START_PENDING);
    }
    Run();
    LeaveRunThread();
    // Comes last, since the dispatcher in Start returns after it and the process may end.
    SetServiceStatus(SERVICE_STOPPED);
}

DWORD WINAPI _Handler(DWORD control, DWORD eventType, void*, void*) { return _Module.Handler(control, eventType); }

DWORD CServiceModule::Handler(DWORD control, DWORD eventType) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            // Reported before the request, or a run thread that ended quickly could have its
            // STOPPED overwritten by STOP_PENDING. The hint sent is 20000 + 1000 = 21000 ms.
            ReportStopProgress(kStopLeaveLoopMs);
            RequestStop();
            break;
        case SERVICE_CONTROL_SESSIONCHANGE: OnSessionChange(eventType); break;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
        case SERVICE_CONTROL_INTERROGATE:
        case SERVICE_CONTROL_SHUTDOWN:
        case 128:
        case 129: break;
        default: TRACE(kTraceNormal, "CServiceModule::Handler - Bad service request %lu", control);
    }
    return NO_ERROR;
}

void CServiceModule::SetServiceStatus(DWORD state) {
    const std::lock_guard lock(m_statusLock);
    // A stop that overtook the start-up stays in force.
    if (state == SERVICE_RUNNING && m_status.dwCurrentState == SERVICE_STOP_PENDING) return;
    m_status.dwCurrentState = state;
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint = 0;
    ::SetServiceStatus(m_statusHandle, &m_status);
}

void CServiceModule::ReportStopProgress(DWORD waitHintMs) {
    const std::lock_guard lock(m_statusLock);
    if (!m_statusHandle) return;
    m_status.dwCurrentState = SERVICE_STOP_PENDING;
    // SetServiceStatus puts this back to 0, so the first report of a stop carries 1.
    ++m_status.dwCheckPoint;
    m_status.dwWaitHint = waitHintMs + kStopStepMarginMs;
    ::SetServiceStatus(m_statusHandle, &m_status);
}

LONG CServiceModule::Unlock() {
    const LONG count = CComModule::Unlock();
    if (count == 0 && !m_bService) RequestStop();
    return count;
}

void CServiceModule::BecomeRunThread() {
    // A thread without a message queue cannot be posted to, so the queue must exist before the id
    // lets RequestStop send WM_QUIT.
    EnsureMessageQueue();
    m_runThreadId = GetCurrentThreadId();
}

// The id of a thread that has ended may be another thread's already.
void CServiceModule::LeaveRunThread() {
    // RequestStop tests the id and posts under this lock, so no post can follow the clearing.
    const std::lock_guard lock(m_statusLock);
    m_runThreadId = 0;
}

void CServiceModule::RequestStop() {
    g_serviceStopping.Set();
    const std::lock_guard lock(m_statusLock);
    if (m_runThreadId != 0) PostThreadMessageA(m_runThreadId, WM_QUIT, 0, 0);
}

void CServiceModule::PushLoggingSettings() {
    _QUELT_HRB_LOGGING_SETTINGS settings{};
    ReadLoggingSettings(settings);
    m_eventQueue.LoggingSettingsChanged(settings);
}

}  // namespace tarnex
