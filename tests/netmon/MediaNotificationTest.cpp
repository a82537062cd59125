#include "netmon/MediaNotification.h"

#include "common/ServiceState.h"
#include "sim/state/Network.h"
#include "sim/state/Wireless.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

constexpr char kWiredName[] = "Gigabit Ethernet Controller";
constexpr MacAddress kWirelessMac = {0x02, 0x51, 0x00, 0xAA, 0xBB, 0x01};

class WiredMedia : public testing::Test {
protected:
    WiredMedia() {
        AdapterSwitchingParams params{};
        std::ranges::copy(kWirelessMac, params.mac);
        m_media->RegisterAdapterByMac(&params);
    }
    ~WiredMedia() override {
        if (m_media) m_media->Uninit();
    }

    // Returns once the sink has dealt with the event.
    static void Deliver(const char* eventClass, const sim::Node& adapter = sim::NetworkAdapter()) {
        const std::string delivered = Format("WMI delivered %s", eventClass);
        const size_t before = Occurrences(JournalLog(), delivered);
        sim::RaiseNdisEvent(eventClass, adapter);
        ASSERT_TRUE(AwaitJournal(delivered, before + 1));
    }

    std::vector<MediaEventCode> Signalled() const {
        std::vector<MediaEventCode> codes = {eMediaConnect, eMediaDisconnect, eAdapterArrival, eAdapterRemoval};
        std::erase_if(codes, [&](MediaEventCode code) { return !m_media->EventFor(code).Wait(0); });
        return codes;
    }

    FakeClock m_clock;
    const ComApartment m_com{COINIT_MULTITHREADED};
    std::optional<CMediaNotification> m_media{std::in_place};
};

using WiredMediaGone = WiredMedia;

TEST_F(WiredMedia, OnlyAPhysicalEthernetAdapterWithADescriptionIsWired) {
    ASSERT_TRUE(m_media->Init());
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"Number of wired adapters 1", Format("Adapter 0: %s", kWiredName)}));
    EXPECT_FALSE(m_media->GetWiredAdapterDescription(1));
    EXPECT_EQ(m_media->FindWiredAdapterByGuid("\\DEVICE\\{3f7a2c10-5d4b-4e86-9a21-7c0de1b20002}").value().description,
              kWiredName);
    EXPECT_FALSE(m_media->FindWiredAdapterByGuid("{3F7A2C10-5D4B-4E86-9A21-7C0DE1B20003}"));
    EXPECT_TRUE(m_media->FindRegisteredAdapterByName("\\DEVICE\\TCPIP_{6B1E4F52-90A3-4C57-8D0E-3A5C7E910001}"));
    EXPECT_FALSE(m_media->FindRegisteredAdapterByName("{6B1E4F52-90A3-4C57-8D0E-3A5C7E910001}"));

    // Physical and virtual at once; neither; not Ethernet; not plugged in.
    const sim::Node wired = sim::NetworkAdapter();
    for (const auto& [value, odd, normal] :
         {std::tuple{"Characteristics", 5, 4}, {"Characteristics", 8, 4}, {"Type", 9, 6}, {"Absent", 1, 0}}) {
        wired.Set(value, odd);
        EXPECT_EQ(m_media->ReEnumerateWiredAdapters(), 0) << value;
        wired.Set(value, normal);
        EXPECT_EQ(m_media->ReEnumerateWiredAdapters(), 1) << value;
    }
    wired.Set("Name", "");
    EXPECT_EQ(m_media->ReEnumerateWiredAdapters(), 0);
    EXPECT_FALSE(Contains(JournalLog(), "released while initialized"));
}

TEST_F(WiredMedia, AnAdapterThatCannotBeLookedUpIsNotWired) {
    ASSERT_TRUE(m_media->Init());
    for (const auto& [operation, trace] : {std::pair{"GetIfTable", "\tGetIfTable failed."},
                                           {"GetInterfaceInfo", "\tGetIfTable failed."},
                                           {"CreateNetCfg", "CoCreateInstance failed with 0x80004005"},
                                           {"NetCfgInitialize", "Initialize failed with 0x80004005"},
                                           {"QueryNetCfgClass", "QueryNetCfgClass failed with 0x80004005"},
                                           {"EnumComponents", "EnumComponents failed with 0x80004005"}}) {
        sim::Fail(operation, E_FAIL);
        EXPECT_EQ(m_media->ReEnumerateWiredAdapters(), 0) << operation;
        EXPECT_TRUE(Contains(TraceLog(), trace));
        sim::Mend(operation);
    }
    EXPECT_FALSE(Contains(JournalLog(), "released while initialized"));
}

TEST_F(WiredMedia, ConnectedMeansAPolledLinkAndAUsableAddress) {
    ASSERT_TRUE(m_media->Init());
    bool any = true;
    sim::NetworkAdapter().Set("Link", 1);
    Deliver(sim::kMediaConnect);
    EXPECT_EQ(m_media->CountConnectedWiredAdapters(any), 0);
    EXPECT_FALSE(any);

    std::vector<DWORD> pauses;
    m_clock.onPause = [&](DWORD length) { pauses.push_back(length); };
    sim::NetworkAdapter().Set("Address", "169.254.3.4");
    m_media->RefreshMediaState();
    EXPECT_EQ(m_media->CountConnectedWiredAdapters(any), 0);
    EXPECT_EQ(pauses, (std::vector<DWORD>{1000, 25, 25, 25, 25}));

    sim::NetworkAdapter().Set("Address", "10.169.254.7");
    sim::Fail("GetAdaptersInfo", ERROR_NO_DATA, 3);
    EXPECT_EQ(m_media->CountConnectedWiredAdapters(any), 1);
    EXPECT_TRUE(any);
}

