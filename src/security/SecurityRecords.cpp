// The security blob and the 802.1X record. Their areas overlap, and a later one overwrites an earlier one: stored
// records were made that way, so neither the offsets nor the order of the areas may change.
#include "security/ProfileMgrUtil.h"
#include "security/RecordField.h"

namespace tarnex {
namespace {

using Profile = QUELT_WLAN_PROFILE;
using Util = CProfileMgrUtil;

enum Use {
    kAlways,
    kSecret,     // left out of a blob without secrets
    kWriteOnly,  // never read back into a profile
};

struct Placement {
    size_t offset;
    RecordField field;
    Use use = kAlways;
};

struct Area {
    bool (*applies)(const Profile&);
    size_t base;
    std::span<const Placement> placements;
};

bool Every(const Profile&) { return true; }
bool UsesPsk(const Profile& profile) { return profile.eAuthMode == eWpa_Psk || profile.eAuthMode == eRsn_Psk; }
bool UsesWep(const Profile& profile) { return profile.eAlgorithm >= eWep40bit && profile.eAlgorithm <= eCkip104bit; }
bool UsesWepPassphrases(const Profile& profile) { return UsesWep(profile) && profile.eUserAlgorithm == ePassphrase; }

template <uint32_t... Kinds>
bool IsKind(const Profile& profile) {
    return ((profile.Dot1xAlgorithm == Kinds) || ...);
}

bool CarriesCertificates(const Profile& profile) {
    return Util::IsCertificateBased(profile) || !(profile.dwOptions & kOptionOmitCertificates);
}

// These three are laid out alike in both records, from the base of their area.
constexpr Placement kKind6Or8[] = {
    {0, PROFILE_FIELD(EapText1864), kSecret},
    {256, PROFILE_FIELD(Dot1xRoamingUsername), kSecret},
};
constexpr Placement kCredentialBlock[] = {
    {0, PROFILE_FIELD(CertCredName), kSecret},    {32, PROFILE_FIELD(CertCredText1), kSecret},
    {288, PROFILE_FIELD(CertCredHash), kSecret},  {348, PROFILE_FIELD(CertCredHashLength), kSecret},
    {352, PROFILE_FIELD(CertCredText2), kSecret},
};
constexpr Placement kCertificates[] = {
    {0, PROFILE_FIELD(Dot1xClientCert), kSecret},
    {60, PROFILE_FIELD(Dot1xClientCertLength), kSecret},
    {64, PROFILE_FIELD(Dot1xCACert), kSecret},
    {124, PROFILE_FIELD(Dot1xCACertLength), kSecret},
    {128, PROFILE_FIELD(Dot1xIntermCertAllowed), kSecret},
};

constexpr Placement kBlobOptions{68, PROFILE_FIELD(dwOptions), kWriteOnly};
constexpr Placement kBlobDot1xEnabled{84, PROFILE_FIELD(bDot1xEnabled)};
constexpr Placement kBlobDot1xKind{88, PROFILE_FIELD(Dot1xAlgorithm)};
constexpr Placement kBlobHead[] = {
    {0, PROFILE_FIELD(szProfileName)},
    {64, PROFILE_FIELD(dwProfileType)},
    kBlobOptions,
    {72, PROFILE_FIELD(Dot1xCredMode)},
    {76, PROFILE_FIELD(dwOpaque208)},
    {80, PROFILE_FIELD(dwCertSource)},
    kBlobDot1xEnabled,
    kBlobDot1xKind,
    {92, PROFILE_FIELD(Dot1xUsername), kSecret},
    {152, PROFILE_FIELD(Dot1xPassword), kSecret},
    {252, PROFILE_FIELD(Dot1xServerName)},
    {316, PROFILE_FIELD(Dot1xSubDomainAllowed)},
    {320, PROFILE_FIELD(Domain)},
    {340, PROFILE_FIELD(CiscoFeatures)},
    {344, PROFILE_FIELD(eAuthMode)},
    {348, PROFILE_FIELD(eAlgorithm)},
};
constexpr Placement kBlobPsk[] = {
    {352, PROFILE_FIELD(sPskUserAlgorithm), kSecret},
    {356, PROFILE_FIELD(Psk), kSecret},
    {656, PROFILE_FIELD(PskPassphrase), kSecret},
};
constexpr Placement kBlobWep[] = {
    {352, PROFILE_FIELD(usKeyID), kSecret},        {354, PROFILE_FIELD(WepExtra).AsRaw(), kSecret},
    {384, PROFILE_FIELD(eUserAlgorithm), kSecret}, {388, PROFILE_FIELD(Wep1).AsRaw(), kSecret},
    {415, PROFILE_FIELD(Wep2).AsRaw(), kSecret},   {442, PROFILE_FIELD(Wep3).AsRaw(), kSecret},
    {469, PROFILE_FIELD(Wep4).AsRaw(), kSecret},
};
constexpr Placement kBlobKind4Or5[] = {
    {352, PROFILE_FIELD(Dot1xTunAlgorithm)},
    {356, PROFILE_FIELD(Dot1xRoamingUsername), kSecret},
};
constexpr Placement kBlobKind7[] = {
    {352, PROFILE_FIELD(Kind7Text65), kSecret}, {417, PROFILE_FIELD(Kind7Text129), kSecret},
    {546, PROFILE_FIELD(Kind7Id), kSecret},     {564, PROFILE_FIELD(Kind7Value0), kSecret},
    {568, PROFILE_FIELD(Kind7Value1)},          {572, PROFILE_FIELD(Kind7Value2)},
    {576, PROFILE_FIELD(Dot1xTunAlgorithm)},    {580, PROFILE_FIELD(Kind7InnerKind)},
    {584, PROFILE_FIELD(Kind7Text64), kSecret}, {648, PROFILE_FIELD(Kind7Value3)},
    {652, PROFILE_FIELD(Kind7Value4)},          {656, PROFILE_FIELD(Dot1xRoamingUsername), kSecret},
};
constexpr Area kBlobAreas[] = {
    {Every, 0, kBlobHead},
    {UsesPsk, 0, kBlobPsk},
    {UsesWep, 0, kBlobWep},
    {IsKind<4, 5>, 0, kBlobKind4Or5},
    {IsKind<7>, 0, kBlobKind7},
    {IsKind<6, 8>, 352, kKind6Or8},
    {Util::UsesCertCredBlock, 956, kCredentialBlock},
    {CarriesCertificates, 956, kCertificates},
};

constexpr Placement kDot1xHead[] = {
    {0, PROFILE_FIELD(Dot1xAlgorithm), kWriteOnly},
    {4, PROFILE_FIELD(Dot1xUsername)},
    {64, PROFILE_FIELD(Dot1xPassword)},
    {164, PROFILE_FIELD(Dot1xServerName)},
    {228, PROFILE_FIELD(Domain)},
    {248, PROFILE_FIELD(Dot1xCredMode), kWriteOnly},
};
constexpr Placement kDot1xWep[] = {
    {288, PROFILE_FIELD(usKeyID)},      {290, PROFILE_FIELD(WepExtra).AsRaw()}, {317, PROFILE_FIELD(Wep1).AsRaw()},
    {344, PROFILE_FIELD(Wep2).AsRaw()}, {371, PROFILE_FIELD(Wep3).AsRaw()},     {398, PROFILE_FIELD(Wep4).AsRaw()},
};
constexpr Placement kDot1xKind4Or5[] = {{288, PROFILE_FIELD(Dot1xRoamingUsername)}};
constexpr Placement kDot1xKind7[] = {
    {288, PROFILE_FIELD(Kind7Text65)}, {353, PROFILE_FIELD(Kind7Text129)}, {482, PROFILE_FIELD(Kind7Id)},
    {500, PROFILE_FIELD(Kind7Value0)}, {504, PROFILE_FIELD(Kind7Text64)},  {568, PROFILE_FIELD(Dot1xRoamingUsername)},
};
constexpr Area kDot1xAreas[] = {
    {Every, 0, kDot1xHead},
    {UsesWep, 0, kDot1xWep},
    {IsKind<4, 5>, 0, kDot1xKind4Or5},
    {IsKind<6, 8>, 288, kKind6Or8},
    {IsKind<7>, 0, kDot1xKind7},
    {Util::UsesCertCredBlock, 632, kCredentialBlock},
    {Util::IsCertificateBased, 632, kCertificates},
};

void WriteAreas(std::span<const Area> areas, const Profile& profile, ByteSpan record, bool withSecrets) {
    for (const auto& area : areas) {
        if (!area.applies(profile)) continue;
        for (const auto& [offset, field, use] : area.placements) {
            if (use != kSecret || withSecrets) CopyField(record, field.At(area.base + offset), BytesOf(profile), field);
        }
    }
}

// Whether an area applies may depend on what the areas before it have brought.
void ReadAreas(std::span<const Area> areas, ByteView record, Profile& profile) {
    for (const auto& area : areas) {
        if (!area.applies(profile)) continue;
        for (const auto& [offset, field, use] : area.placements) {
            if (use != kWriteOnly) CopyField(WritableBytesOf(profile), field, record, field.At(area.base + offset));
        }
    }
}

}  // namespace

void CProfileMgrUtil::MapProfile2SecurityBlob(QUELT_WLAN_PROFILE& profile, SecurityBlob* blob, uint32_t withSecrets) {
    if (!blob) return;
    *blob = {};
    if (withSecrets && UsesWepPassphrases(profile)) WepKeysToHex(profile);
    WriteAreas(kBlobAreas, profile, blob->bytes, withSecrets);
    if (!HasCiscoBlobFlag(profile)) return;
    for (const auto& cleared : {kBlobDot1xEnabled, kBlobDot1xKind}) {
        std::fill_n(blob->bytes + cleared.offset, cleared.field.size, 0);
    }
}

void CProfileMgrUtil::MapSecurityBlob2Profile(const SecurityBlob& blob, QUELT_WLAN_PROFILE& profile) {
    profile.dwOptions |= *ReadRecord<uint32_t>(blob.bytes, kBlobOptions.offset);
    ReadAreas(kBlobAreas, blob.bytes, profile);
    if (UsesWepPassphrases(profile)) WepKeysFromHex(profile);
}

void CProfileMgrUtil::ProfileToDot1xRecord(const QUELT_WLAN_PROFILE& profile, Dot1xSecurityRecord& record) {
    WriteAreas(kDot1xAreas, profile, record.bytes, true);
}

void CProfileMgrUtil::Dot1xRecordToProfile(const Dot1xSecurityRecord& record, QUELT_WLAN_PROFILE& profile) {
    ReadAreas(kDot1xAreas, record.bytes, profile);
}

}  // namespace tarnex
