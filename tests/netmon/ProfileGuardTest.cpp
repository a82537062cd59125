#include "netmon/ProfileGuard.h"

#include <mutex>

#include "common/ServiceState.h"
#include "netmon/AcmHandler.h"
#include "platform/Text.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Profiles.h"
#include "suite/Cardex.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

using Names = std::vector<std::string>;

void Change(const std::string& name, const std::function<void(sim::NativeProfile&)>& change) {
    sim::NativeProfile profile = sim::FindNativeProfile(name).value();
    change(profile);
    sim::SetNativeProfile(profile);
}

ByteView WideBytes(std::wstring_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(wchar_t)};
}

// The store holds the pre-logon profiles A, B and C, and the native list is in order.
class ProfileGuard : public testing::Test {
protected:
    void SetUp() override {
        sim::SetNativeProfile({"Cafe"});
        for (const char* name : {"A", "B", "C"}) {
            sim::Profile profile = sim::MakeProfileOfType(name, sim::kPreLogonType);
            profile.bDot1xEnabled = name[0] == 'C';
            sim::StoreProfile(profile);
        }
        sim::MoveNativeProfile("B", 0);
        sim::MoveNativeProfile("A", 0);
        ASSERT_TRUE(m_handler->OpenMsAcmHandle());
    }

    void TearDown() override {
        m_handler.reset();
        g_serviceStopping.Reset();
        EXPECT_EQ(sim::NativeWifi().Number("Allocations"), 0u);
        EXPECT_EQ(sim::NativeWifi().Number("OpenClients"), 0u);
        EXPECT_FALSE(sim::ProfileLibrary().Flag("OpenGroups"));
    }

    // What the action added to the journal.
    static std::string ChangesBy(const std::function<void()>& action) {
        const size_t before = JournalLog().size();
        action();
        return JournalLog().substr(before);
    }

    static std::string RunGuard(GuardOutcome expected) {
        return ChangesBy([=] {
            GuardOutcome outcome;
            EXPECT_EQ(CheckAndCorrectProfileUpdates(outcome), 1u);
            EXPECT_EQ(outcome, expected);
        });
    }

public:
    // Returns once every earlier notification has been delivered.
    static void AwaitDelivery() {
        const std::string echo = "Unsupported notification type (16)";
        const size_t before = Occurrences(TraceLog(), echo);
        sim::NotifyWlan(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_acm_profile_change);
        ASSERT_TRUE(AwaitTrace(echo, before + 1));
    }

    std::optional<CAcmHandler> m_handler{std::in_place};
};

TEST_F(ProfileGuard, MakesOneKindOfCorrectionInEachRun) {
    EXPECT_EQ(RunGuard(GuardOutcome::Unchanged), "");
    EXPECT_EQ(Occurrences(TraceLog(), "Profiles are same"), 3u);

    sim::SetNativeProfile({"Policy 1", sim::kGroupPolicyProfile});
    sim::SetNativeProfile({"Policy 2", sim::kGroupPolicyProfile});
    sim::DeleteNativeProfile("A");
    sim::DeleteNativeProfile("C");
    Change("B", [](auto& profile) { profile.xml += "<more/>"; });

    EXPECT_EQ(RunGuard(GuardOutcome::Corrected),
              "WifiAddProfile A 0x90\nWlanSetProfilePosition A 0\nWifiAddProfile C 0x90\nWlanSetProfilePosition C 2\n");
    EXPECT_EQ(RunGuard(GuardOutcome::Corrected), "WlanSetProfilePosition A 2\n");
    EXPECT_EQ(RunGuard(GuardOutcome::Corrected), "WlanSetProfilePosition B 3\n");
    EXPECT_EQ(RunGuard(GuardOutcome::Corrected), "WifiSaveProfile A\nWifiSaveProfile B\nWifiSaveProfile C\n");
    EXPECT_EQ(RunGuard(GuardOutcome::Unchanged), "");
    EXPECT_EQ(sim::NativeProfileNames(), (Names{"Policy 2", "Policy 1", "A", "B", "C", "Cafe"}));

    Change("B", [](auto& profile) { profile.flags = sim::kPerUserProfile; });
    EXPECT_EQ(RunGuard(GuardOutcome::Futile), "WlanSetProfilePosition B 3\n");
}

