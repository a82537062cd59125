#include "netmon/AcmNotificationHandler.h"

#include "platform/Library.h"
#include "platform/Text.h"
#include "sim/state/NativeWifi.h"
#include "suite/AdapterList.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

// The numbers in this file are written out, so that they check the names in the code.
constexpr DWORD kAcm = 8;
constexpr DWORD kMsm = 16;
constexpr uint32_t kFailed = 0x80045202;
constexpr uint32_t kNullPointer = 289310;

using Words = std::vector<uint32_t>;

Bytes Pack(const Words& words) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    return {bytes, bytes + words.size() * sizeof words[0]};
}

class AcmNotifications : public testing::Test {
protected:
    void SetUp() override {
        decltype(&WlanOpenHandle) open;
        DWORD version = 0;
        ASSERT_TRUE(m_wlanApi.Find("WlanOpenHandle", open));
        ASSERT_EQ(open(2, nullptr, &version, &m_client), 0u);
        s_current = this;
        sim::Associate(sim::MakeProfile("Office", "office-net", "a pass phrase"));
        m_handler.LoadWlanFunctions(m_client, Receive, m_wlanApi.Get());
        m_handler.AddNotificationMapTable(AdapterList().Get());
    }

    void TearDown() override {
        m_handler.DeleteNotificationMapTable();
        decltype(&WlanCloseHandle) close;
        if (m_wlanApi.Find("WlanCloseHandle", close)) close(m_client, nullptr);
        EXPECT_EQ(sim::NativeWifi().Number("Allocations").value_or(0), 0u);
    }

    static void WINAPI Receive(WLAN_NOTIFICATION_DATA* notification, void*) {
        s_current->m_handler.UpdateNotificationTable(notification);
        s_current->m_received.Set();
    }

    // Returns when the handler has had it, on Native Wifi's thread.
    void Notify(DWORD source, DWORD code, ByteView data = {}) {
        sim::NotifyWlan(source, code, data);
        ASSERT_TRUE(m_received.Wait(kPatienceMs));
    }

    AcmNotificationRecord Record() {
        CAcmNotificationHandler::HandlerFields fields;
        m_handler.CopyHandlerFields(&fields);
        return fields.notificationMap.at(m_guid);
    }

    Words RecordWords(size_t offset, size_t count) {
        const AcmNotificationRecord record = Record();
        Words words(count);
        std::memcpy(words.data(), BytesOf(record).data() + offset, count * sizeof words[0]);
        return words;
    }

    template <class Value>
    uint32_t Ask(uint32_t (CAcmNotificationHandler::*query)(const GUID&, Value*, bool), bool refresh) {
        Value value{};
        EXPECT_EQ((m_handler.*query)(m_guid, &value, refresh), 0u);
        return static_cast<uint32_t>(value);
    }

    using Handler = CAcmNotificationHandler;

    static inline AcmNotifications* s_current;
    const Library m_wlanApi{"wlanapi.dll"};
    const GUID m_guid = sim::AdapterRecordOf(sim::WirelessAdapter()).interfaceGuid;
    const sim::Node m_native = sim::NativeInterface();
    const Event m_received = Event::Create(ResetMode::Auto);
    HANDLE m_client = nullptr;
    Handler m_handler;
};

TEST_F(AcmNotifications, ANewTableHoldsTheInterfacesStateAndListensToEverySource) {
    EXPECT_EQ(RecordWords(0, 11), (Words{1, 4, 7, 0, 0, 1, 1, 1, 0, 1, 1}));
    const DOT11_SSID ssid = Record().connection.dot11Ssid;
    EXPECT_EQ(BytesText({ssid.ucSSID, ssid.uSSIDLength}), "office-net");

    AcmAssocInfo info{};
    ASSERT_EQ(m_handler.AcmGetAssocInfo(m_guid, &info, false), 0u);
    EXPECT_STREQ(info.profileName, "Office");
    EXPECT_EQ((Words{info.associated, info.dot1xInUse, static_cast<uint32_t>(info.cipher)}), (Words{1, 1, 7}));

    EXPECT_TRUE(m_handler.IsHostedNetworkApiLoaded());
    EXPECT_TRUE(ContainsInOrder(JournalLog(), {"WlanRegisterNotification 0x0", "WlanRegisterNotification 0xffff",
                                               "WlanRegisterVirtualStationNotification 1"}));
}

