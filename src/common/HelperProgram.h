// Starting the suite's helper program, Pivex.exe.
#pragma once

#include <optional>
#include <string>

#include "platform/Process.h"

namespace tarnex {

// The suite's program folder, as its installer recorded it; normally without a backslash at its end.
std::optional<std::string> ReadBinDir();

// Starts a program as a user, handles inherited, at normal priority. Without a token it would run as the service, so
// nothing starts. With no `application` the system takes the program from the command line.
Process StartAsUser(HANDLE token, std::string application, std::string commandLine);
// Starts the helper program as a user, in the same way. Whatever the command line calls it, the program that runs is
// the one in the service's own folder: it is never searched for.
Process StartHelperAsUser(HANDLE token, const std::string& commandLine);

// The program folder, or "c:\" when none is recorded.
std::string getFilelocation();

// Starts a program as the service's child; `commandLine` is all that it gets, without a program name in front.
// With `wait` the result tells whether it also ended: the wait lasts at most 30 s, and no longer than the service runs.
bool LaunchProcess(const std::string& path, const std::string& commandLine, bool wait);
// `file` begins with a backslash.
bool LaunchFromBinDir(const std::string& file, const std::string& commandLine, bool wait);

// Pauses for 2 s, then has the helper program start the IHV service and waits for it. Returns when the service stops.
void StartIHVService(bool withFlag);

}  // namespace tarnex