TEST_F(ProfileGuard, JudgesContentByTheDigestOfItsNormalForm) {
    using Native = sim::NativeProfile;
    const std::pair<void (*)(Native&), bool> cases[] = {
        {[](Native& p) { p.xml.insert(p.xml.find("<Config") + 7, "\n\t a=\"1\""); }, false},
        {[](Native& p) { p.customData.push_back(7); }, false},
        {[](Native& p) { p.xml += " "; }, true},
        {[](Native& p) { p.customData.clear(); }, true},
        {[](Native& p) { p.customData.pop_back(); }, true},
        {[](Native& p) { p.customData[0] = 15; }, true},
        {[](Native& p) { p.customData[19] ^= 1; }, true},
    };
    for (const auto& [change, altered] : cases) {
        Change("C", change);
        const std::string changes = RunGuard(altered ? GuardOutcome::Corrected : GuardOutcome::Unchanged);
        EXPECT_EQ(Occurrences(changes, "WifiSaveProfile"), altered ? 3u : 0u);
    }
}

TEST_F(ProfileGuard, ChangesNothingThatItCannotReadOrOpen) {
    Change("B", [](auto& profile) { profile.xml += "<more/>"; });
    for (const char* operation : {"ProfileDb::Open", "WlanGetProfileList", "WlanGetProfile",
                                  "WlanGetProfileCustomUserData", "WifiOpenProfileStore"}) {
        sim::Fail(operation, ERROR_ACCESS_DENIED);
        EXPECT_EQ(RunGuard(GuardOutcome::Unchanged), "") << operation;
        sim::Mend(operation);
    }
    EXPECT_TRUE(ContainsInOrder(
        TraceLog(), {"<CheckAndCorrectProfileUpdates 1", "empty profile list!", "<CheckAndCorrectProfileUpdates 3"}));

    m_handler->CloseMsAcmHandle();
    sim::WirelessAdapter().Erase();
    EXPECT_FALSE(m_handler->OpenMsAcmHandle());
    EXPECT_TRUE(Contains(TraceLog(), "No wireless adapter in the system"));
    EXPECT_EQ(RunGuard(GuardOutcome::Unchanged), "");
    EXPECT_EQ(ChangesBy([] { OnProfileNameChange(WideBytes({L"A\0X", 4})); }), "");

    m_handler.reset();
    GuardOutcome outcome;
    EXPECT_EQ(CheckAndCorrectProfileUpdates(outcome), 0u);
}

TEST_F(ProfileGuard, UndoesOnlyAWellFormedRenameOfAStoredProfile) {
    sim::RenameNativeProfile("B", "Mine");
    const ByteView names = WideBytes({L"B\0Mine", 7});
    for (size_t size = 0; size < names.size(); ++size) {
        EXPECT_EQ(ChangesBy([&] { OnProfileNameChange(names.first(size)); }), "") << size;
    }
    EXPECT_EQ(ChangesBy([] { OnProfileNameChange(WideBytes({L"Bar\0Cafe", 9})); }), "");
    EXPECT_EQ(ChangesBy([&] { OnProfileNameChange(names); }),
              "WifiDeleteProfile Mine 0x80\nWifiAddProfile B 0x90\nWlanSetProfilePosition B 1\n");
}

TEST_F(ProfileGuard, UndoingARenameDeletesNoOtherProfile) {
    const std::string xml = sim::FindNativeProfile("C").value().xml;
    sim::DeleteNativeProfile("C");
    sim::RenameNativeProfile("B", "C");
    OnProfileNameChange(WideBytes({L"B\0C", 4}));
    ASSERT_EQ(sim::NativeProfileNames(), (Names{"A", "B", "C", "Cafe"}));
    EXPECT_EQ(sim::FindNativeProfile("C").value().xml, xml);

    // In the ANSI code page a full-width C turns into the name of a stored profile.
    ASSERT_EQ(ToAnsi(L"\uFF23"), "C");
    OnProfileNameChange(WideBytes({L"A\0\uFF23", 4}));
    OnProfileNameChange(WideBytes({L"\uFF23\0Cafe", 7}));
    EXPECT_EQ(sim::StoredProfileNames(PROFILE_TYPE_INTERFACE), (Names{"A", "B", "C"}));
    EXPECT_TRUE(sim::FindNativeProfile("Cafe"));
}

