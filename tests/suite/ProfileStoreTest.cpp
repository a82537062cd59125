#include "suite/ProfileStore.h"

#include "platform/Text.h"
#include "platform/WlanClient.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Profiles.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

TEST(ProfileStore, LoadsThePreLogonProfilesInOrderAndLeavesOutUnreadableOnes) {
    for (const char* name : {"Unreadable", "Lobby", "Campus"}) {
        sim::StoreProfile(sim::MakeProfileOfType(name, sim::kPreLogonType));
        sim::StoreProfile(sim::MakeProfileOfType(name + std::string(" later"), sim::kPostLogonType));
    }
    sim::Fail("ProfileDb::Get", kCardexCorrupt, 1);

    SecretVector<sim::Profile> loaded;
    LoadPreLogonProfiles(loaded);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_STREQ(loaded[0].szProfileName, "Lobby");
    EXPECT_STREQ(loaded[1].szProfileName, "Campus");

    WriteFileText(sim::AdministratorStorePath(), ReadFileText(sim::AdministratorStorePath()) + "?");
    LoadPreLogonProfiles(loaded);
    EXPECT_TRUE(loaded.empty());
}

TEST(ProfileStore, AProfileAddedWithinAGroupReachesNativeWifi) {
    const WlanClient client;
    Event notified = Event::Create(ResetMode::Auto);
    const WLAN_NOTIFICATION_CALLBACK callback = [](auto*, void* event) { static_cast<Event*>(event)->Set(); };
    ASSERT_EQ(WLAN_CALL(client, WlanRegisterNotification, WLAN_NOTIFICATION_SOURCE_ACM, FALSE, callback, &notified,
                        nullptr, nullptr),
              0u);

    auto profile = sim::MakeProfile("Home", "Home", std::string(63, 'k'));
    const auto* header = &kHeaderOf<sim::Profile>;
    {
        const ProfileStoreGroup group;
        EXPECT_EQ(WifiAddProfile(header, &profile, 0, PROFILE_TYPE_USERPROFILE), kCardexOk);
        EXPECT_EQ(WifiGetProfile("Home", header, &profile, PROFILE_TYPE_USERPROFILE), kCardexOk);
        EXPECT_NE(profile.EapText1864[0], 0);
    }
    EXPECT_NE(WifiDeleteProfile("Home", 0, PROFILE_TYPE_USERPROFILE), kCardexOk);
    EXPECT_TRUE(notified.Wait(kPatienceMs));

    const GUID guid = sim::AdapterRecordOf(sim::WirelessAdapter()).interfaceGuid;
    WLAN_PROFILE_INFO_LIST* list = nullptr;
    ASSERT_EQ(WLAN_CALL(client, WlanGetProfileList, &guid, nullptr, &list), 0u);
    const auto owned = client.Own(list);
    ASSERT_EQ(list->dwNumberOfItems, 1u);
    EXPECT_EQ(FieldText(list->ProfileInfo[0].strProfileName), L"Home");
}

}  // namespace
}  // namespace tarnex::test
