#pragma once

#include <atomic>
#include <string>

#include "common/SettingsBroadcast.h"
#include "platform/ComModule.h"
#include "platform/Sync.h"
#include "statslog/LoggingFile.h"
#include "suite/Logmux.h"

namespace tarnex {

// Under HKEY_CLASSES_ROOT. Its value "LocalService" makes the program a service.
constexpr char kAppIdKey[] = "AppID\\{E7DCA9D7-1577-45DA-BF99-8BD6184ACF99}";

// The process as a service and as a COM local server.
class CServiceModule : public CComModule {
public:
    void Init(std::span<const ObjectMapEntry> objectMap, HINSTANCE instance, UINT serviceNameId, const GUID& libraryId);

    // Registration.cpp
    HRESULT RegisterServer(bool withTypeLibrary, bool asService);
    HRESULT UnregisterServer();
    bool IsInstalled() const;
    // After a failure of these two, GetLastError tells why.
    bool Install() const;
    bool Uninstall() const;

    // Runs under the service control manager if the program is a service and was started by it, else as a local server.
    void Start();
    void SetIsService(bool isService) { m_bService = isService; }
    DWORD ExitCode();

    void ServiceMain();
    DWORD Handler(DWORD control, DWORD eventType);
    void SetServiceStatus(DWORD state);
    // STOP_PENDING with a check point that rises at each call, and the longest that the next step may take.
    void ReportStopProgress(DWORD waitHintMs);
    LONG Unlock() override;

    // Run.cpp: start-up, message loop and shutdown.
    void Run();
    // HiddenWindow.cpp
    LRESULT MyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CEvDataQueue& EventQueue() { return m_eventQueue; }
    // Hands the current logging settings to the event queue.
    void PushLoggingSettings();

private:
    class Lifetime;

    void BecomeRunThread();
    void LeaveRunThread();
    void RequestStop();

    std::string m_serviceName;
    std::string m_description;
    std::string m_displayName;

    // The run thread and the control handler both report, and a stop is posted to the run thread only while it runs.
    CriticalSection m_statusLock;
    SERVICE_STATUS_HANDLE m_statusHandle = nullptr;
    SERVICE_STATUS m_status{};

    std::atomic<DWORD> m_runThreadId = 0;
    std::atomic<bool> m_bService = false;
    CEvDataQueue m_eventQueue;
    CLoggingFile m_loggingFile;
    HWND m_window = nullptr;
};

extern CServiceModule _Module;
extern const SettingsMessage g_uSettingsChangedMsg;

// Tells the adapter-switching thread that its setting has changed.
extern Event g_hAdapterSwitchEvent;

void WINAPI _ServiceMain(DWORD argc, char** argv);
DWORD WINAPI _Handler(DWORD control, DWORD eventType, void* eventData, void* context);

}  // namespace tarnex
