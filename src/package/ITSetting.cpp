#include "package/ITSetting.h"

#include <map>

#include "package/ItemField.h"

namespace tarnex {
namespace {

using Values = ItSettingValues;

enum Section { eIt, eChickenBits, eHrb };
constexpr const char* kSectionHeaders[] = {"[IT_SETTINGS]\n", "[CHICKEN_BITS]\n", "[HRB_SETTINGS]\n"};

struct SettingField : ItemField<Values> {
    Section section;
    // Within the section, from 1.
    int line;
};

constexpr SettingField kFields[] = {
    {{"AppAutoLaunch", &Values::AppAutoLaunch, eKovra10_0}, eChickenBits, 6},
    {{"VOIP", &Values::VOIP, eKovra10_0}, eChickenBits, 7},
    {{"1xAuthType", &Values::Dot1xAuthType, eKovra10_0}, eChickenBits, 8},
    {{"ITAdminTool", &Values::ITAdminTool, eKovra10_0}, eChickenBits, 9},
    {{"RadioAppLaunch", &Values::RadioAppLaunch, eKovra10_0}, eChickenBits, 10},
    {{"RadioMsgLaunch", &Values::RadioMsgLaunch, eKovra10_0}, eChickenBits, 11},
    {{"AdhocNetworking", &Values::AdhocNetworking, eKovra10_0}, eChickenBits, 12},
    {{"OpenAdhocNetworking", &Values::OpenAdhocNetworking, eKovra10_0}, eChickenBits, 13},
    {{"Quelt11aRadio", &Values::Quelt11aRadio, eKovra10_0}, eChickenBits, 14},
    {{"UserXpEnable", &Values::UserXpEnable, eKovra10_0}, eChickenBits, 2},
    {{"Persistent", &Values::Persistent, eKovra10_0}, eChickenBits, 3},
    {{"Prelogon", &Values::Prelogon, eKovra10_0}, eChickenBits, 4},
    {{"UserExportImport", &Values::UserExportImport, eKovra10_0}, eChickenBits, 15},
    {{"ProfileConnectivity", &Values::ProfileConnectivity, eKovra10_0}, eChickenBits, 16},
    {{"SecurityLevel", &Values::SecurityLevel, eKovra10_0}, eChickenBits, 17},
    {{"DisableRfControl", &Values::DisableRfControl, eKovra10_0}, eIt, 1},
    {{"CacheCredentials", &Values::CacheCredentials, eKovra10_0}, eChickenBits, 1},
    {{"DisableAllUI", &Values::DisableAllUI, eKovra10_0}, eIt, 2},
    {{"ShowUserAdhocSettings", &Values::ShowUserAdhocSettings, eKovra10_0}, eChickenBits, 18},
    {{"SsoCiscoMode", &Values::SsoCiscoMode, eKovra10_0}, eChickenBits, 19},
    {{"CCXv4EapFastDisable", &Values::CCXv4EapFastDisable, eKovra10_0}, eChickenBits, 20},
    {{"ZCSCoexistence", &Values::ZCSCoexistence, eKovra10_0}, eChickenBits, 21},
    {{"CCXv4FeaturesEnabled", &Values::CCXv4FeaturesEnabled, eKovra10_1}, eChickenBits, 22},
    {{"GlobalWiFiManager", &Values::GlobalWiFiManager, eKovra10_1}, eChickenBits, 23},
    {{"XpInControl", &Values::XpInControl, eKovra10_1}, eIt, 3},
    {{"PolicyRefreshOnBoot", &Values::PolicyRefreshOnBoot, eKovra10_5}, eChickenBits, 24},
    {{"HideMaintainConnection", &Values::HideMaintainConnection, eKovra10_5}, eChickenBits, 25},
    {{"WSCRegistrar", &Values::WSCRegistrar, eKovra10_5, 1, 1}, eChickenBits, 26},
    {{"Quelt11aRadioDisable", &Values::Quelt11aRadioDisable, eKovra11_0}, eChickenBits, 27},
    {{"RadioDisable", &Values::RadioDisable, eKovra11_0}, eChickenBits, 28},
    {{"ControlRFState", &Values::ControlRFState, eKovra11_0}, eChickenBits, 29},
    {{"11aRadioOff", &Values::Dot11aRadioOff, eKovra11_0}, eChickenBits, 30},
    {{"RadioOff", &Values::RadioOff, eKovra11_0}, eChickenBits, 31},
    {{"SupportURL", &Values::SupportURL, eKovra11_0}, eIt, 4},
    {{"SupportPhoneNumber", &Values::SupportPhoneNumber, eKovra11_0}, eIt, 5},
    {{"FolderPath", &Values::FolderPath, eKovra11_0}, eIt, 6},
    {{"FileSize", &Values::FileSize, eKovra11_0}, eIt, 7},
    {{"CopyFile", &Values::CopyLogFile, eKovra11_0}, eIt, 8},
    {{"DestPath", &Values::DestPath, eKovra11_0}, eIt, 9},
    {{"Frequency", &Values::Frequency, eKovra11_0}, eIt, 10},
    {{"AAANotify", &Values::AAANotify, eKovra11_0, 1, 1}, eChickenBits, 32},
    {{"SharedNotify", &Values::SharedNotify, eKovra11_0, 3, 3}, eChickenBits, 33},
    {{"AllowUserCreation", &Values::AllowUserCreation, eKovra11_5}, eChickenBits, 5},
    {{"SmartCardMaintainConnection", &Values::SmartCardMaintainConnection, eKovra11_6}, eChickenBits, 34},
    {{"AdapterSwitching", &Values::AdapterSwitching, eKovra11_6}, eChickenBits, 36},
    {{"CertExpWarn", &Values::CertExpWarn, eKovra12_0}, eChickenBits, 37},
    {{"CertExpNumDays", &Values::CertExpNumDays, eKovra12_0}, eIt, 11},
    {{"CertUpdateURL", &Values::CertUpdateURL, eKovra12_0}, eIt, 12},
    {{"IPANCellForward", &Values::IPANCellForward, eKovra12_0}, eChickenBits, 38},
    {{"IPANFeature", &Values::IPANFeature, eKovra12_4}, eChickenBits, 39},
    {{"KD6Data", &Values::KD6Data, eKovra13_0}, eChickenBits, 35},
    {{"PreferredProfile", &Values::PreferredProfile, eKovra13_2}, eChickenBits, 40},
    {{"HRBITLogEnabled", &Values::HRBITLogEnabled, eKovra13_0}, eHrb, 1},
    {{"HRBLogFilePath", &Values::HRBLogFilePath, eKovra13_0}, eHrb, 2},
    {{"HRBLogFileName", &Values::HRBLogFileName, eKovra13_0}, eHrb, 3},
    {{"HRBLogFileSize", &Values::HRBLogFileSize, eKovra13_0, 1, 0}, eHrb, 4},
    {{"HRBCopyOptions", &Values::HRBCopyOptions, eKovra13_0}, eHrb, 5},
    {{"HRBCopyFilePath", &Values::HRBCopyFilePath, eKovra13_0}, eHrb, 6},
    {{"HRBCopyFrequency", &Values::HRBCopyFrequency, eKovra13_0}, eHrb, 7},
    {{"HRBDeleteOptions", &Values::HRBDeleteOptions, eKovra13_0}, eHrb, 8},
    {{"HRBDeleteFrequency", &Values::HRBDeleteFrequency, eKovra13_0}, eHrb, 9},
    {{"HRBDeleteSize", &Values::HRBDeleteSize, eKovra13_0}, eHrb, 10},
    {{"DriverHRBITLogEnabled", &Values::DriverHRBITLogEnabled, eKovra13_0}, eHrb, 11},
    {{"DriverHRBLoglevel", &Values::DriverHRBLoglevel, eKovra13_0}, eHrb, 12},
};
static_assert(std::size(kFields) == 64);

std::string IniText(Values& values) {
    std::map<int, std::string> sections[std::size(kSectionHeaders)];
    for (const SettingField& field : kFields) {
        sections[field.section][field.line] = field.key + ("=" + field.ToText(values)) + "\n";
    }
    std::string text;
    for (const Section section : {eIt, eChickenBits, eHrb}) {
        text += kSectionHeaders[section];
        for (const auto& [position, line] : sections[section]) text += line;
    }
    return text;
}

}  // namespace

CITSetting::CITSetting() {
    SetIniType(eSettingsIni);
    for (const SettingField& field : kFields) field.Reset(m_values, field.initial);
}

CITSetting& CITSetting::operator=(const CITSetting& other) {
    m_values = other.m_values;
    return *this;
}

void CITSetting::Serialize(CArchive& archive) {
    CITIniData::Serialize(archive);
    m_log->Attempt("CItSetting serilizing error:", archive, [&] {
        const FormatVersion version = RecordVersionOf(GetFormatVersion());
        for (const SettingField& field : kFields) field.Serialize(m_values, archive, version);
    });
}

bool CITSetting::Export() {
    const File file = File::OpenRead(ItemPath());
    // Without a file the values stay as they are.
    if (!file) return true;
    return m_log->Attempt("CITProfile operation error:", [&] { ParseFields(kFields, m_values, ReadIniEntries(file)); });
}

bool CITSetting::Save() {
    // Only a write that fails is logged.
    const File file = File::Open(ItemPath(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!file) return false;
    return m_log->Attempt("CITProfile file operation error:", [&] {
        if (!file.Write(TextBytes(IniText(m_values)))) throw CFileException();
    });
}

}  // namespace tarnex
