#include "common/LogonUser.h"

#include "sim/state/Sessions.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

bool Impersonating() {
    Handle token;
    return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Put());
}

TEST(LoggedOnUser, ImpersonationBelongsToTheThreadAndDoesNotNest) {
    CLogonUser first, second;
    EXPECT_FALSE(first.RevertToSelf());
    ASSERT_TRUE(first.ImpersonateLogonUser() && second.ImpersonateLogonUser());
    EXPECT_TRUE(Impersonating());
    Thread::Start([] {
        EXPECT_FALSE(CLogonUser().CheckImpersonation());
        return 0;
    }).Join();

    EXPECT_TRUE(second.RevertToSelf());
    EXPECT_FALSE(Impersonating());
    EXPECT_FALSE(first.RevertToSelf());

    EXPECT_TRUE(UserImpersonation());
    EXPECT_FALSE(Impersonating());
}

TEST(LoggedOnUser, AChangeOfTheConsoleSessionEndsTheImpersonation) {
    CLogonUser user;
    ASSERT_TRUE(user.ImpersonateLogonUser());
    EXPECT_TRUE(user.CheckImpersonation());
    sim::Sessions().Set("Console", 2);
    sim::Sessions().Unset("User");
    EXPECT_FALSE(user.ImpersonateLogonUser());
    EXPECT_FALSE(Impersonating());
}

TEST(LoggedOnUser, WithNobodyAtTheConsoleTheShellsSessionGivesTheToken) {
    const char winlogon[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    sim::Sessions().Set("User", 3);
    CLogonUser user;
    for (const auto& [shell, found] : {std::pair{"explorer.exe /e", false}, {"", false}, {"EXPLORER.exe", true}}) {
        SetMachineValue(winlogon, "Shell", shell);
        EXPECT_EQ(user.GetUserToken() != nullptr, found) << shell;
    }
    sim::Sessions().Unset("Console");
    EXPECT_EQ(user.GetUserToken(), nullptr);
}

}  // namespace
}  // namespace tarnex::test
