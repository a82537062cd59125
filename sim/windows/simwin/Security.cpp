// Windows' own reading of a file's security, which can be held, so that a test can change what lies at a name while
// the service reads it.
#include "sim/windows/simwin/Takeover.h"

#include <aclapi.h>

using namespace sim;

TAKE_OVER(DWORD, GetNamedSecurityInfoA, LPCSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner,
          PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    if (const auto status = Fault("SecurityInfo")) return *status;
    return GetNamedSecurityInfoA(name, type, what, owner, group, dacl, sacl, descriptor);
}

TAKE_OVER(DWORD, GetSecurityInfo, HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID* owner,
          PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
    if (const auto status = Fault("SecurityInfo")) return *status;
    return GetSecurityInfo(object, type, what, owner, group, dacl, sacl, descriptor);
}
