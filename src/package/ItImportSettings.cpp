// Applying a package's settings.
#define TRACE_SOURCE "package/ItImport.cpp"

#include <variant>

#include "common/AppMessage.h"
#include "common/OsVersion.h"
#include "common/SettingsBroadcast.h"
#include "common/Trace.h"
#include "package/ImportLog.h"
#include "package/ItImport.h"
#include "package/UpgradeCodeKey.h"
#include "platform/Format.h"
#include "suite/Prefdex.h"

namespace tarnex {
namespace {

constexpr uint32_t kIpanFeature = 602;

// What can be true of a machine, a bit each.
enum Condition : unsigned { kNever = 0, kNt5 = 1, kNt6 = 2, kVoice = 4, kAlways = kNt5 | kNt6 };

// The settings library tells these three apart.
template <class Stored>
struct Number {
    uint32_t (CITSetting::*get)() const;
};
using Int = Number<int>;
using Unsigned = Number<uint32_t>;

struct Text {
    std::string (CITSetting::*get)() const;
    size_t longest;
};

// A number that is written in place of the package's.
struct Forced {
    Condition when = kNever;
    uint32_t value = 0;
};

struct SettingRow {
    uint32_t id;
    std::variant<Int, Unsigned, Text> field;
    Condition written = kAlways;
    Forced forced = {};
};

// In the order of writing.
constexpr SettingRow kSettingRows[] = {
    {430, Int{&CITSetting::GetAppAutoLaunch}},
    {412, Int{&CITSetting::GetCacheCredentials}},
    {414, Int{&CITSetting::GetUserXpEnable}, kAlways, Forced{kNt6, 0}},
    {415, Int{&CITSetting::GetPersistent}},
    {416, Int{&CITSetting::GetPrelogon}},
    {417, Int{&CITSetting::GetAllowUserCreation}},
    {431, Int{&CITSetting::GetVOIP}, kAlways, Forced{kVoice, 1}},
    {432, Int{&CITSetting::GetITAdminTool}},
    {428, Int{&CITSetting::GetRadioAppLaunch}},
    {429, Int{&CITSetting::GetRadioMsgLaunch}},
    {433, Int{&CITSetting::GetAdhocNetworking}},
    {434, Int{&CITSetting::GetOpenAdhocNetworking}},
    {457, Int{&CITSetting::GetQuelt11aRadioDisable}},
    {459, Int{&CITSetting::GetControlRFState}},
    {460, Int{&CITSetting::Get11aRadioOff}},
    {461, Int{&CITSetting::GetRadioOff}},
    {458, Int{&CITSetting::GetRadioDisable}},
    {436, Int{&CITSetting::GetUserExportImport}},
    {466, Int{&CITSetting::GetAAANotify}},
    {467, Unsigned{&CITSetting::GetSharedNotify}},

    {435, Int{&CITSetting::GetQuelt11aRadio}, kNt6, Forced{kNt6, 1}},
    {209, Unsigned{&CITSetting::GetProfileConnectivity}, kNt6, Forced{kNt6, 0}},
    {210, Unsigned{&CITSetting::GetSecurityLevel}, kNt6, Forced{kNt6, 0}},
    {208, Unsigned{&CITSetting::Get1xAuthType}, kNt6, Forced{kNt6, 1}},
    {437, Unsigned{&CITSetting::GetPolicyRefreshOnBoot}, kNt6, Forced{kNt6, 0}},
    {428, Int{&CITSetting::GetRadioAppLaunch}, kNt6, Forced{kNt6, 1}},
    {429, Int{&CITSetting::GetRadioMsgLaunch}, kNt6, Forced{kNt6, 1}},
    {480, Int{&CITSetting::GetIPANCellForward}, kNt6},
    {kIpanFeature, Int{&CITSetting::GetIPANFeature}, kNt6},

    {208, Unsigned{&CITSetting::Get1xAuthType}, kNt5},
    {435, Int{&CITSetting::GetQuelt11aRadio}, kNt5},
    {209, Unsigned{&CITSetting::GetProfileConnectivity}, kNt5},
    {210, Unsigned{&CITSetting::GetSecurityLevel}, kNt5},
    {437, Int{&CITSetting::GetPolicyRefreshOnBoot}, kNt5},
    {455, Int{&CITSetting::GetHideMaintainConnection}, kNt5},
    {456, Unsigned{&CITSetting::GetWSCRegistrar}, kNt5},
    {428, Int{&CITSetting::GetRadioAppLaunch}, kNt5},
    {429, Int{&CITSetting::GetRadioMsgLaunch}, kNt5},

    {441, Int{&CITSetting::GetShowUserAdhocSettings}},
    {438, Int{&CITSetting::GetSsoCiscoMode}},
    {225, Unsigned{&CITSetting::GetCCXv4EapFastDisable}},
    {603, Int{&CITSetting::GetPreferredProfile}},
    {444, Int{&CITSetting::GetCCXv4FeaturesEnabled}, kAlways, Forced{kVoice, 0}},
    {445, Int{&CITSetting::GetGlobalWiFiManager}},
    {446, Int{&CITSetting::GetXpInControl}},
    {eZCSCoexistence, Int{&CITSetting::GetZCSCoexistence}, kAlways, Forced{kNt6, 1}},
    {465, Text{&CITSetting::GetSupportURL, 255}},
    {464, Text{&CITSetting::GetSupportPhoneNumber, 255}},
    {468, Text{&CITSetting::GetFolderPath, 255}},
    {470, Text{&CITSetting::GetFileSize, 255}},
    {471, Int{&CITSetting::GetCopyFile}},
    {472, Text{&CITSetting::GetDestPath, 255}},
    {473, Text{&CITSetting::GetFrequency, 255}},
    {474, Text{&CITSetting::GetKD6Data, 63}},
    {475, Int{&CITSetting::GetSmartCardMaintainConnection}},
    {476, Int{&CITSetting::GetAdapterSwitching}},
    {477, Int{&CITSetting::GetCertExpWarn}},
    {478, Text{&CITSetting::GetCertExpNumDays, 511}},
    {479, Text{&CITSetting::GetCertUpdateURL, 511}},
    {611, Int{&CITSetting::GetHRBITLogEnabled}},
    {612, Text{&CITSetting::GetHRBLogFilePath, 255}},
    {613, Text{&CITSetting::GetHRBLogFileName, 255}},
    {614, Unsigned{&CITSetting::GetHRBLogFileSize}},
    {615, Unsigned{&CITSetting::GetHRBCopyOptions}},
    {616, Text{&CITSetting::GetHRBCopyFilePath, 255}},
    {617, Unsigned{&CITSetting::GetHRBCopyFrequency}},
    {618, Unsigned{&CITSetting::GetHRBDeleteOptions}},
    {619, Unsigned{&CITSetting::GetHRBDeleteFrequency}},
    {620, Unsigned{&CITSetting::GetHRBDeleteSize}},
    {623, Int{&CITSetting::GetDriverHRBITLogEnabled}},
    {624, Unsigned{&CITSetting::GetDriverHRBLoglevel}},
};

// Each gives the library's status.
struct SettingWriter {
    template <class Stored>
    uint32_t Write(const SettingRow& row, const Number<Stored>& field) {
        const uint32_t value = machine & row.forced.when ? row.forced.value : (item.*field.get)();
        return library.SetSetting(QUELT_SETTING{row.id}, static_cast<Stored>(value));
    }

