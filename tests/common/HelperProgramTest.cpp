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
    EXPECT_FALSE(LaunchProcess("", "Pivex.exe", true));
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kSuiteKey);
    EXPECT_EQ(getFilelocation(), "c:\\");
    EXPECT_FALSE(LaunchFromBinDir("\\pivex.exe", "Pivex.exe", true));
    EXPECT_EQ(JournalLog(), "");
}

}  // namespace
}  // namespace tarnex::test
