#include <aclapi.h>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/RegistryScript.h"
#include "platform/Text.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

bool Inheritable(const Handle& handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle.Get(), &flags) && (flags & HANDLE_FLAG_INHERIT);
}

std::optional<std::string> ClassesValue(const std::string& path, const std::string& name = "") {
    return ReadMachineText("Software\\Classes\\" + path, name);
}

TEST(Platform, FieldsAreReadAndWrittenWithinTheirEnd) {
    struct {
        char field[4];
        char neighbour[4];
    } record = {{'a', 'b', 'c', 'd'}, "xyz"};
    EXPECT_EQ(FieldText(record.field), "abcd");
    EXPECT_FALSE(TerminatedText(record.field));

    EXPECT_FALSE(SetField(record.field, "1234"));
    EXPECT_EQ(FieldText(record.field), "abcd");
    SetFieldCut(record.field, "123456");
    EXPECT_EQ(BytesText(BytesOf(record)), std::string_view("123\0xyz\0", 8));
    EXPECT_TRUE(SetField(record.field, "1"));
    EXPECT_EQ(BytesText(BytesOf(record)), std::string_view("1\0\0\0xyz\0", 8));
}

TEST(Platform, TextsStayWithinBytesOfAnySizeAndAlignment) {
    Bytes bytes(9, 'x');
    const ByteSpan odd = ByteSpan(bytes).subspan(1, 7);
    EXPECT_EQ(FieldView(odd), "xxxxxxx");
    EXPECT_EQ(WideFieldText(odd), L"\u7878\u7878\u7878");

    EXPECT_EQ(SetFieldCut(odd.first(0), "a"), 0u);
    EXPECT_EQ(SetFieldCut(nullptr, 4, "a"), 0u);
    EXPECT_EQ(SetFieldCut(odd, L"a\u4E00c"), 2u);
    EXPECT_EQ(bytes, (Bytes{'x', 'a', 0, 0, 0x4E, 0, 0, 0, 'x'}));
    EXPECT_EQ(WideFieldText(odd), L"a\u4E00");
}

TEST(Platform, FormatSpeaksMicrosoftsDialect) {
    EXPECT_EQ(Format("%ws|%S|%-4.2s|%I64x|100%%", L"wide", std::wstring(L"too"), std::string("abc"), 1ull << 40),
              "wide|too|ab  |10000000000|100%");
}

TEST(Platform, RegistryTextsAreBounded) {
    CRegApi key;
    ASSERT_EQ(key.CreateKey(HKEY_LOCAL_MACHINE, "Software\\Quelt\\Bounds", KEY_ALL_ACCESS), ERROR_SUCCESS);
    key.SetValue("Unterminated", REG_SZ, TextBytes(std::string_view("abcdef").substr(0, 3)));
    key.SetValue("Long", std::string(1000, 'x'));
    key.SetValue("Number", 7);

    std::string text = "untouched";
    DWORD number = 1;
    EXPECT_EQ(key.QueryValue("Long", text, 1000), ERROR_MORE_DATA);
    EXPECT_EQ(key.QueryValue("Number", text, 100), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryValue("Long", number), ERROR_INVALID_DATA);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(key.QueryValue("Unterminated", text, 4), ERROR_SUCCESS);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(key.QueryValue("Long", text, 1001), ERROR_SUCCESS);
    EXPECT_EQ(text.size(), 1000u);
}

TEST(Platform, APathThatDoesNotFitIsRefused) {
    const std::string folder = ScratchFolder();
    const std::string longest = folder + std::string(MAX_PATH - 1 - folder.size(), 'a');
    EXPECT_FALSE(File::Create(longest + "b"));
    EXPECT_FALSE(PathExists(longest));
    EXPECT_TRUE(File::Create(longest));
}

