#include "common/OsVersion.h"
#include "netmon/AdapterSwitchingThread.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Network.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

constexpr char kRadioOff[] = "SetRadioStateEx 1 off";
constexpr char kRadioOn[] = "SetRadioStateEx 1 on";
constexpr char kNothingToDo[] = "LAN OFF, ADSW already OFF - do nothing!";

std::optional<DWORD> SwitchingState() {
    return ReadMachineDword(sim::WirelessAdapter().Text("RegistryPath").value() + "\\Application",
                            "AdapterSwitchingState");
}

// The state is written last, after the radio call.
bool StateBecomes(DWORD value) {
    return Eventually([=] { return SwitchingState() == value; });
}

// Automatic configuration on, the radio on, and the state saying so.
bool WirelessWhole() {
    return sim::AutoConfigEnabled() && !sim::WirelessAdapter().Flag("RadioOff") && SwitchingState() == 0u;
}

// One run of the thread, from its start to its stop, on parameters of its own.
class SwitchingRun {
public:
    explicit SwitchingRun(const AdapterSwitchingParams& params) : m_params(params) {
        m_thread.GetStopEvent(&m_params.stopEvent);
        m_thread.GetStartedEvent(&m_params.startedEvent);
        m_thread.GetExitedEvent(&m_params.exitedEvent);
        m_thread.Start(AdapterSwitchingThread, &m_params);
    }
    SwitchingRun(const SwitchingRun&) = delete;
    SwitchingRun& operator=(const SwitchingRun&) = delete;
    ~SwitchingRun() { EXPECT_TRUE(m_thread.Stop(kPatienceMs)); }

private:
    CKovraThread m_thread;
    AdapterSwitchingParams m_params;
};

// The thread with the feature on, a short retry period, and a tick count that is about to wrap.
class SwitchingThread : public testing::Test {
protected:
    SwitchingThread() {
        g_bVistaOrLater = true;
        sim::SetSetting(eAdapterSwitching, 1);
        m_params.retryPeriodMs = 20;
        m_params.retryTimeoutMs = 60000;
        m_params.switchingEvent = m_settingChanged.Get();
        m_thread.GetStopEvent(&m_params.stopEvent);
        m_thread.GetStartedEvent(&m_params.startedEvent);
        m_thread.GetExitedEvent(&m_params.exitedEvent);
    }
    ~SwitchingThread() override {
        EXPECT_TRUE(m_thread.Stop(kPatienceMs));
        EXPECT_EQ(sim::WirelessAdapters().Number("OpenLists"), 0u);
        EXPECT_EQ(sim::NativeWifi().Number("OpenClients").value_or(0), 0u);
        EXPECT_EQ(sim::NativeWifi().Number("Allocations").value_or(0), 0u);
    }

    void Start() { m_thread.Start(AdapterSwitchingThread, &m_params); }

    void StartOnTheCable() {
        sim::NetworkAdapter().Set("Link", 1);
        Start();
        ASSERT_TRUE(AwaitJournal("autoconf off"));
    }

    FakeClock m_clock{{2024, 3, 0, 14, 9, 26, 53, 0}, 0xFFFFFFFF - 30000};
    const Event m_settingChanged = Event::Create(ResetMode::Auto);
    AdapterSwitchingParams m_params{};
    CKovraThread m_thread;
};

TEST_F(SwitchingThread, RetriesTheRadioForAMinuteAcrossTheWrapOfTheTickCount) {
    const auto triesLeft = [] { return sim::Node("Faults\\SetRadioStateEx").Number("Times").value(); };
    sim::SetSetting(eAdapterSwitching, 0);
    sim::WirelessAdapter().Set("RadioOff", 1);
    sim::Fail("SetRadioStateEx", kKovraNotYet, 1000000);
    Start();
    ASSERT_TRUE(Eventually([&] { return triesLeft() < 1000000 - 3; }));

    m_clock.Advance(59999);
    const DWORD before = triesLeft();
    ASSERT_TRUE(Eventually([&] { return triesLeft() < before - 3; }));
    EXPECT_FALSE(Contains(TraceLog(), "RetryToggleRadio Timeout reached"));
    m_clock.Advance(1);
    EXPECT_TRUE(AwaitTrace("RetryToggleRadio Timeout reached"));
}

