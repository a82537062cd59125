#include "service/CommandLine.h"
#include "service/CrashDumpWriter.h"
#include "service/CTarnexine.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

TEST(Entry, ACommandWordEndsTheCommandLine) {
    const std::pair<const char*, Command> cases[] = {
        {"Tarnex.exe", Command::None},
        {"Tarnex.exe /RegServer", Command::RegServer},
        {"Tarnex.exe -uNREGsERVER", Command::UnregServer},
        {"\"C:/a-b/Service-/Tarnex.exe\" /service", Command::Service},
        {"Tarnex.exe /RegServer now", Command::None},
        {"Tarnex.exe /RegServer /Service", Command::Service},
        {"Tarnex.exe -Embedding", Command::None},
        {"Tarnex.exe Service", Command::None},
        {"Tarnex.exe /", Command::None},
    };
    for (const auto& [line, command] : cases) EXPECT_EQ(ParseCommand(line), command) << line;
}

TEST(Entry, TheSystemAccountsDumpFollowsTheInstallFolder) {
    const char suite[] = "SOFTWARE\\Quelt\\Dadavavu";
    EXPECT_EQ(CrashDumpWriter::GetCrashDumpPath(true),
              "C:\\Program Files\\Quelt\\WiFi\\UnifiedLogging\\service_tests.dmp");
    for (const size_t length : {240, 400}) {
        SetMachineValue(suite, "InstallDir", "C:\\" + std::string(length, 'd') + "\\");
        EXPECT_EQ(CrashDumpWriter::GetCrashDumpPath(true), "");
    }
    CRegApi key;
    ASSERT_EQ(key.OpenKey(HKEY_LOCAL_MACHINE, suite, KEY_SET_VALUE), ERROR_SUCCESS);
    key.DeleteValue("InstallDir");
    key.CloseKey();
    EXPECT_EQ(CrashDumpWriter::GetCrashDumpPath(true), "UnifiedLogging\\service_tests.dmp");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, suite);
    EXPECT_EQ(CrashDumpWriter::GetCrashDumpPath(true), "");
}

TEST(Entry, AnAggregatedEngineAnswersForItsOuterObjectAndLocksTheModule) {
    CComModule module;
    const auto outer = MakeCom<ComImplements<IUnknown>>();
    ComPtr<IUnknown> inner;
    ASSERT_EQ(ComObject<CCTarnexine>::Create(module, outer.Get(), IID_IUnknown, inner.PutVoid()), S_OK);
    EXPECT_EQ(module.Lock(), 2);

    ComPtr<IDispatch> dispatch;
    ComPtr<IUnknown> identity;
    ASSERT_EQ(inner->QueryInterface(IID_ICTarnexine, dispatch.PutVoid()), S_OK);
    ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), outer.Get());

    dispatch.Close();
    inner.Close();
    EXPECT_EQ(module.Unlock(), 0);
}

}  // namespace
}  // namespace tarnex::test
