#include "service/HiddenWindow.h"

#include "common/Trace.h"
#include "service/SettingsChange.h"
#include "service/Tarnex.h"

namespace tarnex {
namespace {

// Lets the statistics log finish its pass and keeps it from beginning another, so that the next start can resume it.
void EndAdvancedLogging() {
    Event::Create(ResetMode::Auto, kAdvLoggingTokenEvent).Wait(20000);
    Event::Create(ResetMode::Auto, kAdvLoggingStartEvent).Reset();
    Event::Create(ResetMode::Auto, kAdvLoggingStopEvent).Reset();
    Event::Create(ResetMode::Auto, kAdvLoggingKillEvent).Set();
}

void OnSettingChanged(CServiceModule& module, QUELT_SETTING setting) {
    TRACE(kTraceNormal, "CServiceModule::MyWndProc()- WM_APP_SETTINGS_CHANGE_MSG");
    HandleAppSettingsChange(setting);
    if (setting == eHRBITLogEnabled) {
        module.PushLoggingSettings();
        TRACE(kTraceNormal, "Tarnex: Settings changed");
    }
    if (setting == eDriverHRBITLogEnabled) ApplyAdapterSetting();
}

}  // namespace

bool CreateHiddenWindow(HINSTANCE instance, HWND* window) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = _WndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "TarnexClass";
    RegisterClassA(&windowClass);
    *window = CreateWindowA(windowClass.lpszClassName, "TarnexWindow", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    return true;
}

LRESULT CALLBACK _WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return _Module.MyWndProc(window, message, wParam, lParam);
}

LRESULT CServiceModule::MyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) {
        TRACE(kTraceNormal, "CServiceModule::MyWndProc()- WM_QUERYENDSESSION");
        if (!(lParam & ENDSESSION_LOGOFF)) EndAdvancedLogging();
    } else if (message == WM_TIMER) {
        TRACE(kTraceNormal, "CServiceModule::MyWndProc()- WM_TIMER");
    } else if (message == g_uSettingsChangedMsg && message != WM_NULL) {
        OnSettingChanged(*this, static_cast<QUELT_SETTING>(wParam));
    } else if (message != WM_CREATE) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return 1;
}

}  // namespace tarnex