TEST_F(SwitchingThread, RecordsTheStateThatTheRadioReached) {
    sim::Fail("SetRadioStateEx", ERROR_GEN_FAILURE, 1);
    sim::NetworkAdapter().Set("Link", 1);
    Start();
    ASSERT_TRUE(AwaitTrace("SetRadioStateEx OFF failed [0x1f]"));
    EXPECT_TRUE(StateBecomes(0)) << "the radio stayed on";
    m_settingChanged.Set();
    ASSERT_TRUE(AwaitJournal(kRadioOff));
    EXPECT_TRUE(StateBecomes(1));

    const auto triesLeft = [] { return sim::Node("Faults\\SetRadioStateEx").Number("Times").value(); };
    sim::Fail("SetRadioStateEx", kKovraNotYet, 1000000);
    sim::SetCable(false);
    ASSERT_TRUE(Eventually([&] { return triesLeft() < 1000000 - 2; }));
    EXPECT_EQ(SwitchingState(), 1u) << "the radio is still off";
    sim::Mend("SetRadioStateEx");
    ASSERT_TRUE(AwaitTrace("ToggleRadio turned radio ON!"));
    EXPECT_EQ(SwitchingState(), 0u);
}

// Whatever the driver answers, the wireless has its automatic configuration once the cable is out.
TEST_F(SwitchingThread, LeavesTheWirelessWholeWhateverTheRadioAnswers) {
    // A radio that refuses to go off: nothing else is switched either.
    sim::Fail("SetRadioStateEx", ERROR_GEN_FAILURE, 1);
    sim::NetworkAdapter().Set("Link", 1);
    Start();
    ASSERT_TRUE(Eventually([] { return sim::Node("Faults\\SetRadioStateEx").Number("Times") == 0u; }));
    sim::SetCable(false);
    ASSERT_TRUE(AwaitTrace(kNothingToDo));
    EXPECT_TRUE(sim::AutoConfigEnabled());
    EXPECT_TRUE(sim::IsAssociated(sim::WirelessAdapter()));
    EXPECT_FALSE(Contains(JournalLog(), "WlanDisconnect"));
    EXPECT_EQ(SwitchingState(), 0u);

    // A radio that went off but reads as on once the cable is out, as a failed query does, is switched back all the
    // same.
    sim::SetCable(true);
    ASSERT_TRUE(AwaitJournal("autoconf off"));
    EXPECT_EQ(SwitchingState(), 1u);
    sim::Fail("GetRadioState", ERROR_GEN_FAILURE);
    sim::SetCable(false);
    ASSERT_TRUE(AwaitJournal(kRadioOn));
    EXPECT_TRUE(sim::AutoConfigEnabled());
    EXPECT_TRUE(StateBecomes(0));
    sim::Mend("GetRadioState");
}

// A run that ends while the cable is in leaves the wireless off, and the next one gives it back once the cable is out,
// also when the radio reads as on by then: switched on by hand or at boot, or through a failed query.
TEST_F(SwitchingThread, GivesBackTheWirelessThatAnEarlierRunSwitchedOff) {
    {
        sim::NetworkAdapter().Set("Link", 1);
        const SwitchingRun earlier(m_params);
        ASSERT_TRUE(AwaitJournal("autoconf off"));
    }
    sim::NetworkAdapter().Set("Link", DWORD{0});
    sim::WirelessAdapter().Set("RadioOff", DWORD{0});
    Start();
    ASSERT_TRUE(AwaitJournal("autoconf on"));
    EXPECT_TRUE(sim::AutoConfigEnabled());
    EXPECT_TRUE(StateBecomes(0));
}

