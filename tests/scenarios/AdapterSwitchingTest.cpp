#include "platform/Text.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Network.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

constexpr char kRadioOff[] = "SetRadioStateEx 1 off";
constexpr char kRadioOn[] = "SetRadioStateEx 1 on";
constexpr char kNothingToDo[] = "LAN OFF, ADSW already OFF - do nothing!";

using AdapterSwitching = Scenario;
using UserLaunches = Scenario;

std::optional<DWORD> SwitchingState() {
    return ReadMachineDword(sim::WirelessAdapter().Text("RegistryPath").value() + "\\Application",
                            "AdapterSwitchingState");
}

TEST_F(AdapterSwitching, TheCableTakesOverFromTheRadioAndHandsBack) {
    sim::SetSetting(eAdapterSwitching, 1);
    sim::Associate(sim::MakeProfile("Home", "Home", ""));
    Start();
    // The virtual adapter is up all the while.
    ASSERT_TRUE(AwaitTrace(kNothingToDo));
    EXPECT_FALSE(SwitchingState());

    Simctl("cable in");
    ASSERT_TRUE(AwaitJournal("autoconf off"));
    EXPECT_EQ(SwitchingState(), 1u);

    sim::Fail("SetRadioStateEx", kKovraNotYet, 2);
    Simctl("cable out");
    ASSERT_TRUE(AwaitTrace("ToggleRadio turned radio ON!"));
    EXPECT_EQ(SwitchingState(), 0u);
    EXPECT_TRUE(sim::IsAssociated(sim::WirelessAdapter()));

    Stop();
    EXPECT_TRUE(ContainsInOrder(JournalLog(), {kRadioOff, "WlanDisconnect", "autoconf off", "autoconf on",
                                               "WlanConnect Home", kRadioOn, "WMI cancelled 4", "EvtUnInitialize"}));
}

// A kill at each step of the switch-off and of the give-back, held at the call that comes next, then a start of the
// machine with the cable in or out: the wireless ends as the cable wants it, and whole once the cable is out.
TEST_F(AdapterSwitching, AKillAtEachStepOfTheSwitchLeavesNothingOwed) {
    struct Step {
        const char* call;
        // Whether the cable goes out, after the thread has switched the wireless off; else it comes in.
        bool givingBack;
    };
    const Step steps[] = {
        {"SetRadioStateEx", false}, {"WlanDisconnect", false}, {"WlanSetInterface", false},
        {"WlanSetInterface", true}, {"WlanConnect", true},     {"SetRadioStateEx", true},
    };
    const auto switchedOff = [] { return sim::WirelessAdapter().Flag("RadioOff") && SwitchingState() == 1u; };
    const auto whole = [] {
        // A state that was never written says nothing was switched.
        return sim::AutoConfigEnabled() && !sim::WirelessAdapter().Flag("RadioOff") &&
               SwitchingState().value_or(0) == 0;
    };
    sim::SetSetting(eAdapterSwitching, 1);
    sim::Associate(sim::MakeProfile("Home", "Home", ""));
    for (const auto& [call, givingBack] : steps) {
        for (const bool cableIn : {false, true}) {
            SCOPED_TRACE(Format("held at %s while %s, then a start with the cable %s", call,
                                givingBack ? "giving back" : "switching off", cableIn ? "in" : "out"));
            sim::SetCable(givingBack);
            Start();
            if (givingBack) {
                ASSERT_TRUE(Eventually([&] { return switchedOff() && !sim::AutoConfigEnabled(); }));
            } else {
                ASSERT_TRUE(AwaitTrace(kNothingToDo, Occurrences(TraceLog(), kNothingToDo) + 1));
            }
            const std::string held = Format("held %s", call);
            const size_t before = Occurrences(JournalLog(), held);
            sim::Hold(call);
            sim::SetCable(!givingBack);
            ASSERT_TRUE(AwaitJournal(held, before + 1));
            ASSERT_NO_FATAL_FAILURE(Kill());
            sim::Mend(call);

            // The radio comes on as the machine starts again.
            sim::WirelessAdapter().Set("RadioOff", DWORD{0});
            sim::SetCable(cableIn);
            Start();
            if (cableIn) {
                EXPECT_TRUE(Eventually(switchedOff));
            } else {
                EXPECT_TRUE(Eventually(whole));
            }
            Stop();
            // The wireless as it is with no cable, for the next row.
            sim::SetCable(false);
            Start();
            ASSERT_TRUE(Eventually(whole));
            Stop();
        }
    }
}

TEST_F(AdapterSwitching, TheSettingSwitchesTheFeatureOnAndOff) {
    Start();
    ASSERT_TRUE(AwaitTrace("feature is disabled"));
    sim::SetCable(true);
    ASSERT_TRUE(AwaitJournal("WMI delivered"));

    Simctl("setting 476 1");
    ASSERT_TRUE(AwaitJournal("autoconf off"));
    EXPECT_FALSE(Contains(TraceLog(), "Media CONNECT on LAN"));

    Simctl("setting 476 0");
    ASSERT_TRUE(AwaitJournal(kRadioOn));
    // Written after the radio call.
    EXPECT_TRUE(Eventually([] { return SwitchingState() == 0u; }));
    EXPECT_TRUE(sim::AutoConfigEnabled());
}

TEST_F(AdapterSwitching, Nt52SwitchesWithoutNativeWifiAndNotForALinkLocalAddress) {
    sim::SetSetting(eAdapterSwitching, 1);
    sim::NetworkAdapter().Set("Address", "169.254.17.3");
    sim::SetCable(true);
    Start();
    ASSERT_TRUE(AwaitTrace(kNothingToDo));

    sim::NetworkAdapter().Set("Address", "198.51.100.14");
    ASSERT_TRUE(AwaitJournal(kRadioOff));
    // Written after the radio call.
    EXPECT_TRUE(Eventually([] { return SwitchingState() == 1u; }));
    sim::SetCable(false);
    ASSERT_TRUE(AwaitJournal(kRadioOn));
    EXPECT_FALSE(Contains(JournalLog(), "Wlan"));
    EXPECT_FALSE(Event::Open("Global\\KOVRA_RF_TOGGLE_EVENT"));
}

TEST_F(UserLaunches, EachEventStartsItsProgramAndNoneHoldsUpTheStop) {
    auto profile = sim::MakeProfile("Office", "Office", "");
    profile.dwOptions = kOptionConnectionApp;
    const std::string command = Format("\"%sPivex.exe\" --vpn \"head office\"", sim::kBinFolder);
    SetFieldCut(profile.szConnectionApp, command);
    sim::Associate(profile);
    sim::SetSetting(eRadioMsgLaunch, 0);
    Start();

    sim::Hold("Pivex");
    Signal("Global\\KOVRA_RF_TOGGLE_EVENT");
    EXPECT_TRUE(AwaitJournal("Pivex: Pivex.exe /CMD:20\n"));
    Signal("Global\\QUELT_CONN_APP_LAUNCH");
    EXPECT_TRUE(AwaitJournal("Pivex: " + command + "\n"));

    Stop();
    EXPECT_TRUE(Contains(JournalLog(), "EvtUnInitialize"));
    sim::Mend("Pivex");
}

}  // namespace
}  // namespace tarnex::test
