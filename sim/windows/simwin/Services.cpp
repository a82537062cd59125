// The service control manager is the real one. It only gains session changes, refuses a stop as Windows does, and can
// be told to refuse.
#include "sim/state/Sessions.h"
#include "sim/windows/simwin/Takeover.h"

#include <wtsapi32.h>

using namespace sim;

TAKE_OVER(SERVICE_STATUS_HANDLE, RegisterServiceCtrlHandlerExA, LPCSTR name, LPHANDLER_FUNCTION_EX handler,
          LPVOID context) {
    static const Subscription s_changes(kSessionChannel, [=](const std::string& event) {
        WTSSESSION_NOTIFICATION notification{sizeof notification, Sessions().Number("Console").value_or(0)};
        handler(SERVICE_CONTROL_SESSIONCHANGE, std::stoul(event), &notification, context);
    });
    return RegisterServiceCtrlHandlerExA(name, handler, context);
}

TAKE_OVER(SC_HANDLE, CreateServiceA, SC_HANDLE manager, LPCSTR name, LPCSTR displayName, DWORD access, DWORD type,
          DWORD start, DWORD errorControl, LPCSTR image, LPCSTR group, LPDWORD tag, LPCSTR dependencies, LPCSTR account,
          LPCSTR password) {
    if (FaultAsLastError("CreateService")) return nullptr;
    return CreateServiceA(manager, name, displayName, access, type, start, errorControl, image, group, tag,
                          dependencies, account, password);
}

TAKE_OVER(BOOL, DeleteService, SC_HANDLE service) {
    return !FaultAsLastError("DeleteService") && DeleteService(service);
}

// Windows lets no stop reach a service that is still starting; Wine passes it on.
TAKE_OVER(BOOL, ControlService, SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    SERVICE_STATUS now{};
    if (control == SERVICE_CONTROL_STOP && QueryServiceStatus(service, &now) &&
        now.dwCurrentState == SERVICE_START_PENDING) {
        if (status) *status = now;
        SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        return FALSE;
    }
    return ControlService(service, control, status);
}
