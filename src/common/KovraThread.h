#pragma once

#include <cstdint>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace tarnex {

// A worker thread with the three events through which it meets its owner. The worker sets "started" when it is ready,
// watches "stop", and sets "exited" as its last act. Once stopped, the wrapper cannot be started again.
class CKovraThread {
public:
    CKovraThread() = default;
    CKovraThread(const CKovraThread&) = delete;
    CKovraThread& operator=(const CKovraThread&) = delete;
    ~CKovraThread() { Stop(2000); }

    // The thread's handle, which stays the wrapper's; null when it could not be started.
    template <class Parameter>
    HANDLE Start(DWORD (*procedure)(Parameter*), Parameter* parameter) {
        m_thread = Thread::Start([=] { return procedure(parameter); });
        WaitStarted();
        return m_thread.Get();
    }
    void WaitStarted() const;

    // False when the worker is still running after the time-out. Its events then stay open for good, and the owner
    // must leave the worker's parameter alone too.
    bool Stop(DWORD timeoutMs);

    void GetStopEvent(HANDLE* event) const { *event = m_stop.Get(); }
    void GetStartedEvent(HANDLE* event) const { *event = m_started.Get(); }
    void GetExitedEvent(HANDLE* event) const { *event = m_exited.Get(); }

    void SignalStarted() const { m_started.Set(); }
    void SignalExited() const { m_exited.Set(); }

private:
    Thread m_thread;
    Event m_started = Event::Create(ResetMode::Manual);
    Event m_exited = Event::Create(ResetMode::Manual);
    Event m_stop = Event::Create(ResetMode::Manual);
};

// What the engine hands to the adapter-switching thread. The handles stay their owners'.
struct AdapterSwitchingParams {
    // The watched wireless adapter; written by the thread.
    uint8_t mac[6];
    uint32_t adapterId;
    GUID interfaceGuid;
    char adapterKeyPath[512];

    HANDLE stopEvent;
    HANDLE switchingEvent;
    HANDLE startedEvent;
    HANDLE exitedEvent;
    DWORD retryPeriodMs;
    DWORD retryTimeoutMs;
};

}  // namespace tarnex
