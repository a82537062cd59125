#include "service/CommonLibraries.h"

#include <shlobj.h>

#include "platform/Path.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

std::string CommonFolder() { return *ShellFolder(CSIDL_PROGRAM_FILES_COMMON) + "\\Quelt\\DadavavuCommon"; }

std::string DllDirectory() {
    char folder[MAX_PATH] = {};
    GetDllDirectoryA(MAX_PATH, folder);
    return folder;
}

}  // namespace

TEST(CommonLibraries, FreeingUndoesLoadingByTheSameMask) {
    for (const char* name : {"\\Regvault.dll", "\\Skinpack.dll"}) {
        ASSERT_TRUE(CopyFileA((*ProgramFolder() + "Vocwell.dll").c_str(), (CommonFolder() + name).c_str(), TRUE));
    }
    LoadCommonLibraries(kRegistryLibrary | kSkinLibrary);
    FreeCommonLibraries(kOpenSslLibrary | kSkinLibrary);
    EXPECT_TRUE(GetModuleHandleA("Regvault.dll"));
    EXPECT_FALSE(GetModuleHandleA("Skinpack.dll"));
}

TEST(CommonLibraries, TheExtraLibraryFolderIsOneOfTheSuites) {
    SetDllDirectoryToBinDir();
    EXPECT_EQ(DllDirectory() + "\\", sim::kBinFolder);
    SetDllDirectoryToCommon();
    EXPECT_EQ(DllDirectory(), CommonFolder());
}

}  // namespace tarnex::test
