// Starting the suite's helper program, Pivex.exe.
#pragma once

#include <optional>
#include <string>

#include "platform/Process.h"

namespace tarnex {

// The suite's program folder, as its installer recorded it; normally without a backslash at its end.
std::optional<std::string> ReadBinDir();

// Starts the helper program as a user, handles inherited. Whatever the command line calls it, the program that runs is
// the one in the service's own folder: it is never searched for.
Process StartHelperAsUser(HANDLE token, const std::string& commandLine);

}  // namespace tarnex