TEST_F(WiredMedia, StoppingCutsThePauseShortButNotTheRead) {
    ASSERT_TRUE(m_media->Init());
    const uint64_t before = m_clock.Elapsed();
    g_serviceStopping.Set();
    EXPECT_EQ(m_media->ReEnumerateWiredAdapters(), 1);
    g_serviceStopping.Reset();
    EXPECT_EQ(m_clock.Elapsed(), before);
}

TEST_F(WiredMedia, EventsAreSignalledOnlyWhileArmed) {
    EXPECT_FALSE(m_media->EnableNotifications());
    ASSERT_TRUE(m_media->Init());
    Deliver(sim::kMediaConnect);
    Deliver(sim::kAdapterArrival);
    EXPECT_TRUE(m_media->FindWiredAdapterByDescription("Ethernet Contr").value().mediaReported);
    EXPECT_TRUE(Signalled().empty());

    EXPECT_TRUE(m_media->EnableNotifications());
    EXPECT_FALSE(m_media->EnableNotifications());
    for (const auto& [eventClass, code] : {std::pair{sim::kMediaConnect, eMediaConnect},
                                           {sim::kMediaDisconnect, eMediaDisconnect},
                                           {sim::kAdapterArrival, eAdapterArrival},
                                           {sim::kAdapterRemoval, eAdapterRemoval}}) {
        Deliver(eventClass);
        EXPECT_EQ(Signalled(), std::vector{code});
    }
    EXPECT_TRUE(Contains(TraceLog(), Format("WMI: MediaDisconnect [%s]", kWiredName)));
}

TEST_F(WiredMedia, EventsOfOtherAdaptersAndEventsWithoutTheirValuesSignalNothing) {
    ASSERT_TRUE(m_media->Init() && m_media->EnableNotifications());
    Deliver(sim::kMediaConnect, sim::NetworkAdapter(sim::kVirtualInterface));
    EXPECT_TRUE(Contains(TraceLog(), "Unable to find adapter Adapter Name Host-Only Virtual Ethernet Adapter"));

    const sim::Node nameless = sim::NetworkAdapter(99);
    Deliver(sim::kMediaDisconnect, nameless);
    Deliver(sim::kAdapterArrival, nameless);

    sim::Fail("WbemGet", WBEM_E_FAILED, 1);
    Deliver(sim::kMediaConnect);
    EXPECT_TRUE(Contains(TraceLog(), "Failed to get __CLASS from event."));
    EXPECT_TRUE(Signalled().empty());
}

TEST_F(WiredMedia, AFailedInitLeavesNoSubscriptionBehind) {
    for (const auto& [operation, trace] :
         {std::pair{"CreateWbemLocator", "CoCreateInstance() failed - returned 0x80004005"},
          {"ConnectServer", "Could not connect to server - error 0x80004005"},
          {"SetBlanket", "CoSetProxyBlanket FAILED - error 0x80004005"},
          {"ExecNotificationQueryAsync", "for MSNdis_StatusMediaConnect failed with hresult of 0x80004005"}}) {
        sim::Fail(operation, E_FAIL, 1);
        EXPECT_FALSE(m_media->Init()) << operation;
        EXPECT_TRUE(Contains(TraceLog(), trace));
    }
    EXPECT_TRUE(ContainsInOrder(JournalLog(), {"subscribed MSNdis_StatusMediaDisconnect", "NotifyAdapterRemoval",
                                               "NotifyAdapterArrival", "WMI cancelled 3"}));
    EXPECT_FALSE(m_media->Uninit());
}

TEST_F(WiredMedia, OnlyALeaseOfARegisteredAdapterIsReleased) {
    ASSERT_TRUE(m_media->Init());
    sim::NetworkAdapter().Set("Link", 1);
    EXPECT_FALSE(m_media->ReleaseDhcpAddress({0x02, 0x51, 0x00, 0xCC, 0xDD, 0x02}));

    sim::Fail("IpReleaseAddress", ERROR_ACCESS_DENIED, 1);
    sim::WirelessAdapter().Set("Dhcp", 0);
    EXPECT_FALSE(m_media->ReleaseDhcpAddress(kWirelessMac));
    sim::WirelessAdapter().Set("Dhcp", 1);
    EXPECT_FALSE(m_media->ReleaseDhcpAddress(kWirelessMac));
    EXPECT_TRUE(Contains(TraceLog(), "Warning- IpReleaseAddress FAILED"));

    EXPECT_TRUE(m_media->ReleaseDhcpAddress(kWirelessMac));
    EXPECT_EQ(sim::WirelessAdapter().Text("Address"), "0.0.0.0");
}

// A suite of its own, because the subscriptions stay for the rest of the process.
TEST_F(WiredMediaGone, AnEventAfterTheEndDoesNotReachTheWatcher) {
    ASSERT_TRUE(m_media->Init());
    sim::Fail("CancelAsyncCall", WBEM_E_TRANSPORT_FAILURE);
    EXPECT_TRUE(m_media->Uninit());
    Deliver(sim::kAdapterArrival);
    m_media.reset();
    Deliver(sim::kAdapterArrival);
    EXPECT_EQ(Occurrences(TraceLog(), "WMI: AdapterArrival"), 2u);
    EXPECT_FALSE(Contains(TraceLog(), "Unable to find adapter"));
}

}  // namespace
}  // namespace tarnex::test
