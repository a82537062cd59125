// Windows' own registry. Wine keeps no security of a key, so a key that is made with a descriptor of its own journals
// what was asked for. A value's write or deletion can be held or refused by the value's name ("RegSetValueEx NAME",
// "RegDeleteValue NAME"), so that a test can end the service between two steps of what it keeps there.
#include "sim/windows/simwin/Takeover.h"

#include <sddl.h>

#include <string>

using namespace sim;

TAKE_OVER(LONG, RegCreateKeyExA, HKEY parent, LPCSTR path, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
          LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition) {
    DWORD created = 0;
    const LONG status = RegCreateKeyExA(parent, path, reserved, keyClass, options, access, security, key, &created);
    if (disposition) *disposition = created;
    char* text = nullptr;
    if (status == ERROR_SUCCESS && created == REG_CREATED_NEW_KEY && security && security->lpSecurityDescriptor &&
        ConvertSecurityDescriptorToStringSecurityDescriptorA(security->lpSecurityDescriptor, SDDL_REVISION_1,
                                                             DACL_SECURITY_INFORMATION, &text, nullptr)) {
        Journal("RegCreateKeyEx %s %s", path, text);
        LocalFree(text);
    }
    return status;
}

TAKE_OVER(LONG, RegSetValueExA, HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (const auto fault = Fault(("RegSetValueEx " + std::string(name ? name : "")).c_str())) return *fault;
    return RegSetValueExA(key, name, reserved, type, data, size);
}

TAKE_OVER(LONG, RegDeleteValueA, HKEY key, LPCSTR name) {
    if (const auto fault = Fault(("RegDeleteValue " + std::string(name ? name : "")).c_str())) return *fault;
    return RegDeleteValueA(key, name);
}