// Each call on the way back to the wireless refused, where that way begins: the cable goes out while the thread runs;
// it went out while the service was away, and the thread starts; the setting goes off. Once the refusals are over, the
// wireless is whole again.
TEST_F(SwitchingThread, GivesTheWirelessBackWholeWhicheverCallOnTheWayIsRefused) {
    struct Refusal {
        const char* call;
        DWORD status;
        DWORD times;
    };
    constexpr DWORD kForGood = 50;
    const std::vector<std::vector<Refusal>> rows = {
        // Native Wifi's own service not running yet, as at boot: for the profile's look-up only, and for both clients.
        {{"WlanOpenHandle", ERROR_SERVICE_NOT_ACTIVE, 1}},
        {{"WlanOpenHandle", ERROR_SERVICE_NOT_ACTIVE, 2}},
        {{"WlanQueryInterface", ERROR_INVALID_STATE, 1}},
        {{"WlanSetInterface", ERROR_INVALID_STATE, 1}},
        // A profile out of reach is no reason to keep the wireless from being whole.
        {{"WlanConnect", ERROR_NOT_FOUND, kForGood}},
        {{"SetRadioStateEx", ERROR_GEN_FAILURE, 1}},
        // A radio that cannot switch on yet, and automatic configuration refused before it.
        {{"WlanSetInterface", ERROR_INVALID_STATE, 1}, {"SetRadioStateEx", kKovraNotYet, 2}},
    };
    enum class Moment { CableOut, StartAfterTheCableWent, SettingOff };
    const std::pair<Moment, const char*> moments[] = {{Moment::CableOut, "the cable goes out"},
                                                      {Moment::StartAfterTheCableWent, "a start after the cable went"},
                                                      {Moment::SettingOff, "the setting goes off"}};

    for (const auto& refusals : rows) {
        for (const auto& [moment, when] : moments) {
            std::string refused;
            for (const Refusal& refusal : refusals) refused += Format("%s %lu times, ", refusal.call, refusal.times);
            SCOPED_TRACE(refused + "when " + when);
            // The wireless as a new machine has it, whatever a case before left.
            sim::WirelessAdapter().Set("RadioOff", DWORD{0});
            sim::NativeInterface().Set("AutoConfig", 1);
            SetMachineValue(sim::WirelessAdapter().Text("RegistryPath").value() + "\\Application",
                            "AdapterSwitchingState", DWORD{0});
            sim::SetSetting(eAdapterSwitching, 1);
            sim::NetworkAdapter().Set("Link", 1);
            auto run = std::make_optional<SwitchingRun>(m_params);
            ASSERT_TRUE(Eventually([] { return SwitchingState() == 1u && !sim::AutoConfigEnabled(); }));
            ASSERT_TRUE(sim::WirelessAdapter().Flag("RadioOff"));

            if (moment == Moment::StartAfterTheCableWent) {
                run.reset();
                sim::NetworkAdapter().Set("Link", DWORD{0});
            }
            for (const Refusal& refusal : refusals) sim::Fail(refusal.call, refusal.status, refusal.times);
            switch (moment) {
                case Moment::CableOut: sim::SetCable(false); break;
                case Moment::StartAfterTheCableWent: run.emplace(m_params); break;
                case Moment::SettingOff:
                    sim::SetSetting(eAdapterSwitching, 0);
                    m_settingChanged.Set();
                    break;
            }

            EXPECT_TRUE(Eventually(WirelessWhole));
            for (const Refusal& refusal : refusals) {
                const DWORD left = sim::Node(std::string("Faults\\") + refusal.call).Number("Times").value();
                EXPECT_TRUE(refusal.times == kForGood ? left < kForGood : left == 0) << refusal.call << " " << left;
                sim::Mend(refusal.call);
            }
        }
    }
}

// Where Native Wifi never takes automatic configuration away, as on a machine that does without its service or whose
// policy keeps it on, the cable takes only the radio, and the wireless is whole once the radio is back.
TEST_F(SwitchingThread, OwesNoAutomaticConfigurationThatNativeWifiKept) {
    for (const char* refused : {"WlanOpenHandle", "WlanSetInterface"}) {
        SCOPED_TRACE(refused);
        sim::Fail(refused, ERROR_SERVICE_NOT_ACTIVE, 1000000);
        sim::NetworkAdapter().Set("Link", 1);
        const SwitchingRun run(m_params);
        ASSERT_TRUE(Eventually([] { return SwitchingState() == 1u; }));
        ASSERT_TRUE(sim::AutoConfigEnabled());
        sim::SetCable(false);
        EXPECT_TRUE(Eventually(WirelessWhole));
        sim::Mend(refused);
    }
}

TEST_F(SwitchingThread, PollsUntilTheCableHasAnAddress) {
    sim::NetworkAdapter().Set("Link", 1);
    sim::NetworkAdapter().Set("Address", "169.254.8.8");
    Start();
    ASSERT_TRUE(AwaitTrace(kNothingToDo, 3));
    EXPECT_FALSE(Contains(JournalLog(), kRadioOff));
    sim::NetworkAdapter().Set("Address", "10.169.254.7");
    EXPECT_TRUE(AwaitJournal(kRadioOff));
}

TEST_F(SwitchingThread, LeavesARadioAloneThatIsOffAlready) {
    sim::WirelessAdapter().Set("RadioOff", 1);
    sim::NetworkAdapter().Set("Link", 1);
    Start();
    ASSERT_TRUE(AwaitTrace("AS feature enabled"));
    ASSERT_TRUE(m_thread.Stop(kPatienceMs));
    EXPECT_FALSE(Contains(JournalLog(), "SetRadioStateEx"));
    EXPECT_FALSE(Contains(JournalLog(), "Wlan"));
    EXPECT_TRUE(Contains(JournalLog(), "WMI cancelled 4"));
}