TEST_F(AcmNotifications, OnlyARefreshReadsTheInterfaceState) {
    // While associating, the authentication status stays what it was.
    const std::pair<DWORD, Words> cases[] = {{0, {2, 1, 4}}, {1, {1, 4, 7}}, {3, {2, 3, 9}}, {2, {3, 4, 7}},
                                             {4, {2, 3, 9}}, {7, {1, 2, 6}}, {5, {2, 2, 5}}, {6, {2, 1, 4}}};
    const auto states = [&](bool refresh) {
        return Words{Ask(&Handler::AcmGetAssocStatus, refresh), Ask(&Handler::AcmGetAuthStatus, refresh),
                     Ask(&Handler::AcmGet80211State, refresh)};
    };
    for (const auto& [state, expected] : cases) {
        const Words before = states(false);
        m_native.Set("State", state);
        EXPECT_EQ(states(false), before) << state;
        EXPECT_EQ(states(true), expected) << state;
    }
}

TEST_F(AcmNotifications, AfterAFailedInitialisationNothingIsTakenFromTheRecord) {
    sim::Fail("WlanQueryInterface", ERROR_GEN_FAILURE, 1);
    m_handler.AddNotificationMapTable(AdapterList().Get());
    EXPECT_TRUE(Contains(TraceLog(), "Failed in AcmGetAssocStatus"));
    EXPECT_EQ(Ask(&Handler::AcmGetAssocStatus, false), 1u);
}

TEST_F(AcmNotifications, NotificationsKeepTheRecordCurrent) {
    const struct {
        DWORD source, code;
        Words data;
        size_t offset;
        Words expected;
    } steps[] = {
        {kAcm, 2, {}, 20, {0, 1}},
        {kAcm, 4, {}, 20, {0, 0}},
        {kAcm, 1, {}, 20, {1, 0}},
        {kAcm, 3, {}, 20, {1, 1}},
        {kAcm, 5, {3}, 12, {1}},
        {kAcm, 5, {2}, 12, {3}},
        {kAcm, 5, {1}, 12, {4}},
        {kAcm, 6, {0}, 16, {5}},
        {kAcm, 6, {1}, 16, {2}},
        {kAcm, 6, {2}, 16, {4}},
        {kAcm, 6, {3}, 16, {1}},
        {kAcm, 6, {4}, 16, {0}},
        {kMsm, 10, {}, 0, {2, 1, 1}},
        {kMsm, 1, {}, 0, {2, 1, 1}},
        {kMsm, 2, {}, 0, {1, 1, 1}},
        {kMsm, 3, {}, 0, {1, 2, 6}},
        {kMsm, 4, {}, 0, {1, 4, 6}},
        {kMsm, 7, {0, 2, 1}, 28, {1, 0, 2, 1}},
        {kMsm, 7, {9000, 1, 2}, 28, {1, 0, 2, 1}},
    };
    for (const auto& step : steps) {
        Notify(step.source, step.code, Pack(step.data));
        EXPECT_EQ(RecordWords(step.offset, step.expected.size()), step.expected) << "step " << &step - steps;
    }
    EXPECT_EQ(Ask(&Handler::AcmGetRadioState, false), 0u);
    EXPECT_EQ(Ask(&Handler::AcmGetHWRadioState, false), 1u);
}

TEST_F(AcmNotifications, AConnectionEventIsKeptAndRefreshesTheAssociation) {
    bool connected = true;
    for (const DWORD code : {9, 10, 11, 20, 21}) {
        connected = !connected;
        m_native.Set("State", connected ? 1 : 4);
        WLAN_CONNECTION_NOTIFICATION_DATA data{};
        std::ranges::fill(data.strProfileName, static_cast<wchar_t>(L'a' + code));
        Notify(kAcm, code, BytesOf(data));

        AcmAssocInfo info{};
        ASSERT_EQ(m_handler.AcmGetAssocInfo(m_guid, &info, false), 0u);
        EXPECT_EQ(info.associated, connected) << code;
        EXPECT_EQ(FieldText(info.profileName), std::string(63, static_cast<char>('a' + code)));
    }
}

