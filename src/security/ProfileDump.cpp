#include "platform/Text.h"
#include "security/ProfileMgrUtil.h"

namespace tarnex {
namespace {

using Profile = QUELT_WLAN_PROFILE;

template <auto Field>
std::string Text(const Profile& profile) {
    return FieldText(profile.*Field);
}

template <auto Field>
std::string Number(const Profile& profile) {
    return std::to_string(static_cast<int32_t>(profile.*Field));
}

template <auto Field>
std::string Flag(const Profile& profile) {
    return profile.*Field ? "1" : "0";
}

template <auto Field, auto Length>
std::string Hash(const Profile& profile) {
    const ByteView hash = profile.*Field;
    return ToHex(hash.first(std::min<size_t>(profile.*Length, hash.size())), HexCase::Upper);
}

std::string Withheld(const Profile&) { return {}; }

struct DumpLine {
    const char* key;
    std::string (*value)(const Profile&);
};

constexpr DumpLine kDumpLines[] = {
    {"Name", Text<&Profile::szProfileName>},
    {"Description", Text<&Profile::Description>},
    {"Password", Withheld},
    {"Reserved", Withheld},
    {"Importable", Flag<&Profile::Importable>},
    {"Ssid", Text<&Profile::szESSID>},
    {"Stealth", Flag<&Profile::Stealth>},
    {"OpMode", Number<&Profile::eOpMode>},
    {"WepAlgorithm", Number<&Profile::eAlgorithm>},
    {"AuthMode", Number<&Profile::eAuthMode>},
    {"CiscoFeatures", Number<&Profile::CiscoFeatures>},
    {"UserAlgorithm", Number<&Profile::eUserAlgorithm>},
    {"Wep1", Withheld},
    {"Wep2", Withheld},
    {"Wep3", Withheld},
    {"Wep4", Withheld},
    {"DefaultWep", Number<&Profile::usKeyID>},
    {"Dot1xEnabled", Flag<&Profile::bDot1xEnabled>},
    {"Dot1xAlgorithm", Number<&Profile::Dot1xAlgorithm>},
    {"Dot1xUsername", Text<&Profile::Dot1xUsername>},
    {"Dot1xPassword", Withheld},
    {"Dot1xClientCertLength", Number<&Profile::Dot1xClientCertLength>},
    {"Dot1xClientCert", Hash<&Profile::Dot1xClientCert, &Profile::Dot1xClientCertLength>},
    {"Dot1xCACertLength", Number<&Profile::Dot1xCACertLength>},
    {"Dot1xCACert", Hash<&Profile::Dot1xCACert, &Profile::Dot1xCACertLength>},
    {"Dot1xIntermCertAllowed", Flag<&Profile::Dot1xIntermCertAllowed>},
    {"Dot1xServerName", Text<&Profile::Dot1xServerName>},
    {"Dot1xSubDomainAllowed", Flag<&Profile::Dot1xSubDomainAllowed>},
    {"Dot1xTunAlgorithm", Number<&Profile::Dot1xTunAlgorithm>},
    {"Dot1xRoamingUsername", Text<&Profile::Dot1xRoamingUsername>},
    {"PskUserAlgorithm", Number<&Profile::sPskUserAlgorithm>},
    {"Psk", Withheld},
    {"MandatoryAp", Text<&Profile::MandatoryAp>},
    {"DhcpEnabled", Flag<&Profile::bDhcpEnabled>},
    {"StaticIp", Text<&Profile::StaticIp>},
    {"SubnetMask", Text<&Profile::SubnetMask>},
    {"GatewayIp", Text<&Profile::GatewayIp>},
    {"AutoDnsEnabled", Flag<&Profile::AutoDnsEnabled>},
    {"PrimaryDns", Text<&Profile::PrimaryDns>},
    {"SecondaryDns", Text<&Profile::SecondaryDns>},
    {"UseVpn", Flag<&Profile::UseVpn>},
    {"VpnClient", Text<&Profile::VpnClient>},
    {"VpnProfile", Text<&Profile::VpnProfile>},
    {"Domain", Text<&Profile::Domain>},
    {"Dot1xCredMode", Number<&Profile::Dot1xCredMode>},
};

}  // namespace

bool CProfileMgrUtil::DumpProfileToFile(const char* path, const QUELT_WLAN_PROFILE& profile) {
    std::string dump;
    for (const auto& line : kDumpLines) {
        if (!dump.empty()) dump += "\n";
        dump.append(line.key).append(": ").append(line.value(profile));
    }
    return WriteTextFile(path, dump.c_str());
}

}  // namespace tarnex
