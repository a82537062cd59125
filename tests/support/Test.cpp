#include "tests/support/Test.h"

#include <aclapi.h>
#include <sddl.h>
#include <algorithm>

#include "platform/File.h"
#include "platform/Library.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Security.h"
#include "platform/Text.h"

namespace tarnex::test {
namespace {

testing::AssertionResult AwaitLog(std::string (*log)(), const std::string& text, size_t times) {
    if (Eventually([&] { return Occurrences(log(), text) >= times; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << '"' << text << "\" came " << Occurrences(log(), text) << " of " << times
                                       << " times";
}

CRegApi CreateMachineKey(const std::string& path) {
    CRegApi key;
    key.CreateKey(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS);
    return key;
}

// The accounts, as SID texts in order, that the DACL lets in: "*" for a missing DACL, nothing when the descriptor
// cannot be read.
// The accounts that a DACL lets in, from what `read` gives: a missing DACL lets in everyone, and a descriptor that
// cannot be read lets in no one.
std::vector<std::string> AllowedAccounts(const std::function<DWORD(ACL**, PSECURITY_DESCRIPTOR*)>& read) {
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (read(&dacl, &descriptor) != ERROR_SUCCESS) return {};
    const LocalMemory<void> held(descriptor);
    if (!dacl) return {"*"};
    std::vector<std::string> accounts;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        char* text = nullptr;
        if (!ConvertSidToStringSidA(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &text)) continue;
        const LocalMemory<char> heldText(text);
        accounts.emplace_back(text);
    }
    return accounts;
}

testing::AssertionResult OnlySystemAndAdministratorsIn(const std::vector<std::string>& allowed,
                                                       const std::string& what) {
    const std::vector<std::string> trusted = ProtectedAccounts();
    const bool only = !allowed.empty() && std::ranges::all_of(allowed, [&](const std::string& account) {
        return std::ranges::count(trusted, account) > 0;
    });
    return (only ? testing::AssertionSuccess() : testing::AssertionFailure())
           << what << " lets in " << testing::PrintToString(allowed);
}

}  // namespace

bool Eventually(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

testing::AssertionResult Contains(const std::string& text, const std::string& part) {
    return ContainsInOrder(text, {part});
}

testing::AssertionResult ContainsInOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t from = 0;
    for (const auto& part : parts) {
        const size_t found = text.find(part, from);
        if (found == text.npos)
            return testing::AssertionFailure() << "no \"" << part << "\" in:\n" << text.substr(from, 4000);
        from = found + part.size();
    }
    return testing::AssertionSuccess();
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::string TraceLog() { return ReadFileText(sim::kTraceFile); }

std::string JournalLog() { return ReadFileText(sim::kJournalFile); }

testing::AssertionResult AwaitTrace(const std::string& text, size_t times) { return AwaitLog(TraceLog, text, times); }

testing::AssertionResult AwaitJournal(const std::string& text, size_t times) {
    return AwaitLog(JournalLog, text, times);
}

std::string ReadFileText(const std::string& path) {
    const File file = File::OpenRead(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return std::string(BytesText(file.ReadToEnd(SIZE_MAX).value_or(Bytes())));
}

void WriteFileText(const std::string& path, std::string_view content) {
    EXPECT_TRUE(File::Create(path).Write(content)) << path;
}

std::string ScratchFolder() {
    const std::string folder = UniqueName("C:\\sim\\").value() + "\\";
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    return folder;
}

void GiveToAnotherUser(const std::string& path) {
    static CachedEntryPoint<char*(const wchar_t*)> s_hostPath("kernel32.dll", "wine_get_unix_file_name");
    Process::Start(
        {.commandLine = Format("\\\\?\\unix\\bin\\chown 65534 \"%s\"", s_hostPath.Get()(ToWide(path).c_str()))});
    ASSERT_TRUE(Eventually([&] {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        char* text = nullptr;
        if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                  nullptr, &descriptor) != ERROR_SUCCESS) {
            return false;
        }
        const LocalMemory<void> held(descriptor);
        if (!ConvertSidToStringSidA(owner, &text)) return false;
        const LocalMemory<char> heldText(text);
        return !std::ranges::count(ProtectedAccounts(), std::string(text));
    }));
}

std::vector<std::string> ProtectedAccounts() {
    std::vector<std::string> accounts = {"S-1-5-18", "S-1-5-32-544"};
    const Handle token = OpenCallerToken(TOKEN_QUERY);
    char buffer[512];
    DWORD size = sizeof buffer;
    char* text = nullptr;
    if (GetTokenInformation(token.Get(), TokenUser, buffer, size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        const LocalMemory<char> heldText(text);
        accounts.emplace_back(text);
    }
    return accounts;
}

testing::AssertionResult LetsInOnlySystemAndAdministrators(const std::string& path) {
    return OnlySystemAndAdministratorsIn(AllowedAccounts([&](ACL** dacl, PSECURITY_DESCRIPTOR* descriptor) {
                                             return GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                                                          DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                                          dacl, nullptr, descriptor);
                                         }),
                                         path);
}

testing::AssertionResult LetsInOnlySystemAndAdministrators(HANDLE object) {
    return OnlySystemAndAdministratorsIn(AllowedAccounts([&](ACL** dacl, PSECURITY_DESCRIPTOR* descriptor) {
                                             return GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                                                    nullptr, nullptr, dacl, nullptr, descriptor);
                                         }),
                                         "the object");
}

namespace {

std::string HostPath(const std::string& path) {
    static CachedEntryPoint<char*(const wchar_t*)> s_hostPath("kernel32.dll", "wine_get_unix_file_name");
    return s_hostPath.Get()(ToWide(path).c_str());
}

// The host's programs give no exit that Wine can wait for.
void StartOnHost(const std::string& commandLine) { Process::Start({.commandLine = "\\\\?\\unix" + commandLine}); }

void StartLinking(const char* options, const std::string& link, const std::string& target) {
    StartOnHost(Format("\\bin\\ln %s \"%s\" \"%s\"", options, HostPath(target), HostPath(link)));
}

}  // namespace

bool LinkOnHost(const std::string& link, const std::string& target) {
    StartLinking("-s", link, target);
    return Eventually([&] { return PathExists(link); });
}

std::optional<std::string> ShareOnHost(const std::string& folder) {
    const std::string name = FileNameOf(folder.substr(0, folder.size() - 1));
    // Wine finds a server's shares in the prefix, beside its drives.
    const std::string drive = HostPath("C:\\");
    const std::string server = drive.substr(0, drive.rfind("/c:")) + "/unc/localhost";
    StartOnHost(Format("\\bin\\sh -c \"mkdir -p '%s' && ln -s '%s' '%s/%s'\"", server, HostPath(folder), server, name));
    const std::string share = "\\\\localhost\\" + name + "\\";
    if (!Eventually([&] { return PathExists(share); })) return std::nullopt;
    return share;
}

bool TurnLinkOnHost(const std::string& link, const std::string& target) {
    StartLinking("-sfn", link, target);
    const auto entries = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const FolderEntry& entry : FindFiles(WithBackslash(folder) + "*")) names.push_back(entry.name);
        return names;
    };
    return Eventually([&] { return entries(link) == entries(target); });
}

Bytes Hex(std::string digits) {
    std::erase(digits, ' ');
    return FromHex(digits).value();
}

void SetMachineValue(const std::string& path, const std::string& name, DWORD value) {
    EXPECT_EQ(CreateMachineKey(path).SetValue(name, value), ERROR_SUCCESS);
}

void SetMachineValue(const std::string& path, const std::string& name, const std::string& text) {
    EXPECT_EQ(CreateMachineKey(path).SetValue(name, text), ERROR_SUCCESS);
}

DWORD RunProgram(const std::string& commandLine) {
    const Process process = Process::Start({.commandLine = commandLine});
    if (!process) {
        ADD_FAILURE() << commandLine << " did not start, error " << GetLastError();
        return STILL_ACTIVE;
    }
    EXPECT_TRUE(process.Wait(kPatienceMs)) << commandLine;
    return process.ExitCode().value_or(STILL_ACTIVE);
}

}  // namespace tarnex::test
