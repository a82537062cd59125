// What every test may need: waiting, files, and what the program and the machine have logged.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "sim/state/Machine.h"

namespace tarnex::test {

// Long enough for a loaded machine; a test that passes never waits this long.
constexpr DWORD kPatienceMs = 45000;

// Polls, in real time, until the condition holds or patience runs out.
[[nodiscard]] bool Eventually(const std::function<bool()>& condition, DWORD timeoutMs = kPatienceMs);

testing::AssertionResult Contains(const std::string& text, const std::string& part);
// Each part comes after the one before.
testing::AssertionResult ContainsInOrder(const std::string& text, const std::vector<std::string>& parts);
size_t Occurrences(const std::string& text, const std::string& part);

// Every trace line since the test began, of this program and of those that it started.
std::string TraceLog();
// The simulated machine's journal since the test began.
std::string JournalLog();
// These wait until the log holds the text at least `times` times.
testing::AssertionResult AwaitTrace(const std::string& text, size_t times = 1);
testing::AssertionResult AwaitJournal(const std::string& text, size_t times = 1);

// Empty when the file cannot be read.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, std::string_view content);
// A new, empty folder, with a backslash at its end.
std::string ScratchFolder();
// A symbolic link of the host, once it is there. Wine shows one to a folder as a reparse point, one to a file as the
// file itself; DeleteFileA deletes what it leads to.
[[nodiscard]] bool LinkOnHost(const std::string& link, const std::string& target);
// The folder, shared under its name by the server localhost: a path with a backslash at its end, once it is there.
std::optional<std::string> ShareOnHost(const std::string& folder);
// Has such a link to a folder lead to another one, which holds other entries, once it does.
[[nodiscard]] bool TurnLinkOnHost(const std::string& link, const std::string& target);

// The SID texts of SYSTEM, of the Administrators, and, in Wine's only account, of the caller.
std::vector<std::string> ProtectedAccounts();
// Whether the DACL of a file or folder, as another process reads it back, lets in some of those accounts and no other.
// A missing DACL lets in everyone, and a descriptor that cannot be read lets in no one.
testing::AssertionResult LetsInOnlySystemAndAdministrators(const std::string& path);
// The same for a kernel object, open with READ_CONTROL.
testing::AssertionResult LetsInOnlySystemAndAdministrators(HANDLE object);
// Hands a file to an account that is none of SYSTEM, the Administrators and the caller: Wine takes the owner of a file
// from the host.
void GiveToAnotherUser(const std::string& path);

// Bytes from hexadecimal digits; blanks are passed over.
Bytes Hex(std::string digits);
// The bytes of a text, without a terminator.
inline Bytes AsBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Under HKEY_LOCAL_MACHINE; the key is created when it is missing.
void SetMachineValue(const std::string& path, const std::string& name, DWORD value);
void SetMachineValue(const std::string& path, const std::string& name, const std::string& text);

// Runs a program to its end and gives its exit code.
DWORD RunProgram(const std::string& commandLine);

}  // namespace tarnex::test