TEST(Platform, ARenameOfAnOpenFileReplacesNothing) {
    const std::string folder = ScratchFolder();
    WriteFileText(folder + "log", "opened");
    WriteFileText(folder + "taken", "taken");
    const File file =
        File::OpenPlain(folder + "log", DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file.Rename(folder + "taken"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(file.Rename(folder + "dated"));
    EXPECT_EQ(ReadFileText(folder + "dated"), "opened");
    ASSERT_TRUE(file.Rename("\\\\?\\" + folder + "long"));
    EXPECT_EQ(ReadFileText(folder + "long"), "opened");
    const PinnedFolder pinned = PinnedFolder::Open(folder);
    ASSERT_TRUE(pinned);
    for (const char* refused : {"taken", "..\\taken", "long:stream", ""}) EXPECT_FALSE(file.Rename(pinned, refused));
    ASSERT_TRUE(file.Rename(pinned, "relative"));
    EXPECT_EQ(ReadFileText(folder + "relative"), "opened");
    EXPECT_EQ(ReadFileText(folder + "taken"), "taken");
    EXPECT_FALSE(PathExists(folder + "log"));
    EXPECT_FALSE(PathExists(folder + "dated"));
    EXPECT_FALSE(PathExists(folder + "long"));
}

TEST(Platform, OnlyOpenEventsAreInheritedAndOpenToEveryone) {
    EXPECT_FALSE(Inheritable(File::Create(ScratchFolder() + "file")));
    EXPECT_FALSE(Inheritable(Event::Create(ResetMode::Auto)));

    const Event open = Event::CreateOpen(ResetMode::Auto, "Global\\OPEN_EVENT");
    EXPECT_TRUE(Inheritable(open));
    PACL dacl = nullptr;
    LocalMemory<void> descriptor;
    ASSERT_EQ(GetSecurityInfo(open.Get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              descriptor.Put()),
              0u);
    EXPECT_EQ(dacl, nullptr);
}

TEST(Platform, RedirectionTrustIsAskedForAndARefusalToldApart) {
    EXPECT_EQ(EnforceRedirectionTrust(), ERROR_SUCCESS);
    EXPECT_TRUE(Contains(JournalLog(), "SetProcessMitigationPolicy 16 0x1\n"));
    sim::Fail("SetProcessMitigationPolicy", ERROR_INVALID_PARAMETER, 1);
    EXPECT_EQ(EnforceRedirectionTrust(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Platform, ADeadlineSurvivesTheWrapOfTheTickCount) {
    FakeClock clock({2024, 1, 0, 1, 0, 0, 0, 0}, 0xFFFFFF00);
    const Deadline deadline(1000);
    EXPECT_FALSE(deadline.Passed());
    clock.Advance(999);
    EXPECT_EQ(deadline.Remaining(), 1u);
    clock.Advance(2);
    EXPECT_TRUE(deadline.Passed());
}

TEST(Platform, ARegistryScriptRemovesOnlyWhatIsItsOwn) {
    const char script[] =
        "HKCR { NoRemove Kept { ForceRemove Forced = s '\"%MODULE%\"' { val V = s 'a b' } Shared { Mine } Plain } }";
    SetMachineValue("Software\\Classes\\Kept\\Forced\\Stale", "", "old");
    SetMachineValue("Software\\Classes\\Kept\\Shared\\Theirs", "", "theirs");

    ASSERT_EQ(ApplyRegistryScript(script, "C:\\it's { 100%MODULE%.exe", true), S_OK);
    EXPECT_EQ(ClassesValue("Kept\\Forced"), "\"C:\\it's { 100%MODULE%.exe\"");
    EXPECT_EQ(ClassesValue("Kept\\Forced", "V"), "a b");
    EXPECT_FALSE(ClassesValue("Kept\\Forced\\Stale"));

    ASSERT_EQ(ApplyRegistryScript(script, "", false), S_OK);
    CRegApi kept;
    ASSERT_EQ(kept.OpenKey(HKEY_CLASSES_ROOT, "Kept", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(kept.SubKeys(), std::vector<std::string>{"Shared"});
    EXPECT_EQ(ClassesValue("Kept\\Shared\\Theirs"), "theirs");

    for (const char* broken : {"", "HKCR { A", "HKCR { A = d 1 }", "HKCR { A = s 'open }"}) {
        EXPECT_EQ(ApplyRegistryScript(broken, "", true), E_INVALIDARG) << broken;
    }
}

}  // namespace
}  // namespace tarnex::test
