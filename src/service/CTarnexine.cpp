#include "service/CTarnexine.h"

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "netmon/AdapterSwitchingThread.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "service/StopTimes.h"
#include "service/Tarnex.h"
#include "service/TraceWorkers.h"

namespace tarnex {
namespace {

constexpr char kSessionName[] = "Kovra System Trace";
constexpr GUID kProvider = {0xE505C68B, 0x05CA, 0x4099, {0x9E, 0xFB, 0x14, 0x98, 0xF3, 0x9C, 0x22, 0x85}};
constexpr EvTraceClient kTraceClient = {"Tarnexine", {}};
constexpr ULONG kAllFlags = 0xFFFFFFFF;

constexpr DWORD kSwitchingRetryPeriodMs = 750;
constexpr DWORD kSwitchingRetryTimeoutMs = 60000;
// The trace library may refuse while the suite's own services start, and without it there is no engine for the run.
constexpr int kInitializeRetries = 50;
constexpr DWORD kInitializeRetryPauseMs = 250;

// Where the next instance reports itself, while CreateServiceInstance is under way. Instances are only ever built on
// the run thread.
CCTarnexine** g_serviceInstanceWanted = nullptr;

using TraceProperties = LocalMemory<EVENT_TRACE_PROPERTIES>;

TraceProperties SessionProperties() {
    return TraceProperties(CEvTrace::MakeTraceProperties(kSessionName, "", 0, kProvider));
}

// When the session runs, the properties receive its handle.
bool QuerySession(const TraceProperties& properties) {
    return ControlTraceA(0, kSessionName, properties.Get(), EVENT_TRACE_CONTROL_QUERY) == ERROR_SUCCESS;
}

void RecordSessionHandle(TRACEHANDLE session) {
    CRegApi key;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, kEngineKey, KEY_WRITE) != ERROR_SUCCESS) return;
    const LSTATUS status = key.SetValue("Session", REG_BINARY, BytesOf(session));
    if (status != ERROR_SUCCESS) TRACE(kTraceNormal, "theRegApi.SetValue failed:0x%x", status);
}

HRESULT InitializeTraceLibrary() {
    HRESULT result = EvtInitialize(3);
    for (int retry = 0; FAILED(result) && retry < kInitializeRetries; ++retry) {
        if (!Clock::PauseUnless(g_serviceStopping.Get(), kInitializeRetryPauseMs)) break;
        result = EvtInitialize(3);
    }
    return result;
}

}  // namespace

ComPtr<CCTarnexine> CCTarnexine::CreateServiceInstance() {
    CCTarnexine* built = nullptr;
    ComPtr<ICTarnexine> created;
    g_serviceInstanceWanted = &built;
    const HRESULT result = CoCreateInstance(CLSID_CTarnexine, nullptr, CLSCTX_ALL, IID_ICTarnexine, created.PutVoid());
    g_serviceInstanceWanted = nullptr;

    // Had the class object not been registered, COM could have handed out another process's instance.
    if (FAILED(result) || created.Get() != built) return {};
    created.Detach();
    return ComPtr<CCTarnexine>(built);
}

CCTarnexine::CCTarnexine(const CComModule& module)
    : DispatchImpl(module), m_isServiceInstance(g_serviceInstanceWanted != nullptr) {
    if (m_isServiceInstance) {
        *std::exchange(g_serviceInstanceWanted, nullptr) = this;
        m_acmHandler.emplace();
    }
    _Module.PushLoggingSettings();
}

HRESULT CCTarnexine::FinalConstruct() {
    if (!m_isServiceInstance) return S_OK;
    // The folder is known first, so that the last run's snapshot can be told from anything else.
    const auto folder = ProgramFolder();
    if (folder) g_szSnapDir = *folder;
    DeleteSnapshotFile();
    if (!RecordSnapshotFile("XXXXX") || !folder) return E_FAIL;

    g_hSnapThread = Thread::Start(SnapshotThread);
    if (!g_hSnapThread) return E_FAIL;
    g_hResetThread = Thread::Start(QueueResetThread);
    if (!g_hResetThread) return E_FAIL;
    return InitializeTraceLibrary();
}

void CCTarnexine::FinalRelease() {
    if (!m_isServiceInstance) return;
    DeleteSnapshotFile();
    EvtUnInitialize();
}

HRESULT CCTarnexine::StartTraceSession() {
    uint32_t registration = 0;
    if (const HRESULT result = RegisterEvTrace(&registration, &kTraceClient); FAILED(result)) return result;
    g_hEvTrace = registration;

    const TraceProperties properties(CEvTrace::MakeTraceProperties1());
    if (!properties) return E_FAIL;
    if (QuerySession(properties)) return S_OK;

    TRACEHANDLE session = 0;
    const bool started = StartTraceA(&session, kSessionName, properties.Get()) == ERROR_SUCCESS;
    RecordSessionHandle(started ? session : ~TRACEHANDLE{});
    return started ? S_OK : E_FAIL;
}

HRESULT CCTarnexine::StopTraceSession() {
    const TraceProperties properties = SessionProperties();
    if (!properties || !QuerySession(properties)) return E_FAIL;
    const TRACEHANDLE session = properties->Wnode.HistoricalContext;
    if (ControlTraceA(session, kSessionName, properties.Get(), EVENT_TRACE_CONTROL_STOP) != ERROR_SUCCESS)
        return E_FAIL;
    // Traces made from now on pass 0, as those before the registration did, rather than a handle that is gone.
    const uint32_t registration = g_hEvTrace.exchange(0);
    return registration != 0 ? UnRegisterEvTrace(registration) : S_OK;
}

HRESULT CCTarnexine::RestartTraceSession() {
    StopTraceSession();
    return StartTraceSession();
}

HRESULT CCTarnexine::EnableTraceProvider() {
    const TraceProperties properties = SessionProperties();
    if (!properties) return E_FAIL;
    properties->BufferSize = 50;
    properties->MinimumBuffers = 4;
    properties->MaximumBuffers = 4;
    properties->MaximumFileSize = 0;
    properties->LogFileMode = EVENT_TRACE_REAL_TIME_MODE;
    properties->FlushTimer = 1;
    properties->EnableFlags = kAllFlags;
    properties->Wnode.Guid = kProvider;

    if (!QuerySession(properties)) return E_FAIL;
    const ULONG status = EnableTrace(TRUE, kAllFlags, 255, &kProvider, properties->Wnode.HistoricalContext);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

void CCTarnexine::StartAlertThread() {
    m_self = this;
    g_hAlertThread = Thread::Start([this] { return AlertThread(&m_self); });
}

HRESULT CCTarnexine::StartAdapterSwitching(HANDLE switchingEvent) {
    if (!m_isServiceInstance || m_switchingThread) return S_OK;
    CKovraThread& thread = m_switchingThread.emplace();

    m_switchingParams = {};
    m_switchingParams.retryPeriodMs = kSwitchingRetryPeriodMs;
    m_switchingParams.retryTimeoutMs = kSwitchingRetryTimeoutMs;
    m_switchingParams.switchingEvent = switchingEvent;
    thread.GetStopEvent(&m_switchingParams.stopEvent);
    thread.GetStartedEvent(&m_switchingParams.startedEvent);
    thread.GetExitedEvent(&m_switchingParams.exitedEvent);
    thread.Start(AdapterSwitchingThread, &m_switchingParams);
    return S_OK;
}

void CCTarnexine::StopAdapterSwitching() {
    if (m_switchingThread) m_switchingThread->Stop(kStopAdapterSwitchingMs);
}

}  // namespace tarnex