TEST_F(SwitchingThread, FollowsAnAdapterThatIsRemovedAndListedLateOnItsReturn) {
    StartOnTheCable();
    const sim::Node wired = sim::NetworkAdapter();
    wired.Set("Absent", 1);
    sim::RaiseNdisEvent(sim::kAdapterRemoval);
    ASSERT_TRUE(AwaitJournal(kRadioOn));

    sim::RaiseNdisEvent(sim::kAdapterArrival);
    ASSERT_TRUE(AwaitTrace("AdapterSwitchingThread - NONE found", 2));
    EXPECT_TRUE(Contains(TraceLog(), "LAN adapter ARRIVED"));
    wired.Set("Absent", 0);
    EXPECT_TRUE(AwaitJournal(kRadioOff, 2));
}

TEST_F(SwitchingThread, RetriesTheRadioWhileNoWiredAdapterIsListed) {
    StartOnTheCable();
    sim::NetworkAdapter().Set("Absent", 1);
    sim::Fail("SetRadioStateEx", kKovraNotYet, 3);
    sim::RaiseNdisEvent(sim::kAdapterArrival);
    ASSERT_TRUE(AwaitTrace("ToggleRadio turned radio ON!"));

    // The search for the adapter that was announced outlasts the retries.
    sim::NetworkAdapter().Set("Absent", 0);
    EXPECT_TRUE(AwaitJournal(kRadioOff, 2));
}

// The wired adapter goes, automatic configuration is refused on the way back, and then comes an event after which the
// thread would wait for an adapter that is not listed; once the refusals are over, the wireless is whole all the same,
// and an adapter that was announced is still looked for.
TEST_F(SwitchingThread, GivesTheWirelessBackWhileNoWiredAdapterIsListed) {
    struct Row {
        std::function<void()> event;
        const char* served;
        bool announced;
    };
    const Row rows[] = {
        {[] { sim::RaiseNdisEvent(sim::kAdapterArrival); }, "AdapterSwitchingThread - NONE found", true},
        {[this] { m_settingChanged.Set(); }, "AdapterSwitching is now ENABLED", false},
    };
    StartOnTheCable();
    for (const auto& [event, served, announced] : rows) {
        SCOPED_TRACE(served);
        sim::Fail("WlanSetInterface", ERROR_INVALID_STATE);
        sim::NetworkAdapter().Set("Absent", 1);
        sim::RaiseNdisEvent(sim::kAdapterRemoval);
        // The wait would take the event before a removal that is still pending.
        ASSERT_TRUE(Eventually([] { return !sim::WirelessAdapter().Flag("RadioOff"); }));
        const size_t before = Occurrences(TraceLog(), served);
        event();
        ASSERT_TRUE(AwaitTrace(served, before + 1));
        sim::Mend("WlanSetInterface");
        EXPECT_TRUE(Eventually(WirelessWhole));

        sim::NetworkAdapter().Set("Absent", DWORD{0});
        if (!announced) sim::RaiseNdisEvent(sim::kAdapterArrival);
        ASSERT_TRUE(Eventually([] { return SwitchingState() == 1u && !sim::AutoConfigEnabled(); }));
    }
}

TEST_F(SwitchingThread, NoticesAfterAResumeThatTheCableHasGone) {
    StartOnTheCable();
    sim::NetworkAdapter().Set("Link", 0);
    ASSERT_TRUE(Event::Open("Global\\KOVRA_RESUME_EVENT").Set());
    EXPECT_TRUE(AwaitJournal(kRadioOn));
}

// With the setting off, the polls for a wireless that is not whole end within a minute; a resume tries again.
TEST_F(SwitchingThread, GivesTheWirelessBackAfterAResumeWithTheSettingOff) {
    StartOnTheCable();
    sim::Fail("WlanOpenHandle", ERROR_SERVICE_NOT_ACTIVE, 1000000);
    sim::SetSetting(eAdapterSwitching, 0);
    m_settingChanged.Set();
    ASSERT_TRUE(Eventually([] { return !sim::WirelessAdapter().Flag("RadioOff"); }));
    m_clock.Advance(60000);
    ASSERT_TRUE(AwaitTrace("LAN Connectivity Timeout Reached"));
    sim::Mend("WlanOpenHandle");
    ASSERT_TRUE(Event::Open("Global\\KOVRA_RESUME_EVENT").Set());
    EXPECT_TRUE(Eventually(WirelessWhole));
}