    uint32_t Write(const SettingRow& row, const Text& field) {
        return library.SetSetting(QUELT_SETTING{row.id}, (item.*field.get)().substr(0, field.longest).c_str());
    }

    CQueltSettings& library;
    const CITSetting& item;
    unsigned machine;
};

}  // namespace

// A write that the library refuses does not keep the others from being made, but the item has failed.
bool CItImport::CheckSettingWrite(uint32_t id, uint32_t status) const {
    if (status != 0)
        ReportFailure(kMsgPackageFailed, Format("Failed to set IT setting %u, status 0x%08X.", id, status));
    return status == 0;
}

bool CItImport::ApplyItSetting(const CITSetting& setting) const {
    TRACE(kTraceNormal, "Entering CItImport::ApplyItSetting()");
    CQueltSettings library(eMachineSettings, 0, 0);
    if (!m_adapter) {
        ReportFailure(kMsgAdapterSetting, "Failed to get the adapter during apply IT Settings.");
        return false;
    }

    const unsigned machine = (IsOsVersion(eOsVistaOrLater) ? kNt6 : kNt5) | (IsVoiceAdapter() ? kVoice : kNever);
    SettingWriter writer{library, setting, machine};
    bool written = true;
    for (const SettingRow& row : kSettingRows) {
        if (!(machine & row.written)) continue;
        const uint32_t status = std::visit([&](const auto& field) { return writer.Write(row, field); }, row.field);
        written &= CheckSettingWrite(row.id, status);
        if (row.id == kIpanFeature) {
            setting.GetIPANFeature() ? SetUpgradeCodeKey() : DeleteUpgradeCodeKey();
        } else if (row.id == eZCSCoexistence) {
            // The package's value, also where another one was stored.
            BroadcastSettingChange(m_messageId, eZCSCoexistence, static_cast<int32_t>(setting.GetZCSCoexistence()));
        }
    }

    BroadcastSettingChange(m_messageId, eAllSettings);
    if (machine & kNt5) {
        OutputDebugStringA("calling BroadcastAppMessage\n");
        BroadcastAppMessage(eAllSettings, 0);
    }
    return written;
}

bool CItImport::ApplyLegacySetting(const CKovraItSetting& setting) const {
    if (setting.GetLength() == 0) {
        WriteImportLog("Kovra 9.0 it setting file length is 0");
        return false;
    }

    const bool nt6 = IsOsVersion(eOsVistaOrLater);
    const std::pair<uint32_t, int> values[] = {
        {412, setting.GetCacheCredentials()},  {414, nt6 ? 0 : setting.GetUserXpEnable()},
        {415, setting.GetPersistent()},        {416, setting.GetPrelogon()},
        {417, setting.GetAllowUserCreation()}, {eProfileConnectivity, setting.GetLockedDown() && !nt6 ? 2 : 0},
    };
    CQueltSettings library(eMachineSettings, 0, 0);
    bool written = true;
    for (const auto& [id, value] : values)
        written &= CheckSettingWrite(id, library.SetSetting(QUELT_SETTING{id}, value));
    BroadcastSettingChange(m_messageId, eAllSettings);
    return written;
}

}  // namespace tarnex
