#pragma once

#include <string>

#include "package/ITIniData.h"

namespace tarnex {

// Named by their INI keys, as far as those can be names.
struct ItSettingValues {
    uint32_t AppAutoLaunch;
    uint32_t VOIP;
    uint32_t Dot1xAuthType;
    uint32_t ITAdminTool;
    uint32_t RadioAppLaunch;
    uint32_t RadioMsgLaunch;
    uint32_t AdhocNetworking;
    uint32_t OpenAdhocNetworking;
    uint32_t Quelt11aRadio;
    uint32_t UserXpEnable;
    uint32_t Persistent;
    uint32_t Prelogon;
    uint32_t AllowUserCreation;
    uint32_t UserExportImport;
    uint32_t PolicyRefreshOnBoot;
    uint32_t ProfileConnectivity;
    uint32_t SecurityLevel;
    uint32_t CacheCredentials;
    uint32_t DisableRfControl;
    uint32_t DisableAllUI;
    uint32_t ShowUserAdhocSettings;
    uint32_t SsoCiscoMode;
    uint32_t CCXv4EapFastDisable;
    uint32_t ZCSCoexistence;
    uint32_t CCXv4FeaturesEnabled;
    uint32_t GlobalWiFiManager;
    uint32_t XpInControl;
    uint32_t HideMaintainConnection;
    uint32_t WSCRegistrar;
    uint32_t Quelt11aRadioDisable;
    uint32_t RadioDisable;
    uint32_t ControlRFState;
    uint32_t Dot11aRadioOff;
    uint32_t RadioOff;
    std::string SupportURL;
    std::string SupportPhoneNumber;
    std::string FolderPath;
    std::string FileSize;
    uint32_t CopyLogFile;
    std::string DestPath;
    std::string Frequency;
    uint32_t HRBITLogEnabled;
    std::string HRBLogFilePath;
    std::string HRBLogFileName;
    uint32_t HRBLogFileSize;
    uint32_t HRBCopyOptions;
    std::string HRBCopyFilePath;
    uint32_t HRBCopyFrequency;
    uint32_t HRBDeleteOptions;
    uint32_t HRBDeleteFrequency;
    uint32_t HRBDeleteSize;
    uint32_t AAANotify;
    uint32_t SharedNotify;
    uint32_t SmartCardMaintainConnection;
    uint32_t AdapterSwitching;
    uint32_t CertExpWarn;
    std::string CertExpNumDays;
    std::string CertUpdateURL;
    uint32_t IPANCellForward;
    uint32_t IPANFeature;
    std::string KD6Data;
    uint32_t DriverHRBITLogEnabled;
    uint32_t DriverHRBLoglevel;
    uint32_t PreferredProfile;
};

// The package item with the suite's settings. A copy takes the values and nothing else.
class CITSetting : public CITIniData {
public:
    static const CRuntimeClass s_class;

    CITSetting();
    CITSetting(const CITSetting& other) : CITIniData(), m_values(other.m_values) {}
    CITSetting& operator=(const CITSetting& other);

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;
    // These read and write the INI form.
    bool Export() override;
    bool Save() override;

