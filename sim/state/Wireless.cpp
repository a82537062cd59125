#include "sim/state/Wireless.h"

#include "platform/Com.h"
#include "platform/Text.h"

namespace sim {
namespace {

Node SettingsHolding(const std::string& name) {
    const Node user = Settings().Child("User");
    return Impersonating() && user.Data(name) ? user : Settings();
}

}  // namespace

bool Impersonating() {
    Handle token;
    return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Put());
}

std::optional<DWORD> NumberSetting(uint32_t id) {
    const std::string name = std::to_string(id);
    return SettingsHolding(name).Number(name);
}

uint32_t CopyTextSetting(uint32_t id, char* text, uint32_t size) {
    if (!text) return E_POINTER;
    const std::string name = std::to_string(id);
    const auto value = SettingsHolding(name).Text(name);
    if (!value) return E_FAIL;
    // Like strncpy: a text that does not fit comes without a terminator.
    std::copy_n(value->c_str(), std::min<size_t>(value->size() + 1, size), text);
    return 0;
}

KovraAdapterRecord AdapterRecordOf(const Node& adapter) {
    KovraAdapterRecord record{};
    record.id = std::stoul(adapter.Name());
    const Bytes mac = adapter.Data("Mac").value_or(Bytes());
    std::copy_n(mac.begin(), std::min(mac.size(), sizeof record.mac), record.mac);
    SetFieldCut(record.name, adapter.Text("Name").value_or(""));
    SetFieldCut(record.registryPath, adapter.Text("RegistryPath").value_or(""));
    record.type = adapter.Number("Type").value_or(1);
    record.radioTechnology = adapter.Number("RadioTechnology").value_or(0);
    IIDFromString(ToWide(adapter.Text("Guid").value_or("")).c_str(), &record.interfaceGuid);
    return record;
}

_QUELT_WLAN_PROFILE_V120 MakeProfile(const std::string& name, const std::string& ssid, const std::string& passPhrase) {
    _QUELT_WLAN_PROFILE_V120 profile{};
    SetFieldCut(profile.szProfileName, name);
    SetFieldCut(profile.szESSID, ssid);
    SetFieldCut(profile.PskPassphrase, passPhrase);
    profile.eOpMode = eInfrastructure;
    profile.eAuthMode = eRsn_Psk;
    profile.eAlgorithm = eCcmp;
    profile.sPskUserAlgorithm = ePassphrase;
    profile.dwProfileType = PROFILE_TYPE_USERPROFILE;
    profile.bDhcpEnabled = profile.AutoDnsEnabled = profile.Importable = 1;
    return profile;
}

_QUELT_WLAN_PROFILE_V120 ActiveProfile(const Node& adapter) {
    const auto stored = ReadRecord<_QUELT_WLAN_PROFILE_V120>(adapter.Data("ActiveProfile").value_or(Bytes()));
    return stored ? *stored : MakeProfile("Office", "Office", "");
}

void Associate(const _QUELT_WLAN_PROFILE_V120& profile, const Node& adapter) {
    adapter.SetData("ActiveProfile", BytesOf(profile));
    adapter.Set("Associated", 1);
}

bool IsAssociated(const Node& adapter) { return adapter.Flag("Associated") && !adapter.Flag("RadioOff"); }

}  // namespace sim
