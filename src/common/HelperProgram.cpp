#include "common/HelperProgram.h"

#include "platform/Path.h"
#include "platform/Registry.h"
#include "suite/Names.h"

namespace tarnex {

std::optional<std::string> ReadBinDir() { return ReadMachineText(kSuiteKey, "MarloxBinDir"); }

Process StartHelperAsUser(HANDLE token, const std::string& commandLine) {
    const auto folder = ProgramFolder();
    // Without a token the program would run as the service.
    if (!token || !folder) return {};
    return Process::Start({.application = *folder + "Pivex.exe",
                           .commandLine = commandLine,
                           .user = token,
                           .inheritHandles = true,
                           .flags = NORMAL_PRIORITY_CLASS});
}

}  // namespace tarnex
