// The least that a service can be: the floor for the start, the stop and the memory of a real one.
#include <windows.h>

namespace {

char g_name[] = "Empty";
SERVICE_STATUS_HANDLE g_statusHandle;

void Report(DWORD state) {
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, SERVICE_ACCEPT_STOP, 0, 0, 0, 0};
    SetServiceStatus(g_statusHandle, &status);
}

void WINAPI Handler(DWORD control) {
    if (control == SERVICE_CONTROL_STOP) Report(SERVICE_STOPPED);
}

void WINAPI ServiceMain(DWORD, char**) {
    g_statusHandle = RegisterServiceCtrlHandlerA(g_name, Handler);
    Report(SERVICE_RUNNING);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, char*, int) {
    const SERVICE_TABLE_ENTRYA services[] = {{g_name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(services) ? 0 : 1;
}
