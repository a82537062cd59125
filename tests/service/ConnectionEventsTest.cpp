#include "service/ConnectionEvents.h"

#include "common/ServiceState.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "sim/state/Network.h"
#include "sim/state/Sessions.h"
#include "sim/state/Wireless.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

class ConnectionLaunch : public testing::Test {
protected:
    // Gives the adapter a profile whose connection application tells the journal who it is.
    static sim::Node Connect(uint32_t id, const std::string& address, uint32_t options = kOptionConnectionApp) {
        auto profile = sim::MakeProfile("Office", "Office", "");
        profile.dwOptions = options;
        SetFieldCut(profile.szConnectionApp, Format("\"%sPivex.exe\" adapter-%u", sim::kBinFolder, id));
        const sim::Node adapter = sim::WirelessAdapter(id);
        sim::Associate(profile, adapter);
        adapter.Set("Dhcp", 1);
        adapter.Set("Address", address);
        return adapter;
    }

    // The journal, once every program that was started has ended.
    static std::string Launched() {
        EXPECT_TRUE(Eventually([] {
            const auto running = ListProcesses();
            return std::ranges::find(running, "Pivex.exe", &RunningProcess::fileName) == running.end();
        }));
        return JournalLog();
    }

    FakeClock m_clock;
};

TEST_F(ConnectionLaunch, NeedsTheProfilesWishAndAnAddressFromDhcp) {
    Connect(1, "169.254.1.1");
    Connect(2, "192.0.2.2").Set("Dhcp", 0);
    Connect(3, "192.0.2.3", 0);
    Connect(4, "192.0.2.4").Set("Associated", 0);
    Connect(5, "10.169.254.7");
    LaunchConnectionApplications();
    EXPECT_EQ(m_clock.Elapsed(), 5000u);
    EXPECT_EQ(Occurrences(Launched(), "Pivex: "), 1u);
    EXPECT_TRUE(Contains(JournalLog(), "adapter-5"));
}

TEST_F(ConnectionLaunch, WaitsForALateAddressOfTheStackThatIsThere) {
    sim::Network().Set("Ipv4", 0);
    const sim::Node adapter = Connect(1, "192.0.2.1");
    adapter.Set("Address6", "FE80::1");
    m_clock.onPause = [&](DWORD) {
        if (m_clock.Elapsed() == 4000) adapter.Set("Address6", "2001:db8::fe80");
    };
    LaunchConnectionApplications();
    EXPECT_EQ(m_clock.Elapsed(), 4000u);
    EXPECT_TRUE(Contains(Launched(), "adapter-1"));
}

TEST_F(ConnectionLaunch, GivesUpTheWaitWhenTheServiceStops) {
    Connect(1, "0.0.0.0");
    m_clock.onPause = [](DWORD) { g_serviceStopping.Set(); };
    LaunchConnectionApplications();
    g_serviceStopping.Reset();
    EXPECT_EQ(m_clock.Elapsed(), 1000u);
}

TEST_F(ConnectionLaunch, NothingRunsWithoutAUser) {
    Connect(1, "192.0.2.1");
    sim::Sessions().Unset("User");
    LaunchConnectionApplications();
    EXPECT_FALSE(LaunchHelperCommand());
    EXPECT_FALSE(Contains(Launched(), "Pivex: "));
}

TEST_F(ConnectionLaunch, AProfileWithoutAProperCommandStartsNothing) {
    auto profile = sim::MakeProfile("Office", "Office", "");
    profile.dwOptions = kOptionConnectionApp;
    for (const char fill : {'\0', 'x'}) {
        std::ranges::fill(profile.szConnectionApp, fill);
        Connect(1, "192.0.2.1");
        sim::Associate(profile);
        Connect(2, "192.0.2.2");
        LaunchConnectionApplications();
    }
    EXPECT_EQ(Occurrences(Launched(), "adapter-2"), 2u);
    EXPECT_FALSE(Contains(JournalLog(), "adapter-1"));
}

TEST_F(ConnectionLaunch, TheHelperProgramIsNeverSearchedFor) {
    const std::string own = Format("%sPivex.exe", sim::kBinFolder);
    constexpr char kOnThePath[] = "C:\\Windows\\Pivex.exe";
    ASSERT_TRUE(MoveFileA(own.c_str(), kOnThePath));
    EXPECT_FALSE(LaunchHelperCommand());
    ASSERT_TRUE(MoveFileA(kOnThePath, own.c_str()));
    EXPECT_TRUE(LaunchHelperCommand());
    EXPECT_EQ(Occurrences(Launched(), "Pivex: Pivex.exe /CMD:20"), 1u);
}

TEST_F(ConnectionLaunch, AWaitThatKeepsFailingPausesAndEndsWithTheService) {
    const Event stop = Event::Create(ResetMode::Auto);
    const HANDLE self = GetCurrentProcess();
    // A handle without the right to wait.
    ASSERT_TRUE(DuplicateHandle(self, stop.Get(), self, g_hLauncherStop.Put(), EVENT_MODIFY_STATE, FALSE, 0));
    const Thread launcher = Thread::Start([this] { return ConnectionEventThread(this); });
    EXPECT_TRUE(Eventually([&] { return m_clock.Elapsed() >= 3000; }));
    g_serviceStopping.Set();
    EXPECT_TRUE(launcher.Join(kPatienceMs));
    g_serviceStopping.Reset();
}

TEST_F(ConnectionLaunch, ASettingAllowsItsLaunchOnlyWhenItIsZero) {
    constexpr char kToggle[] = "Global\\KOVRA_RF_TOGGLE_EVENT";
    constexpr char kConnected[] = "Global\\QUELT_CONN_APP_LAUNCH";
    constexpr DWORD kMissing = 99;
    Connect(1, "192.0.2.1");
    g_hLauncherStop = Event::Create(ResetMode::Auto);

    size_t expected = 0;
    for (const auto& [name, setting, value, launches] : {std::tuple{+kToggle, 428, DWORD{1}, 0},
                                                         {kToggle, 428, 0, 1},
                                                         {kToggle, 429, 0, 1},
                                                         {kToggle, 429, kMissing, 0},
                                                         {kConnected, 430, 1, 0},
                                                         {kConnected, 430, 0, 1},
                                                         {kConnected, 430, kMissing, 0},
                                                         {"Global\\QUELT_AUTH_SUCCEEDED", 430, 0, 0}}) {
        for (const int id : {428, 429, 430}) sim::SetSetting(id, id == setting ? value : 1);
        if (value == kMissing) sim::Settings().Unset(std::to_string(setting));

        const Event event = Event::Create(ResetMode::Manual, name);
        event.Set();
        const Thread launcher = Thread::Start([this] { return ConnectionEventThread(this); });
        EXPECT_TRUE(Eventually([&] { return !event.Wait(0); }));
        g_hLauncherStop.Set();
        ASSERT_TRUE(launcher.Join(kPatienceMs));
        EXPECT_EQ(Occurrences(Launched(), "Pivex: "), expected += launches) << setting << " = " << value;
    }
}

}  // namespace
}  // namespace tarnex::test