TEST_F(AcmNotifications, ANewAssociationBringsItsSecurity) {
    // 802.1X, authentication and cipher as Windows numbers them; then the record's two words.
    const std::pair<Words, Words> cases[] = {{{0, 1, 0}, {0, 1}},     {{0, 2, 1}, {0, 2}}, {{1, 1, 5}, {1, 3}},
                                             {{0, 1, 0x101}, {0, 3}}, {{0, 4, 2}, {1, 6}}, {{1, 6, 4}, {1, 7}},
                                             {{0, 5, 0x100}, {0, 0}}};
    DWORD code = 2;
    for (const auto& [security, expected] : cases) {
        Words connection(sizeof(WLAN_CONNECTION_ATTRIBUTES) / 4 - security.size(), 1);
        connection.insert(connection.end(), security.begin(), security.end());
        m_native.SetData("Reply7", Pack(connection));
        Notify(kMsm, code = code == 2 ? 4 : 2);
        EXPECT_EQ(RecordWords(800, 2), expected) << "cipher " << security[2];
    }
}

TEST_F(AcmNotifications, ShortStrayAndLateNotificationsChangeNothing) {
    const Words before = RecordWords(0, 345);
    Notify(kAcm, 5, Hex("0300"));
    Notify(kAcm, 6);
    Notify(kAcm, 10, Bytes(567, 'x'));
    Notify(kMsm, 7, Pack({0, 2}));
    EXPECT_EQ(Occurrences(TraceLog(), "Invalid notification data"), 4u);

    const WLAN_NOTIFICATION_DATA withoutData{kAcm, 5, m_guid, 4, nullptr};
    const WLAN_NOTIFICATION_DATA ofAnotherInterface{kMsm, 10, GUID{1, 2, 3, {}}, 0, nullptr};
    const WLAN_NOTIFICATION_DATA disconnected{kMsm, 10, m_guid, 0, nullptr};
    m_handler.UpdateNotificationTable(nullptr);
    m_handler.UpdateNotificationTable(&withoutData);
    m_handler.UpdateNotificationTable(&ofAnotherInterface);
    for (const DWORD code : {1, 2, 4, 7, 10}) {
        for (const DWORD source : {kAcm, kMsm}) {
            const WLAN_NOTIFICATION_DATA withoutRecord{source, code, m_guid, 0, nullptr};
            m_handler.PulseNotificationEvent(&withoutRecord);
        }
    }
    EXPECT_EQ(m_handler.UnRegisterNotifications(), 0u);
    m_handler.UpdateNotificationTable(&disconnected);
    EXPECT_EQ(RecordWords(0, 345), before);
}

TEST_F(AcmNotifications, RadioListsAreCheckedAgainstTheirSize) {
    m_native.SetData("Reply4", Pack({2, 0, 2, 2, 5, 1, 2}));
    EXPECT_EQ(Ask(&Handler::AcmGetRadioState, true), 1u);
    EXPECT_EQ(Ask(&Handler::AcmGetHWRadioState, true), 0u);
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"Radio Index - 5 State - ON", "HW Radio Index - 5 State - OFF"}));

    for (const Bytes& reply : {Pack({2, 0, 1, 1, 1, 1}), Pack(Words(1 + 65 * 3, 65)), Pack({0xFFFFFFFF}), Hex("01")}) {
        m_native.SetData("Reply4", reply);
        uint32_t on = 0;
        EXPECT_EQ(m_handler.AcmGetRadioState(m_guid, &on, true), kFailed);
        EXPECT_EQ(RecordWords(28, 7), (Words{2, 0, 2, 2, 5, 1, 2}));
    }

    m_native.SetData("Reply4", Pack({0}));
    EXPECT_EQ(Ask(&Handler::AcmGetRadioState, true), 0u);
    EXPECT_TRUE(Contains(TraceLog(), "No Radios on the adapter"));
}

