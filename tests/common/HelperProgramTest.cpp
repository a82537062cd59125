#include "common/HelperProgram.h"

#include "common/ServiceState.h"
#include "suite/Names.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

TEST(HelperProgram, RunsAfterAPauseUnlessTheServiceStops) {
    const FakeClock clock;
    StartIHVService(true);
    StartIHVService(false);
    g_serviceStopping.Set();
    StartIHVService(false);
    g_serviceStopping.Reset();
    EXPECT_EQ(JournalLog(), "Pivex: /CMD:18 1\nPivex: /CMD:18\n");
    EXPECT_EQ(clock.Elapsed(), 4000u);
}

TEST(HelperProgram, IsNeverSearchedFor) {
    // A search would find the one beside this program.
    char found[MAX_PATH];
    ASSERT_NE(SearchPathA(nullptr, "Pivex.exe", nullptr, MAX_PATH, found, nullptr), 0u);
    EXPECT_FALSE(LaunchProcess("", "Pivex.exe /CMD:1", true));

    // Without a program folder only the drive's root counts.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kSuiteKey);
    EXPECT_EQ(getFilelocation(), "c:\\");
    EXPECT_FALSE(LaunchFromBinDir("\\pivex.exe", "/CMD:2", true));
    EXPECT_EQ(JournalLog(), "");
    ASSERT_TRUE(CopyFileA(found, "C:\\pivex.exe", TRUE));
    EXPECT_TRUE(LaunchFromBinDir("\\pivex.exe", "/CMD:3", true));
    DeleteFileA("C:\\pivex.exe");
    EXPECT_EQ(JournalLog(), "Pivex: /CMD:3\n");
}

}  // namespace
}  // namespace tarnex::test
