#include <windows.h>

#include <psapi.h>

#include <functional>

#include "common/LogonUser.h"
#include "netmon/AcmHandler.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/WlanClient.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

using Names = std::vector<std::string>;

// Where the modules of that file name that the process has loaded come from.
Names LoadedAs(const std::string& name) {
    HMODULE modules[1024];
    DWORD size = 0;
    EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &size);
    Names paths;
    for (const HMODULE module : std::span(modules, std::min<size_t>(size / sizeof(HMODULE), std::size(modules)))) {
        char path[MAX_PATH];
        const std::string loaded(path, GetModuleFileNameA(module, path, MAX_PATH));
        if (EqualsNoCase(FileNameOf(loaded), name)) paths.push_back(loaded);
    }
    return paths;
}

// Windows' own libraries that the service loads at run time come from the system folder alone, whatever lies under
// their names beside the program, where the search begins, or on the search path, where it ends on a Windows that
// lacks them.
TEST(SystemLibraries, ComeFromTheSystemFolderAlone) {
    char folder[MAX_PATH];
    const std::string system = WithBackslash(std::string(folder, GetSystemDirectoryA(folder, MAX_PATH)));
    const std::string onPath = ScratchFolder();
    std::string previous(32767, '\0');
    previous.resize(GetEnvironmentVariableA("PATH", previous.data(), static_cast<DWORD>(previous.size())));
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", (onPath + ";" + previous).c_str()));

    const std::pair<const char*, std::function<Names()>> loaders[] = {
        {"wlanapi.dll",
         [] {
             const CAcmHandler handler;
             return LoadedAs("wlanapi.dll");
         }},
        {"wlanapi.dll",
         [] {
             const WlanClient client;
             return LoadedAs("wlanapi.dll");
         }},
        {"wtsapi32.dll",
         [] {
             const CLogonUser user;
             return LoadedAs("wtsapi32.dll");
         }},
    };
    for (const auto& [name, load] : loaders) {
        const std::string own = system + name, beside = sim::kBinFolder + std::string(name), planted = onPath + name;
        // Any library will do, as long as it is not the system's.
        ASSERT_TRUE(CopyFileA((system + "wlanapi.dll").c_str(), beside.c_str(), FALSE));
        EXPECT_EQ(load(), Names{own}) << name;
        ASSERT_TRUE(MoveFileA(beside.c_str(), planted.c_str()));
        ASSERT_TRUE(MoveFileA(own.c_str(), (own + ".gone").c_str()));
        EXPECT_EQ(std::ranges::count(load(), planted), 0) << name;
        ASSERT_TRUE(MoveFileA((own + ".gone").c_str(), own.c_str()));
        ASSERT_TRUE(DeleteFileA(planted.c_str()));
    }
    SetEnvironmentVariableA("PATH", previous.c_str());
}

}  // namespace
}  // namespace tarnex::test
