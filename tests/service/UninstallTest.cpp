#include "Resource.h"
#include "service/Interfaces.h"
#include "service/StopTimes.h"
#include "service/Tarnex.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

// What "/Service" and "/UnregServer" do to an entry whose service runs, here on this program's clock, which passes the
// minutes of a stop in no time.
class Uninstall : public Scenario {
protected:
    static bool UninstallHere() {
        _Module.Init({}, GetModuleHandleA(nullptr), IDS_SERVICENAME, LIBID_TARNEXLib);
        return _Module.Uninstall();
    }
};

TEST_F(Uninstall, WaitsForAStartToEndThenStopsAndWaitsForTheProcessToEnd) {
    // Held before it reports that it runs, and again in its exit destructors, after it has reported that it stopped.
    sim::Hold("OpenEventLog");
    sim::Hold("~CEvDataQueue");
    {
        const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        ASSERT_TRUE(
            StartServiceA(ServiceHandle(OpenServiceA(manager.Get(), "Tarnex", SERVICE_START)).Get(), 0, nullptr))
            << GetLastError();
    }
    ASSERT_TRUE(AwaitJournal("held OpenEventLog"));
    const Process service = Process::Open(ServiceStatus().dwProcessId, SYNCHRONIZE);
    ASSERT_TRUE(service);

    // Each state lasts as long as it takes in real time, while the command's clock stands still; the stop takes all
    // of the time that the command gives it.
    FakeClock clock;
    clock.onPause = [&](DWORD) {
        const DWORD state = ServiceState();
        if (state == SERVICE_STOPPED) {
            sim::Mend("~CEvDataQueue");
            EXPECT_TRUE(service.Wait(kPatienceMs));
            return;
        }
        if (state == SERVICE_START_PENDING) sim::Mend("OpenEventLog");
        EXPECT_TRUE(Eventually([=] { return ServiceState() != state; }));
        if (state == SERVICE_STOP_PENDING) clock.Advance(kLongestStopMs);
    };
    EXPECT_TRUE(UninstallHere());
    EXPECT_FALSE(service.Running());
    EXPECT_EQ(ServiceState(), 0u);

    clock.onPause = nullptr;
    sim::Mend("OpenEventLog");
    sim::Mend("~CEvDataQueue");
}

}  // namespace
}  // namespace tarnex::test
