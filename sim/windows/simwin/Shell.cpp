// The list of processes has a desktop shell exactly while a user is logged on. Wine's own comes and goes with its
// desktops, and is hidden.
#include "sim/windows/simwin/Takeover.h"

#include <tlhelp32.h>

#include "platform/Text.h"
#include "sim/state/Sessions.h"

using namespace sim;

namespace {

constexpr char kShell[] = "Explorer.EXE";

thread_local bool t_shellToCome = false;

BOOL Advance(HANDLE snapshot, PROCESSENTRY32* entry, BOOL more) {
    while (more && EqualsNoCase(FieldText(entry->szExeFile), kShell)) more = Process32Next(snapshot, entry);
    if (more || !std::exchange(t_shellToCome, false)) return more;

    // There is only one account, so the caller's token is the user's.
    entry->th32ProcessID = GetCurrentProcessId();
    SetFieldCut(entry->szExeFile, kShell);
    return TRUE;
}

}  // namespace

TAKE_OVER(BOOL, Process32First, HANDLE snapshot, LPPROCESSENTRY32 entry) {
    t_shellToCome = Sessions().Number("User").has_value();
    return Process32First(snapshot, entry) && Advance(snapshot, entry, TRUE);
}

TAKE_OVER(BOOL, Process32Next, HANDLE snapshot, LPPROCESSENTRY32 entry) {
    return Advance(snapshot, entry, Process32Next(snapshot, entry));
}
