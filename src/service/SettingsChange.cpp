#include "service/SettingsChange.h"

#include "common/LogonUser.h"
#include "common/Trace.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "service/Tarnex.h"
#include "suite/AdapterList.h"
#include "suite/Settings.h"

namespace tarnex {
namespace {

uint32_t Switch(QUELT_SETTING id) { return static_cast<uint32_t>(ReadBoolSetting(id).value_or(0)); }

uint32_t Number(QUELT_SETTING id) { return ReadDwordSetting(id).value_or(0); }

template <size_t N>
void ReadText(QUELT_SETTING id, char (&field)[N]) {
    SetFieldCut(field, ReadTextSetting(id, N).value_or(""));
}

void PublishSupportInfo() {
    TRACE(kTraceNormal, "eSupportPhoneNumber- %d", eSupportPhoneNumber);
    const std::string url = ReadTextSetting(eSupportURL, 256).value_or("");
    const std::string phone = ReadTextSetting(eSupportPhoneNumber, 256).value_or("");

    CRegApi key;
    if (key.CreateKey(HKEY_LOCAL_MACHINE, "Software\\Quelt\\Dadavavu\\Settings\\SupportInfo", KEY_ALL_ACCESS) !=
        ERROR_SUCCESS)
        return;
    key.SetValue("HelpLink", url);
    TRACE(kTraceNormal, "value of SUPPORT URL is set");
    key.SetValue("Contact", phone);
    TRACE(kTraceNormal, "value of PHONE NUMBER is set");
}

// With nobody logged on, these are the service account's own.
void ReadUserHalf(_QUELT_HRB_LOGGING_SETTINGS& settings) {
    const UserImpersonation user;
    settings.UserLogEnabled = Switch(eUserLogEnabled);
    if (!settings.UserLogEnabled) return;
    ReadText(eUserLogFilePath, settings.UserLogFilePath);
    ReadText(eUserLogFileName, settings.UserLogFileName);
    settings.UserLogFileSize = Number(eUserLogFileSize);
    settings.UserOptions = Number(eUserLogOptions);
    if (settings.UserOptions & 1) settings.UserOption0 = Number(eUserLogOption0);
    if (settings.UserOptions & 2) settings.UserOption1 = Number(eUserLogOption1);
}

void ReadMachineHalf(_QUELT_HRB_LOGGING_SETTINGS& settings) {
    ReadText(eHRBLogFilePath, settings.HRBLogFilePath);
    ReadText(eHRBLogFileName, settings.HRBLogFileName);
    settings.HRBLogFileSize = Number(eHRBLogFileSize);
    settings.HRBCopyOptions = Number(eHRBCopyOptions);
    if (settings.HRBCopyOptions) ReadText(eHRBCopyFilePath, settings.HRBCopyFilePath);
    if (settings.HRBCopyOptions & 2) settings.HRBCopyFrequency = Number(eHRBCopyFrequency);
    settings.HRBDeleteOptions = Number(eHRBDeleteOptions);
    if (settings.HRBDeleteOptions & 1) settings.HRBDeleteFrequency = Number(eHRBDeleteFrequency);
    if (settings.HRBDeleteOptions & 2) settings.HRBDeleteSize = Number(eHRBDeleteSize);
}

uint32_t DriverLogLevel() {
    if (Switch(eDriverHRBITLogEnabled) == 1) return Number(eDriverHRBLoglevel);
    const UserImpersonation user;
    return Switch(eUserDriverLogEnabled) == 1 ? Number(eUserDriverLogLevel) : 0;
}

}  // namespace

int HandleAppSettingsChange(QUELT_SETTING setting) {
    TRACE(kTraceNormal, "HandleAppSettingsChange ");
    try {
        if (setting == eSupportPhoneNumber || setting == eSupportURL) PublishSupportInfo();
        if (setting == eAdapterSwitching) g_hAdapterSwitchEvent.Set();
    } catch (...) {
        // The next change of the setting tries again.
    }
    return 1;
}

void ReadLoggingSettings(_QUELT_HRB_LOGGING_SETTINGS& settings) {
    settings.HRBITLogEnabled = Switch(eHRBITLogEnabled);
    if (settings.HRBITLogEnabled == 1) {
        ReadMachineHalf(settings);
    } else {
        ReadUserHalf(settings);
    }
}

uint32_t ApplyAdapterSetting() {
    const bool enable = (DriverLogLevel() & 3) != 0;
    const AdapterList list;
    uint32_t status = list.Status();
    for (const auto& adapter : list.Adapters()) status = SetDriverEventLogging(adapter.id, enable);
    return status;
}

}  // namespace tarnex
