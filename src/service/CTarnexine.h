#pragma once

#include <optional>

#include "common/KovraThread.h"
#include "netmon/AcmHandler.h"
#include "platform/ComObject.h"
#include "service/Interfaces.h"

namespace tarnex {

// The event engine, and the server's one COM class. The instance that the service creates for itself owns the trace
// session, the trace library and the workers. An instance that a client creates owns nothing.
class CCTarnexine : public DispatchImpl<ICTarnexine, IID_ICTarnexine> {
public:
    // Creates the service's own instance through COM, in the caller's apartment. Empty on failure.
    static ComPtr<CCTarnexine> CreateServiceInstance();

    explicit CCTarnexine(const CComModule& module);
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT StartTraceSession();
    HRESULT StopTraceSession();
    HRESULT RestartTraceSession();
    HRESULT EnableTraceProvider();
    void StartAlertThread();

    // The backup worker and the Native Wifi notifications.
    void StartProfileBackupRestoreThread();
    void StopProfileBackupRestoreThread();

    // The event stays the caller's, and must outlive the thread.
    HRESULT StartAdapterSwitching(HANDLE switchingEvent);
    void StopAdapterSwitching();

private:
    const bool m_isServiceInstance;
    CCTarnexine* m_self = nullptr;

    // In this order, so that the thread is stopped before its parameters go.
    AdapterSwitchingParams m_switchingParams{};
    std::optional<CKovraThread> m_switchingThread;

    std::optional<CAcmHandler> m_acmHandler;
};

}  // namespace tarnex
