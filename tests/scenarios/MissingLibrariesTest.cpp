#include "tests/support/Import.h"
#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

using MissingLibraries = Scenario;

TEST_F(MissingLibraries, TheirCallsFailAndTheServiceGoesOn) {
    for (const char* library : {"Cardex.dll", "Prefdex.dll", "Vocwell.dll", "Zmglink.dll"}) {
        ASSERT_TRUE(DeleteFileA((std::string(sim::kBinFolder) + library).c_str())) << library;
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    WriteFileText(kWatchedFolder + "all.sso", FileOf(sim::Package{.settings = sim::PackageValues(),
                                                                  .profileStore = PreLogonStore({"Corp"}),
                                                                  .qosProfiles = AsBytes("qos"),
                                                                  .aidGroup = AsBytes("aid")}));
    EXPECT_TRUE(AwaitTrace("Failed to auto-import IT Administrator Preferences all.sso."));
    EXPECT_EQ(ReadFileText(AidGroupPath()), "aid");

    Signal("Global\\NCPA_START_PROFILE_BACKUP_FUNCTION");
    EXPECT_TRUE(AwaitTrace("Backup is complete"));
}

}  // namespace
}  // namespace tarnex::test
