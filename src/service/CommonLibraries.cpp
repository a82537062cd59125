#include "service/CommonLibraries.h"

#include <shlobj.h>

#include "common/HelperProgram.h"
#include "platform/Library.h"
#include "platform/Path.h"
#include "suite/Names.h"

namespace tarnex {
namespace {

constexpr struct {
    const char* file;
    uint32_t mask;
} kLibraries[] = {
    {"Libeay32.dll", kOpenSslLibrary},
    {"Regvault.dll", kRegistryLibrary | kTraceLibrary},
    {"Logmux.dll", kTraceLibrary},
    {"Skinpack.dll", kSkinLibrary},
};

}  // namespace

void LoadCommonLibraries(uint32_t mask) {
    const auto common = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    if (!common) return;
    for (const auto& library : kLibraries) {
        if (mask & library.mask) Library(*common + kCommonLibraryFolder + library.file).Detach();
    }
}

void FreeCommonLibraries(uint32_t mask) {
    for (const auto& library : kLibraries) {
        if (!(mask & library.mask)) continue;
        if (const HMODULE module = GetModuleHandleA(library.file)) FreeLibrary(module);
    }
}

void SetDllDirectoryToBinDir() { SetDllDirectoryA(ReadBinDir().value_or("").c_str()); }

void SetDllDirectoryToCommon() {
    if (const auto common = ShellFolder(CSIDL_PROGRAM_FILES_COMMON)) {
        SetDllDirectoryA((*common + "\\Quelt\\DadavavuCommon").c_str());
    }
}

uint32_t UnsupportedQuery() { return kStatusUnsupported; }

uint32_t UnsupportedCommand() { return kStatusUnsupported; }

}  // namespace tarnex
