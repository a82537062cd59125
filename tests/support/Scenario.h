#pragma once

#include <span>
#include <vector>

#include "platform/Process.h"
#include "platform/Sync.h"
#include "sim/state/Sessions.h"
#include "sim/state/Wireless.h"
#include "tests/support/Test.h"

namespace tarnex::test {

// Drives the installed service from outside. A service that is still running at the end must stop cleanly.
class Scenario : public testing::Test {
protected:
    void TearDown() override;

    // Returns once the service has reported that it runs; its start-up is then still under way.
    void BeginStart();
    // Returns once the service is in its message loop.
    void Start();
    // Returns once the control handler has taken the request.
    static void BeginStop();
    // Expects the process to end by itself, with exit code 0 and no crash dump.
    void AwaitExit();
    // Both of these.
    void Stop();
    // Ends the process from outside, at whatever it is doing. Wine's control manager notices only at the next start.
    void Kill();

    // Returns once the service's window has handled everything that was posted to it before.
    static void AwaitMessageLoop();
    static SERVICE_STATUS_PROCESS ServiceStatus();
    static DWORD ServiceState() { return ServiceStatus().dwCurrentState; }

    static void Signal(const char* event);
    static void Simctl(const std::string& arguments);
    // The lines of a new snapshot of the event queue.
    static std::string Snapshot();
    static void ResetQueue();
    // Creates an instance of the engine through COM, checks its type information and releases it.
    static void VisitAsClient();

    Process m_service;
};

// Named events that reach from one run to the next, kept alive across a restart as a client of the suite or a program
// that the service started, which inherits them, keeps them. The first two are requests, and the rest end a worker.
inline const char* const kSharedEvents[] = {
    "Global\\QUELT_EVT_SNAPSHOT_START_EVENT", "Global\\QUELT_EVTRACE_RESET_QUEUE_START_EVENT",
    "Global\\QUELT_HRB_LOG_END_EVENT", "NCPA_PROFILE_SERVICE_STOP_EVENT", "AUTOIMPORT_PROFILEIMPORT"};

inline std::vector<Event> HoldEvents(std::span<const char* const> names) {
    std::vector<Event> held;
    for (const char* name : names) {
        held.push_back(Event::Open(name));
        EXPECT_TRUE(held.back()) << name;
    }
    return held;
}

// The full path of the installed Tarnex.exe.
std::string ServiceProgram();

}  // namespace tarnex::test