TEST_F(ProfileGuard, ChangesDuringARunMakeOneMoreRun) {
    sim::Hold("WlanGetProfile");
    ASSERT_EQ(m_handler->StartAcmNotifications(), S_OK);
    ASSERT_TRUE(AwaitJournal("held WlanGetProfile"));
    sim::MoveNativeProfile("Cafe", 3);
    sim::DeleteNativeProfile("Cafe");
    AwaitDelivery();

    sim::Mend("WlanGetProfile");
    ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
    EXPECT_EQ(Occurrences(TraceLog(), ">CheckAndCorrectProfileUpdates"), 2u);
}

TEST_F(ProfileGuard, GuardsAnInterfaceThatArrivesWhenNoneWasListed) {
    m_handler->CloseMsAcmHandle();
    const sim::Node adapter = sim::WirelessAdapter();
    const std::string guid = adapter.Text("Guid").value();
    adapter.Erase();
    const FakeClock clock;
    ASSERT_EQ(m_handler->StartAcmNotifications(), S_OK);
    ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
    ASSERT_TRUE(Contains(TraceLog(), "No wireless adapter in the system"));

    // The adapter binds, with a native list of its own that lacks the stored profiles.
    adapter.Set("Guid", guid);
    sim::NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_arrival);
    EXPECT_TRUE(Eventually([] { return sim::NativeProfileNames() == Names{"A", "B", "C"}; }));
    sim::RenameNativeProfile("B", "Mine");
    EXPECT_TRUE(Eventually([] { return sim::NativeProfileNames() == Names{"A", "B", "C"}; }));
    m_handler->StopAcmNotifications();
}

// Native Wifi may refuse the listing once, at the start, as while its own service starts.
TEST_F(ProfileGuard, ListsTheInterfacesAgainWhenAProfileChangesAfterARefusedListing) {
    const Names guarded = sim::NativeProfileNames();
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"deleted", [] { sim::DeleteNativeProfile("B"); }},
        {"renamed", [] { ASSERT_TRUE(sim::RenameNativeProfile("C", "Mine")); }},
    };
    const FakeClock clock;
    for (const auto& [change, make] : changes) {
        SCOPED_TRACE(change);
        m_handler->CloseMsAcmHandle();
        sim::Fail("WlanEnumInterfaces", ERROR_NOT_ENOUGH_MEMORY, 1);
        const size_t refused = Occurrences(TraceLog(), "Failure enumerting Wlan interface");
        ASSERT_EQ(m_handler->StartAcmNotifications(), S_OK);
        ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
        ASSERT_EQ(Occurrences(TraceLog(), "Failure enumerting Wlan interface"), refused + 1);
        make();
        EXPECT_TRUE(Eventually([&] { return sim::NativeProfileNames() == guarded; }));
        m_handler->StopAcmNotifications();
        ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
    }
}

TEST_F(ProfileGuard, AGuardHandleThatWasHandedOutOutlivesTheStartOfTheNextRun) {
    ASSERT_EQ(m_handler->StartAcmNotifications(), S_OK);
    const Thread first = ProfileCheckThread();
    ASSERT_TRUE(first.Join(kPatienceMs));
    RequestProfileCheck();
    ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));

    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(first.Get(), &exitCode)) << GetLastError();
    EXPECT_EQ(exitCode, 1u);
}

