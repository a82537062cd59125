#include "common/Trace.h"

#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

static_assert(std::string_view(TraceFileOf("/x/src/service/Run.cpp").data()) == ".\\Run.cpp");
static_assert(std::string_view(TraceFileOf("netmon/AcmHandler.cpp").data()) == "..\\netmon\\AcmHandler.cpp");

TEST(Trace, ALineCarriesItsSiteAndARunTimeTextStandsAsItIs) {
    const std::string folder = "C:\\100%s%n";
    SetLastError(ERROR_DISK_FULL);
    const int line = __LINE__ + 1;
    TRACE(kTraceWarning, "%s", folder);
    TraceMessage(kReportLevel, 0x800436EE, folder);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DISK_FULL});
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {Format("- 54 \\common\\TraceTest.cpp(%d): %s\n", line, folder),
                                             "- 65 0x800436EE: C:\\100%s%n\n"}));
}

TEST(Trace, LinesWithoutASiteOrWithAnOverlongFormatAreDropped) {
    const TraceSite good{".\\Run.cpp", 7}, noFile{nullptr, 7}, noLine{".\\Run.cpp", 0};
    WriteTrace(&noFile, kTraceNormal, "dropped");
    WriteTrace(&noLine, kTraceNormal, "dropped");
    WriteTrace(&good, kTraceNormal, std::string(512, 'x').c_str());
    EXPECT_EQ(TraceLog(), "");

    WriteTrace(&good, kTraceNormal, std::string(511, 'x').c_str());
    WriteTrace(&good, kTraceNormal, "100%%");
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {" Run.cpp(7): " + std::string(511, 'x') + "\n", " Run.cpp(7): 100%\n"}));
}

TEST(Trace, OnlyAnExactZeroTurnsASwitchOff) {
    for (const auto& [value, enabled] :
         {std::pair<const char*, bool>{"0", false}, {"00", true}, {"1", true}, {nullptr, true}}) {
        SetEnvironmentVariableA("KOVRA_TRACE_COMMON_TESTS", value);
        EXPECT_EQ(CTraceSwitch().enabled, enabled);
    }
}

}  // namespace
}  // namespace tarnex::test