TEST_F(SwitchingThread, ServesEachSettingOnceOfAnEventThatAnotherProcessMade) {
    // Both made first elsewhere, as manual-reset.
    const Event resume = Event::Create(ResetMode::Manual, "Global\\KOVRA_RESUME_EVENT");
    const Event setting = Event::Create(ResetMode::Manual);
    m_params.switchingEvent = setting.Get();
    Start();
    ASSERT_TRUE(AwaitTrace("Initialized successfully"));
    for (const auto& [event, served] :
         {std::pair{&resume, "System Resume Event Received"}, std::pair{&setting, "IT Package has been applied"}}) {
        ASSERT_TRUE(event->Set());
        ASSERT_TRUE(AwaitTrace(served));
        EXPECT_FALSE(event->Wait(0)) << served;
        EXPECT_EQ(Occurrences(TraceLog(), served), 1u);
    }
}

TEST_F(SwitchingThread, AShortAnswerOfNativeWifiIsNoProfileAndStopsNothing) {
    sim::NativeInterface().SetData("Reply7", Bytes(12));
    sim::Fail("WlanDisconnect", ERROR_ACCESS_DENIED);
    StartOnTheCable();
    sim::SetCable(false);
    ASSERT_TRUE(AwaitJournal(kRadioOn));
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"WlanQueryInterface FAILED dwRet [13]", "WlanDisconnect FAILED dwRet [5]",
                                             "Attempting to connect: profile [] ", "WlanConnect FAILED"}));
}

TEST_F(SwitchingThread, WaitsForAnAdapterOfOursWithoutSpinning) {
    sim::WirelessAdapter().Set("Type", 11);
    sim::WirelessAdapter(2).Set("Type", 0);
    const auto looks = [] { return 1000000 - sim::Node("Faults\\GetAdapter").Number("Times").value(); };
    sim::Fail("GetAdapter", ERROR_GEN_FAILURE, 1000000);
    // Set by the driver stack, which alone resets it, and here never does: from the third look at the list on, each
    // comes a second after the one before.
    const Event bind = Event::Create(ResetMode::Manual, "Global\\KOVRA_BIND_EVENT");
    ASSERT_TRUE(bind.Set());
    Start();
    ASSERT_TRUE(Eventually([&] { return m_clock.Elapsed() >= 5000; }));
    const DWORD looked = looks();
    EXPECT_LE(looked, m_clock.Elapsed() / 1000 + 3);
    EXPECT_TRUE(bind.Wait(0));
    EXPECT_FALSE(Contains(TraceLog(), "Initialized successfully"));

    sim::Mend("GetAdapter");
    sim::WirelessAdapter(2).Set("Type", 3);
    ASSERT_TRUE(AwaitTrace("Initialized successfully"));
    EXPECT_EQ(m_params.adapterId, 2u);
    EXPECT_TRUE(bind.Wait(0));
}

TEST_F(SwitchingThread, FindsAnAdapterWhoseBindEventCameAndWentDuringAPause) {
    sim::WirelessAdapter().Set("Type", 0);
    const Event bind = Event::Create(ResetMode::Manual, "Global\\KOVRA_BIND_EVENT");
    bind.Set();
    m_clock.onPause = [event = bind.Get()](DWORD) {
        sim::WirelessAdapter().Set("Type", 3);
        ResetEvent(event);
    };
    Start();
    // The pause comes from the second setting on.
    ASSERT_TRUE(Eventually([&] { return !bind.Wait(0); }));
    bind.Set();
    EXPECT_TRUE(AwaitTrace("Initialized successfully"));
    EXPECT_TRUE(m_thread.Stop(kPatienceMs));
}

TEST_F(SwitchingThread, StopsInOrderWhileItWaitsForAnAdapter) {
    sim::WirelessAdapter().Erase();
    Start();
    ASSERT_TRUE(m_thread.Stop(kPatienceMs));
    EXPECT_TRUE(Contains(TraceLog(), "AdapterSwitchingThread- Exiting"));
}

TEST_F(SwitchingThread, EndsWhenItCannotWait) {
    m_params.switchingEvent = nullptr;
    Start();
    ASSERT_TRUE(AwaitTrace("AdapterSwitchingThread- Exiting"));
    EXPECT_TRUE(Contains(TraceLog(), "Wait Error - Force thread to exit [6]"));
}

}  // namespace
}  // namespace tarnex::test