TEST_F(AcmNotifications, FailuresComeBackAsCodes) {
    uint32_t flag = 7;
    AcmAssocInfo info{};
    EXPECT_EQ(m_handler.AcmGetAssocStatus(m_guid, nullptr, false), kNullPointer);
    EXPECT_TRUE(Contains(TraceLog(), "CAcmNotificationHandler::AcmGetAssocStatus - Exception"));
    EXPECT_EQ(m_handler.AcmIsAutoConfigEnabled(GUID{}, &flag, false), kFailed);
    m_native.SetData("Reply2", Hex("01"));
    EXPECT_EQ(m_handler.AcmIsBackgroundScanning(m_guid, &flag, true), kFailed);
    m_native.SetData("Reply7", Bytes(sizeof(WLAN_CONNECTION_ATTRIBUTES) - 1));
    EXPECT_EQ(m_handler.AcmGetAssocInfo(m_guid, &info, true), kFailed);
    sim::Fail("WlanRegisterNotification", ERROR_ACCESS_DENIED, 1);
    EXPECT_EQ(m_handler.RegisterNotifications(m_guid, kAcm), kFailed);

    Handler withoutLibrary;
    withoutLibrary.LoadWlanFunctions(m_client, Receive, nullptr);
    withoutLibrary.AddNotificationMapTable(AdapterList().Get());
    EXPECT_EQ(withoutLibrary.AcmIsAutoConfigEnabled(m_guid, &flag, false), kFailed);
    EXPECT_EQ(withoutLibrary.CallIHVService(m_guid, 1, 0, nullptr, 0, nullptr, &flag, &flag), kFailed);
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"NULL function pointer m_pfWlanQueryInterface",
                                             "NULL function pointer m_pfWlanRegisterNotification"}));
    EXPECT_EQ(flag, 7u);
}

TEST_F(AcmNotifications, TheVendorServiceGetsAFramedRequestAndItsReplyIsChecked) {
    const std::string header = "00000000 2A000000 00000000 00000000 00000000";
    const struct {
        std::string reply;
        uint32_t result, code;
        std::string data;
    } cases[] = {
        {header + "A1A2A3A4", 42, 0, "A1A2A3A4"},
        {"00000000 07000000 8F5B0400 00000000 00000000 B1", 7, kFailed, "B1"},
        {header + "A1A2A3A4A5", 42, 0, ""},
        {header + "A1A2A3A4A5A6A7A8", kFailed, kFailed, ""},
        {"00000000 2A000000 00000000", kFailed, kFailed, ""},
    };
    uint32_t length = 0;
    uint32_t code = 0;
    Bytes out(4);
    const auto call = [&](uint32_t outMax) {
        return m_handler.CallIHVService(m_guid, 0x1234, 3, "abc", outMax, out.data(), &length, &code);
    };
    for (const auto& expected : cases) {
        m_native.SetData("IhvReply", Hex(expected.reply));
        EXPECT_EQ(call(4), expected.result) << expected.reply;
        EXPECT_EQ(code, expected.code) << expected.reply;
        EXPECT_EQ(ToHex(ByteView(out).first(length), HexCase::Upper), expected.data);
    }
    EXPECT_EQ(m_native.Data("IhvRequest"), Hex("34120000 00000000 00000000 00000000 03000000 616263"));

    EXPECT_EQ(call(0xFFFFFFF0), kFailed);
    EXPECT_EQ(Occurrences(JournalLog(), "WlanIhvControl"), std::size(cases));
    sim::Fail("WlanIhvControl", ERROR_GEN_FAILURE);
    EXPECT_EQ(call(4), kFailed);
    EXPECT_TRUE(Contains(TraceLog(), "WlanIhvControl - Failed"));
}

TEST_F(AcmNotifications, APulseWakesWaitersAndLeavesTheEventReset) {
    constexpr char kName[] = "Global\\TARNEX_TEST_PULSE";
    const Event event = Event::Create(ResetMode::Manual, kName);
    std::atomic<bool> woken = false;
    const Thread waiter = Thread::Start([&]() -> DWORD { return woken = event.Wait(kPatienceMs); });
    EXPECT_TRUE(Eventually([&] {
        Handler::PulseGlobalEvent(kName);
        return woken.load();
    }));
    waiter.Join();
    EXPECT_FALSE(event.Wait(0));
}

using AcmNotificationsNt52 = AcmNotifications;

TEST_F(AcmNotificationsNt52, ListensWithoutTheHostedNetworkFunctions) {
    EXPECT_FALSE(m_handler.IsHostedNetworkApiLoaded());
    EXPECT_TRUE(Contains(JournalLog(), "WlanRegisterNotification 0xffff"));
    EXPECT_FALSE(Contains(JournalLog(), "WlanRegisterVirtualStationNotification"));
}

}  // namespace
}  // namespace tarnex::test
