#include "common/OsVersion.h"

#include "common/FeatureSet.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

TEST(OsVersion, EachVersionPassesExactlyItsTests) {
    const struct {
        DWORD platform, major, minor, build;
        uint32_t passes;
    } versions[] = {
        {1, 4, 0, 950, 0x401},     {1, 4, 10, 0x040A07CE, 0x402}, {1, 4, 10, 2222, 0x408},  {1, 4, 90, 3000, 0x404},
        {2, 4, 0, 1381, 0x280},    {2, 5, 0, 2195, 0x340},        {2, 5, 1, 2600, 0x220},   {2, 5, 2, 3790, 0xA20},
        {2, 6, 0, 6002, 0xF200},   {2, 6, 1, 6999, 0xD200},       {2, 6, 1, 7601, 0x5D200}, {2, 6, 2, 9200, 0x4D200},
        {2, 10, 0, 19045, 0xC200},
    };
    for (const auto& [platform, major, minor, build, passes] : versions) {
        const OSVERSIONINFOA version{sizeof version, major, minor, build, platform, {}};
        uint32_t passed = 0;
        for (uint32_t flag = 1; flag != 0; flag <<= 1) passed |= IsOsVersion(&version, flag) ? flag : 0;
        EXPECT_EQ(passed, passes) << major << '.' << minor << '.' << build;
        EXPECT_FALSE(IsOsVersion(&version, eOsNtFamily | eOs9xFamily));
    }
    EXPECT_TRUE(IsNt6());
}

TEST(OsVersion, FeatureMasksComeFromTheRegistry) {
    const char key[] = "SOFTWARE\\Quelt\\Dadavavu\\GUIConfiguration";
    const FeatureSet none;
    EXPECT_FALSE(none.IsAutoImportDisabled() || none.Feature1<0>() || none.Feature2<9>());
    EXPECT_TRUE(none.Feature2<16>() && none.Feature2Bit4Or21());

    SetMachineValue(key, "FeatureSet1", 0x22);
    SetMachineValue(key, "FeatureSet2", 0x10210);
    const FeatureSet some;
    EXPECT_TRUE(some.IsAutoImportDisabled() && some.Feature1<0>() && some.Feature2<9>());
    EXPECT_FALSE(some.Feature2<16>() || some.Feature2Bit4Or21());
}

}  // namespace
}  // namespace tarnex::test
