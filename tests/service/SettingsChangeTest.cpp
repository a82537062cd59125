#include "service/SettingsChange.h"

#include "platform/Format.h"
#include "platform/Registry.h"
#include "service/Tarnex.h"
#include "sim/state/Sessions.h"
#include "sim/state/Wireless.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

// Every number holds its own id, and every text "s" and its id.
void SetAllLoggingSettings() {
    for (uint32_t id = 604; id <= 620; ++id) sim::SetSetting(id, id);
    for (const uint32_t id : {605, 606, 612, 613, 616}) sim::SetSetting(id, Format("s%u", id));
}

std::string ReadBlock() {
    _QUELT_HRB_LOGGING_SETTINGS block{};
    ReadLoggingSettings(block);
    return std::string(BytesText(BytesOf(block)));
}

// A block that is zero except for these numbers and texts at these offsets.
std::string Block(std::vector<std::pair<size_t, uint32_t>> numbers, std::vector<std::pair<size_t, std::string>> texts) {
    std::string block(1348, '\0');
    for (const auto& [offset, number] : numbers) block.replace(offset, 4, BytesText(BytesOf(number)));
    for (const auto& [offset, text] : texts) block.replace(offset, text.size(), text);
    return block;
}

TEST(SettingsChange, EitherSupportSettingPublishesBothAndTheSwitchingSettingWakesTheSwitch) {
    const char support[] = "Software\\Quelt\\Dadavavu\\Settings\\SupportInfo";
    g_hAdapterSwitchEvent = Event::Create(ResetMode::Auto);
    sim::SetSetting(464, "555-0100");
    for (const QUELT_SETTING id : {eSupportURL, eSupportPhoneNumber}) {
        DeleteKeyTree(HKEY_LOCAL_MACHINE, support);
        sim::SetSetting(465, Format("https://help.example/%u", id));
        EXPECT_EQ(HandleAppSettingsChange(id), 1);
        EXPECT_EQ(ReadMachineText(support, "Contact"), "555-0100");
        EXPECT_EQ(ReadMachineText(support, "HelpLink"), Format("https://help.example/%u", id));
        EXPECT_FALSE(g_hAdapterSwitchEvent.Wait(0));
    }

    // What does not fit the library's buffer comes without a terminator, and is published as nothing.
    sim::SetSetting(465, std::string(300, 'u'));
    EXPECT_EQ(HandleAppSettingsChange(eSupportURL), 1);
    EXPECT_EQ(ReadMachineText(support, "HelpLink"), "");

    for (const QUELT_SETTING other : {eZCSCoexistence, eHRBITLogEnabled, eAllSettings}) {
        EXPECT_EQ(HandleAppSettingsChange(other), 1);
        EXPECT_FALSE(g_hAdapterSwitchEvent.Wait(0));
    }
    EXPECT_EQ(HandleAppSettingsChange(eAdapterSwitching), 1);
    EXPECT_TRUE(g_hAdapterSwitchEvent.Wait(0));
    g_hAdapterSwitchEvent.Close();
}

TEST(SettingsChange, TheMachineHalfHoldsWhatItsOptionsAskFor) {
    SetAllLoggingSettings();
    sim::SetSetting(611, 1);
    sim::SetSetting(615, 2);
    sim::SetSetting(618, 3);
    EXPECT_EQ(ReadBlock(), Block({{540, 1}, {1064, 614}, {1068, 2}, {1332, 617}, {1336, 3}, {1340, 619}, {1344, 620}},
                                 {{544, "s612"}, {804, "s613"}, {1072, "s616"}}));

    sim::SetSetting(615, DWORD{0});
    sim::SetSetting(618, 2);
    sim::SetSetting(612, std::string(300, 'p'));
    EXPECT_EQ(ReadBlock(), Block({{540, 1}, {1064, 614}, {1336, 2}, {1344, 620}}, {{804, "s613"}}));
}

TEST(SettingsChange, TheUserHalfIsReadAsTheUserWhenThereIsOne) {
    SetAllLoggingSettings();
    sim::SetSetting(608, 1);
    sim::Settings().Child("User").Set("606", "mine");
    sim::Settings().Child("User").Set("608", 2);
    EXPECT_EQ(ReadBlock(),
              Block({{0, 604}, {524, 607}, {528, 2}, {536, 610}, {540, 611}}, {{4, "s605"}, {264, "mine"}}));

    sim::Sessions().Unset("User");
    EXPECT_EQ(ReadBlock(),
              Block({{0, 604}, {524, 607}, {528, 1}, {532, 609}, {540, 611}}, {{4, "s605"}, {264, "s606"}}));

    sim::SetSetting(604, DWORD{0});
    EXPECT_EQ(ReadBlock(), Block({{540, 611}}, {}));
}

TEST(SettingsChange, DriverLoggingFollowsTheLowBitsOfTheLevelInForce) {
    const struct {
        DWORD machine, machineLevel, user, userLevel, enabled;
    } cases[] = {{1, 2, 0, 0, 1}, {1, 4, 1, 3, 0}, {0, 3, 1, 1, 1}, {2, 3, 2, 1, 0}, {0, 3, 1, 4, 0}};
    sim::WirelessAdapter(2).Set("Type", 1);
    for (const auto& [machine, machineLevel, user, userLevel, enabled] : cases) {
        sim::SetSetting(623, machine);
        sim::SetSetting(624, machineLevel);
        sim::Settings().Child("User").Set("621", user);
        sim::Settings().Child("User").Set("622", userLevel);
        EXPECT_EQ(ApplyAdapterSetting(), 0u);
        for (const uint32_t id : {1, 2}) EXPECT_EQ(sim::WirelessAdapter(id).Number("DriverLogging"), enabled);
    }
}

TEST(SettingsChange, AnAdapterListIsBoundedAndFreedWhateverItsCountSays) {
    for (uint32_t id = 2; id <= 20; ++id) sim::WirelessAdapter(id).Set("Type", 1);
    for (const DWORD claimed : {0u, 0xFFFFFFFFu, 100000u}) {
        sim::WirelessAdapters().Set("ClaimedCount", claimed);
        EXPECT_EQ(ApplyAdapterSetting(), 0u);
        EXPECT_EQ(sim::WirelessAdapters().Number("OpenLists"), 0u);
    }
    EXPECT_EQ(Occurrences(JournalLog(), "SetDriverEventLogging"), 20u);

    sim::Fail("GetAdapter", 0x80041234);
    EXPECT_EQ(ApplyAdapterSetting(), 0x80041234);
}

}  // namespace
}  // namespace tarnex::test