TEST_F(ProfileGuard, GivesUpOnACorrectionThatDoesNotHelp) {
    Change("A", [](auto& profile) { profile.flags = sim::kPerUserProfile; });
    FakeClock clock;
    clock.onPause = [](DWORD) { AwaitDelivery(); };
    ASSERT_EQ(m_handler->StartAcmNotifications(), S_OK);
    ASSERT_TRUE(AwaitTrace("Unsupported notification type"));
    ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
    AwaitDelivery();
    EXPECT_EQ(Occurrences(JournalLog(), "WlanSetProfilePosition A 0"), 3u);

    // Once the fault is gone, it is no longer given up on.
    Change("A", [](auto& profile) { profile.flags = 0; });
    ASSERT_TRUE(AwaitTrace("Profiles are same", 3));
    Change("A", [](auto& profile) { profile.flags = sim::kPerUserProfile; });
    ASSERT_TRUE(AwaitJournal("WlanSetProfilePosition A 0", 6));

    sim::DeleteNativeProfile("A");
    EXPECT_TRUE(AwaitTrace("Profiles are same", 6));
    m_handler.reset();
}

// While the guard gives up on a fault that it cannot correct, a user deletes another profile.
void ExpectGivingUpLosesNothingElse(CAcmHandler& handler) {
    FakeClock clock;
    std::atomic<bool> deleted = false;
    clock.onPause = [&](DWORD) {
        if (!deleted.exchange(true)) sim::DeleteNativeProfile("C");
        ProfileGuard::AwaitDelivery();
    };
    ASSERT_EQ(handler.StartAcmNotifications(), S_OK);
    EXPECT_TRUE(Eventually([&] { return deleted && sim::FindNativeProfile("C"); }));

    // On a busy machine the corrections' notifications may come after the thread has ended and start it again, until
    // it has given up again: then a round of them brings no correction.
    const auto correctionCount = [] {
        const std::string journal = JournalLog();
        return Occurrences(journal, "WifiAddProfile") + Occurrences(journal, "WlanSetProfilePosition") +
               Occurrences(journal, "WifiSaveProfile");
    };
    ASSERT_TRUE(Eventually([&] {
        const size_t before = correctionCount();
        ProfileGuard::AwaitDelivery();
        return ProfileCheckThread().Join(kPatienceMs) && correctionCount() == before;
    }));

    // Once it has given up again, it corrects nothing more. A notification of its last corrections that comes even
    // after its thread has ended brings one run, which leaves the fault alone.
    const size_t journaled = JournalLog().size();
    const size_t runs = Occurrences(TraceLog(), ">CheckAndCorrectProfileUpdates");
    sim::NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_profile_change);
    ASSERT_TRUE(AwaitTrace(">CheckAndCorrectProfileUpdates", runs + 1));
    ProfileGuard::AwaitDelivery();
    ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
    EXPECT_EQ(Occurrences(TraceLog(), ">CheckAndCorrectProfileUpdates"), runs + 1);
    const std::string corrections = JournalLog().substr(journaled);
    for (const char* correction : {"WifiAddProfile", "WlanSetProfilePosition", "WifiSaveProfile"}) {
        EXPECT_FALSE(Contains(corrections, correction));
    }
}

TEST_F(ProfileGuard, GivingUpOnAProfileOutOfPlaceLosesNothingElse) {
    Change("A", [](auto& profile) { profile.flags = sim::kPerUserProfile; });
    ExpectGivingUpLosesNothingElse(*m_handler);
}

TEST_F(ProfileGuard, GivingUpOnAnAlteredProfileLosesNothingElse) {
    // Without custom data every profile counts as altered, however often it is written again.
    sim::Fail("WlanGetProfileCustomUserData", ERROR_FILE_NOT_FOUND);
    ExpectGivingUpLosesNothingElse(*m_handler);
    sim::Mend("WlanGetProfileCustomUserData");
}

TEST(FutileRuns, CountOnlyRunsInARow) {
    using enum GuardOutcome;
    const std::pair<std::vector<GuardOutcome>, size_t> cases[] = {
        {{Futile, Futile, Futile, Futile, Futile, Futile}, 2},
        {{Futile, Corrected, Futile, Corrected, Futile}, 0},
        {{Futile, Futile, Unchanged, Futile, Futile}, 0},
    };
    for (const auto& [outcomes, givenUp] : cases) {
        FutileRuns count;
        EXPECT_EQ(std::ranges::count_if(outcomes, [&](GuardOutcome outcome) { return count.GiveUpAfter(outcome); }),
                  givenUp);
    }
}