    uint32_t GetAppAutoLaunch() const { return m_values.AppAutoLaunch; }
    uint32_t GetVOIP() const { return m_values.VOIP; }
    uint32_t Get1xAuthType() const { return m_values.Dot1xAuthType; }
    uint32_t GetITAdminTool() const { return m_values.ITAdminTool; }
    uint32_t GetRadioAppLaunch() const { return m_values.RadioAppLaunch; }
    uint32_t GetRadioMsgLaunch() const { return m_values.RadioMsgLaunch; }
    uint32_t GetAdhocNetworking() const { return m_values.AdhocNetworking; }
    uint32_t GetOpenAdhocNetworking() const { return m_values.OpenAdhocNetworking; }
    uint32_t GetQuelt11aRadio() const { return m_values.Quelt11aRadio; }
    uint32_t GetUserXpEnable() const { return m_values.UserXpEnable; }
    uint32_t GetPersistent() const { return m_values.Persistent; }
    uint32_t GetPrelogon() const { return m_values.Prelogon; }
    uint32_t GetAllowUserCreation() const { return m_values.AllowUserCreation; }
    uint32_t GetUserExportImport() const { return m_values.UserExportImport; }
    uint32_t GetPolicyRefreshOnBoot() const { return m_values.PolicyRefreshOnBoot; }
    uint32_t GetProfileConnectivity() const { return m_values.ProfileConnectivity; }
    uint32_t GetSecurityLevel() const { return m_values.SecurityLevel; }
    uint32_t GetCacheCredentials() const { return m_values.CacheCredentials; }
    uint32_t GetShowUserAdhocSettings() const { return m_values.ShowUserAdhocSettings; }
    uint32_t GetSsoCiscoMode() const { return m_values.SsoCiscoMode; }
    uint32_t GetCCXv4EapFastDisable() const { return m_values.CCXv4EapFastDisable; }
    uint32_t GetZCSCoexistence() const { return m_values.ZCSCoexistence; }
    uint32_t GetCCXv4FeaturesEnabled() const { return m_values.CCXv4FeaturesEnabled; }
    uint32_t GetGlobalWiFiManager() const { return m_values.GlobalWiFiManager; }
    uint32_t GetXpInControl() const { return m_values.XpInControl; }
    uint32_t GetHideMaintainConnection() const { return m_values.HideMaintainConnection; }
    uint32_t GetWSCRegistrar() const { return m_values.WSCRegistrar; }
    uint32_t GetQuelt11aRadioDisable() const { return m_values.Quelt11aRadioDisable; }
    uint32_t GetRadioDisable() const { return m_values.RadioDisable; }
    uint32_t GetControlRFState() const { return m_values.ControlRFState; }
    uint32_t Get11aRadioOff() const { return m_values.Dot11aRadioOff; }
    uint32_t GetRadioOff() const { return m_values.RadioOff; }
    uint32_t GetCopyFile() const { return m_values.CopyLogFile; }
    uint32_t GetHRBITLogEnabled() const { return m_values.HRBITLogEnabled; }
    uint32_t GetHRBLogFileSize() const { return m_values.HRBLogFileSize; }
    uint32_t GetHRBCopyOptions() const { return m_values.HRBCopyOptions; }
    uint32_t GetHRBCopyFrequency() const { return m_values.HRBCopyFrequency; }
    uint32_t GetHRBDeleteOptions() const { return m_values.HRBDeleteOptions; }
    uint32_t GetHRBDeleteFrequency() const { return m_values.HRBDeleteFrequency; }
    uint32_t GetHRBDeleteSize() const { return m_values.HRBDeleteSize; }
    uint32_t GetAAANotify() const { return m_values.AAANotify; }
    uint32_t GetSharedNotify() const { return m_values.SharedNotify; }
    uint32_t GetSmartCardMaintainConnection() const { return m_values.SmartCardMaintainConnection; }
    uint32_t GetAdapterSwitching() const { return m_values.AdapterSwitching; }
    uint32_t GetCertExpWarn() const { return m_values.CertExpWarn; }
    uint32_t GetIPANCellForward() const { return m_values.IPANCellForward; }
    uint32_t GetIPANFeature() const { return m_values.IPANFeature; }
    uint32_t GetDriverHRBITLogEnabled() const { return m_values.DriverHRBITLogEnabled; }
    uint32_t GetDriverHRBLoglevel() const { return m_values.DriverHRBLoglevel; }
    uint32_t GetPreferredProfile() const { return m_values.PreferredProfile; }

    std::string GetSupportURL() const { return m_values.SupportURL; }
    std::string GetSupportPhoneNumber() const { return m_values.SupportPhoneNumber; }
    std::string GetFolderPath() const { return m_values.FolderPath; }
    std::string GetFileSize() const { return m_values.FileSize; }
    std::string GetDestPath() const { return m_values.DestPath; }
    std::string GetFrequency() const { return m_values.Frequency; }
    std::string GetHRBLogFilePath() const { return m_values.HRBLogFilePath; }
    std::string GetHRBLogFileName() const { return m_values.HRBLogFileName; }
    std::string GetHRBCopyFilePath() const { return m_values.HRBCopyFilePath; }
    std::string GetCertExpNumDays() const { return m_values.CertExpNumDays; }
    std::string GetCertUpdateURL() const { return m_values.CertUpdateURL; }
    std::string GetKD6Data() const { return m_values.KD6Data; }

private:
    ItSettingValues m_values{};
};

}  // namespace tarnex
