// Windows' own registry. Wine keeps no security of a key, so a key that is made with a descriptor of its own journals
// what was asked for.
#include "sim/windows/simwin/Takeover.h"

#include <sddl.h>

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
