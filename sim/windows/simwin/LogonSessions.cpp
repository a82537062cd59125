// The local security authority's logon sessions, of which Wine knows none.
#include <windows.h>

#include <ntsecapi.h>
#include <sddl.h>

#include "platform/Security.h"
#include "platform/Text.h"
#include "sim/state/Sessions.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

namespace {

constexpr NTSTATUS kNoSuchSession = static_cast<NTSTATUS>(0xC000005F);

// One block, as the caller frees it with one call.
struct SessionBlock {
    SECURITY_LOGON_SESSION_DATA data;
    wchar_t user[257];
    uint8_t sid[SECURITY_MAX_SID_SIZE];
};

}  // namespace

TAKE_OVER(NTSTATUS, LsaEnumerateLogonSessions, PULONG count, PLUID* ids) {
    if (const auto status = Fault("LsaEnumerateLogonSessions")) return static_cast<NTSTATUS>(*status);
    const auto sessions = LogonSessions().Children();
    *ids = static_cast<LUID*>(LocalAlloc(LPTR, (sessions.size() + 1) * sizeof(LUID)));
    if (!*ids) return STATUS_NO_MEMORY;
    *count = 0;
    for (const Node& session : sessions) (*ids)[(*count)++] = {std::stoul(session.Name()), 0};
    return 0;
}

TAKE_OVER(NTSTATUS, LsaGetLogonSessionData, PLUID id, PSECURITY_LOGON_SESSION_DATA* data) {
    if (const auto status = Fault("LsaGetLogonSessionData")) return static_cast<NTSTATUS>(*status);
    const Node session = LogonSessions().Child(std::to_string(id->LowPart));
    if (!session.Exists()) return kNoSuchSession;
    auto* block = static_cast<SessionBlock*>(LocalAlloc(LPTR, sizeof(SessionBlock)));
    if (!block) return STATUS_NO_MEMORY;

    *data = &block->data;
    block->data.Size = sizeof block->data;
    block->data.LogonId = *id;
    block->data.LogonType = session.Number("Type").value_or(Interactive);
    block->data.LogonTime.QuadPart = int64_t{0x01DA75F0} << 32 | session.Number("Time").value_or(0);

    // A counted string: nothing promises a terminator.
    const std::wstring user = ToWide(session.Text("User").value_or(CurrentUserName().value_or("")));
    std::ranges::fill(block->user, L'?');
    const auto size = static_cast<USHORT>(user.copy(block->user, std::size(block->user)) * sizeof(wchar_t));
    block->data.UserName = {size, size, size != 0 ? block->user : nullptr};

    LocalMemory<void> sid;
    const auto sidText = session.Text("Sid");
    if (sidText && ConvertStringSidToSidA(sidText->c_str(), sid.Put()) &&
        CopySid(sizeof block->sid, block->sid, sid.Get())) {
        block->data.Sid = block->sid;
    }
    return 0;
}

TAKE_OVER(NTSTATUS, LsaFreeReturnBuffer, PVOID buffer) {
    LocalFree(buffer);
    return 0;
}