TEST_F(ProfileGuard, StopsAlthoughTheProfileLockIsHeld) {
    const std::lock_guard import(g_csProfiles);
    FakeClock clock;
    const Event callbackWaits = Event::Create(ResetMode::Manual);
    std::atomic<DWORD> guard = 0;
    clock.onPause = [&](DWORD) {
        if (guard && GetCurrentThreadId() != guard) callbackWaits.Set();
    };
    ASSERT_EQ(m_handler->StartAcmNotifications(), S_OK);
    guard = ProfileCheckThread().Id();
    sim::RenameNativeProfile("B", "Mine");
    EXPECT_TRUE(callbackWaits.Wait(kPatienceMs));

    g_serviceStopping.Set();
    EXPECT_EQ(m_handler->StopAcmNotifications(), S_OK);
    EXPECT_TRUE(ProfileCheckThread().Join(kPatienceMs));
    EXPECT_TRUE(sim::FindNativeProfile("Mine"));
}

TEST(AcmHandler, RetriesOpeningAndRegisteringFiftyTimes) {
    const FakeClock clock;
    CAcmHandler handler;
    sim::Fail("WlanOpenHandle", ERROR_SERVICE_NOT_ACTIVE, 51);
    EXPECT_EQ(handler.StartAcmNotifications(), E_FAIL);
    EXPECT_EQ(clock.Elapsed(), 2 * 12500u);

    sim::Fail("WlanOpenHandle", ERROR_SERVICE_NOT_ACTIVE, 50);
    sim::Fail("WlanRegisterNotification", ERROR_SERVICE_NOT_ACTIVE, 50);
    EXPECT_EQ(handler.StartAcmNotifications(), S_OK);
    EXPECT_TRUE(ContainsInOrder(JournalLog(), {"WlanOpenHandle 1", "WlanRegisterNotification 0xffff"}));
    ASSERT_TRUE(g_hWlanClient && g_pFirstWlanInterfaceGuid);
    EXPECT_EQ(GuidText(*g_pFirstWlanInterfaceGuid.load()), sim::WirelessAdapter().Text("Guid"));
}

// A suite of its own, because the callback stays for the life of the process.
TEST(AcmHandlerRefused, KeepsTheLibraryForACallbackThatItCannotWithdraw) {
    {
        CAcmHandler handler;
        ASSERT_EQ(handler.StartAcmNotifications(), S_OK);
        ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
        sim::Fail("WlanCloseHandle", ERROR_ACCESS_DENIED);
    }
    // So the process ends without its exit destructors, whose locks and events the callback uses too.
    EXPECT_TRUE(Thread::AnyRunning());
    sim::NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_profile_change);
    EXPECT_TRUE(AwaitTrace("<CheckAndCorrectProfileUpdates 1", 2));
}

// A suite of its own as well. When the stop's calls overrun, the engine that holds the handler is kept, and the handler
// is never destroyed.
TEST(AcmHandlerKept, MarksTheProcessOnceNativeWifiRefusesBothToUnregisterAndToClose) {
    const FakeClock clock;
    for (const bool unregisterRefused : {false, true}) {
        CAcmHandler handler;
        ASSERT_EQ(handler.StartAcmNotifications(), S_OK);
        ASSERT_TRUE(ProfileCheckThread().Join(kPatienceMs));
        if (unregisterRefused) sim::Fail("WlanRegisterNotification", ERROR_ACCESS_DENIED);
        sim::Fail("WlanCloseHandle", ERROR_ACCESS_DENIED, 1);
        EXPECT_EQ(handler.StopAcmNotifications(), unregisterRefused ? E_FAIL : S_OK);
        handler.CloseMsAcmHandle();
        EXPECT_EQ(Thread::AnyRunning(), unregisterRefused);
    }
}

}  // namespace
}  // namespace tarnex::test
