#include "firmware/Paxi.h"

#include "platform/Text.h"
#include "sim/state/Firmware.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

// Runs a query that must fail, and must leave the record alone.
uint32_t FailingQuery() {
    LocalSystemAccount account{"untouched", "untouched"};
    const uint32_t result = GetLocalSystemAccount(&account);
    EXPECT_EQ(FieldText(account.UserName) + FieldText(account.Password), "untoucheduntouched");
    return result;
}

std::string Printed(const std::function<void()>& action) {
    const std::string path = ScratchFolder() + "output.txt";
    const HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
    {
        const File output = File::Create(path);
        SetStdHandle(STD_OUTPUT_HANDLE, output.Get());
        action();
        SetStdHandle(STD_OUTPUT_HANDLE, before);
    }
    return ReadFileText(path);
}

TEST(Paxi, ReadsTheAccountAndLetsGoOfTheDevice) {
    LocalSystemAccount account{};
    const std::string output = Printed([&] {
        EXPECT_EQ(GetLocalSystemAccount(&account), 0u);
        PrintLocalSystemAccount(account);
    });
    EXPECT_STREQ(account.Password, "k7#Vq2!xR9tLm4Zp");
    EXPECT_EQ(output, "Connected to PAXI driver, version:7.1.2.1055\nLocal Account:\n\tUsername: $$LocalHost\n");
    EXPECT_TRUE(AwaitJournal("PAXI closed"));

    EXPECT_EQ(GetLocalSystemAccount(nullptr), 0x1003u);
    EXPECT_TRUE(AwaitJournal("PAXI closed", 2));
    EXPECT_EQ(Occurrences(JournalLog(), "PAXI request"), 1u);
}

TEST(Paxi, SaysWhichStepOfConnectingFailed) {
    for (const auto& [operation, line] : {
             std::pair{"SetupDiGetClassDevs", "PAXI Error: SetupDiGetClassDevs  (5): "},
             {"SetupDiGetDeviceInterfaceDetail", "PAXI Error: Get interface detail (5): "},
             {"PaxiGetVersion", "PAXI Error: Failed to get PAXI driver version.\n"},
             {"PaxiConnectClient", "PAXI Error: Failed to connect to PAXI VELM client.\n"},
         }) {
        sim::Fail(operation, ERROR_ACCESS_DENIED, 1);
        EXPECT_TRUE(Contains(Printed([] { EXPECT_EQ(FailingQuery(), 1u); }), line));
    }
    sim::Firmware().Set("Absent", 1);
    EXPECT_EQ(Printed([] { EXPECT_EQ(FailingQuery(), 1u); }), "PAXI Error: Cannot find PAXI device.\n");
}

TEST(Paxi, RefusesMalformedReplies) {
    const std::string name = "61" + std::string(64, '0');
    const std::string endless(66, '6');
    const std::string header = "0101 0000 67008004 46000000 00000000";
    const struct {
        const char* what;
        std::string reply;
        uint32_t result;
    } cases[] = {
        {"a status comes before every check", "ffff ffff ffffffff ffffffff 26080000", 0x826},
        {"too short for a status", "0101 0000 67008004 03000000 260800", 1},
        {"a success without an account", "0101 0000 67008004 04000000 00000000", 1},
        {"one byte short, and says so", "0101 0000 67008004 45000000 00000000" + name + name.substr(2), 1},
        {"longer than it says", header + name + name + "00", 1},
        {"shorter than it says", "0101 0000 67008004 47000000 00000000" + name + name, 1},
        {"another command", "0101 0000 67000004 46000000 00000000" + name + name, 1},
        {"reserved field", "0101 0100 67008004 46000000 00000000" + name + name, 1},
        {"endless user name", header + endless + name, 1},
        {"endless password", header + name + endless, 1},
    };
    for (const auto& [what, reply, result] : cases) {
        sim::Firmware().SetData("Reply", Hex(reply));
        Printed([&] { EXPECT_EQ(FailingQuery(), result) << what; });
    }

    sim::Firmware().SetData("Reply", Hex("0909" + header.substr(4) + name + name));
    LocalSystemAccount account;
    EXPECT_EQ(GetLocalSystemAccount(&account), 0u) << "the version is not examined";
    for (const DWORD maxMessage : {0, 14, 81}) {
        sim::Firmware().Set("MaxMessage", maxMessage);
        Printed([&] { EXPECT_EQ(FailingQuery(), 1u) << maxMessage; });
    }
}

TEST(Paxi, ASilentDeviceTimesOutAndIsClosed) {
    sim::Firmware().Set("Silent", 1);
    PAXIWin client;
    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(client.GetMaxMessageLength(), 4160u);
    LocalSystemAccount account;
    EXPECT_EQ(QueryLocalSystemAccount(client, &account), 1u);
    EXPECT_EQ(client.GetHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(client.GetMaxMessageLength(), 0u);
    EXPECT_TRUE(AwaitJournal("PAXI closed"));

    uint8_t buffer[82];
    EXPECT_TRUE(Contains(Printed([&] { EXPECT_EQ(client.Receive(buffer, 10), kPaxiError); }), "PAXI Error: ReadFile"));
}

}  // namespace
}  // namespace tarnex::test
