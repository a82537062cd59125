#include "security/ProfileMgrUtil.h"

#include <shlobj.h>

#include "common/Folders.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "security/CapiEncrypter.h"
#include "security/Encrypter.h"
#include "security/LeadingHex.h"
#include "security/RecordField.h"

namespace tarnex {
namespace {

constexpr uint32_t kCiscoBlobFlag = 0x80;
constexpr uint32_t kCiscoVendorFlags = 0x100 | 0x400 | 0x800;
constexpr uint32_t kVendorProfileTypes = PROFILE_TYPE_ITPROFILE | 0x4 | 0x2;
constexpr uint32_t kCertSourceCredBlock = 3;

constexpr size_t kMaxTagLength = 250;

struct WepKey {
    RecordField hex;
    RecordField raw;
};

constexpr WepKey kWepKeys[] = {
    {PROFILE_FIELD(Wep1), PROFILE_FIELD(WepRaw1)},
    {PROFILE_FIELD(Wep2), PROFILE_FIELD(WepRaw2)},
    {PROFILE_FIELD(Wep3), PROFILE_FIELD(WepRaw3)},
    {PROFILE_FIELD(Wep4), PROFILE_FIELD(WepRaw4)},
};

void ConvertWepKeys(QUELT_WLAN_PROFILE& profile, RecordField WepKey::*from, RecordField WepKey::*to,
                    const char* (CEncrypter::*convert)(const char*)) try {
    CEncrypter scrambler;
    for (const auto& key : kWepKeys) {
        std::string text(FieldView((key.*from).In(BytesOf(profile))));
        const WipeOnExit wipe(text);
        SetFieldCut((key.*to).In(WritableBytesOf(profile)), (scrambler.*convert)(text.c_str()));
    }
} catch (const std::bad_alloc&) {
    // The keys converted so far are good, and the others are as they were.
}

bool IsCpType(uint32_t profileType) { return profileType & PROFILE_TYPE_CP; }

// What both layouts take back from a list entry.
void TakeListEntry(const ProfileListEntry& entry, QUELT_WLAN_PROFILE& profile) {
    profile.dwOpaque0 = entry.dwOpaque0;
    profile.dwOptions = entry.dwOptions;
    SetFieldCut(profile.szConnectionApp, FieldText(entry.szConnectionApp));
    std::ranges::copy(entry.MandatoryAp, profile.MandatoryAp);
    profile.usOpaque148 = entry.usOpaque148;
    profile.CiscoFeatures = entry.CiscoFeatures;
}

struct XmlTags {
    std::string_view open;
    std::string_view close;

    std::string Wrap(std::string_view text) const { return std::string(open).append(text).append(close); }

    // The part of `xml` between the first opening tag and the next closing one.
    std::optional<std::string_view> ValueIn(std::string_view xml) const {
        const size_t start = xml.find(open);
        if (start == xml.npos) return std::nullopt;
        xml.remove_prefix(start + open.size());
        const size_t end = xml.find(close);
        if (end == xml.npos) return std::nullopt;
        return xml.substr(0, end);
    }
};

constexpr XmlTags kIhvConnData{"<IHVConnData>", "</IHVConnData>"};
constexpr XmlTags kIhvSecData{"<IHVSecData>", "</IHVSecData>"};

std::optional<std::string_view> ElementValue(std::string_view xml, const std::string& tag) {
    return XmlTags{"<" + tag + ">", "</" + tag + ">"}.ValueIn(xml);
}

}  // namespace

uint32_t CProfileMgrUtil::SetProfileDefaults(QUELT_WLAN_PROFILE& profile) {
    profile = {};
    profile.eOpMode = eInfrastructure;
    profile.eAuthMode = eOpen;
    profile.eAlgorithm = eNoWep;
    profile.dwProfileType = PROFILE_TYPE_USERPROFILE;
    profile.bDhcpEnabled = profile.AutoDnsEnabled = profile.Importable = 1;
    profile.dwOpaque3220 = profile.dwOpaque3380 = 1;
    return 0;
}

uint32_t CProfileMgrUtil::SetProfileDefaults(_QUELT_WLAN_PROFILE_V120& profile) {
    profile = {};
    profile.dwOpaque3648 = 3;
    return SetProfileDefaults(static_cast<QUELT_WLAN_PROFILE&>(profile));
}

void CProfileMgrUtil::BytesToHex(const uint8_t* bytes, char* out, uint32_t length, uint32_t outSize) {
    if (!bytes || length == 0 || outSize == 0) return;
    std::string hex = ToHex({bytes, std::min(length, (outSize - 1) / 2)}, HexCase::Upper);
    const WipeOnExit wipe(hex);
    SetFieldCut(out, hex.size() + 1, hex);
}

void CProfileMgrUtil::HexToBytes(const char* hex, uint32_t hexLength, uint8_t* out, uint32_t* outLength) {
    HexToBytesExact(hex, hexLength, ZeroFill(out, hexLength), outLength);
}

void CProfileMgrUtil::HexToBytesExact(const char* hex, uint32_t hexLength, uint8_t* out, uint32_t* outLength) {
    *outLength = hexLength / 2 + hexLength % 2;
    LeadingHexPairs({hex, hexLength}, {out, *outLength});
}

void CProfileMgrUtil::BoolToText(int value, char* out) { SetFieldCut(out, 2, value ? "1" : "0"); }

bool CProfileMgrUtil::WriteTextFile(const char* path, const char* text) {
    return CCapiEncrypter::WriteTextToFile(path, text) == 1;
}

bool CProfileMgrUtil::PathExists(const char* path, int acceptDirectory) {
    return path && FileExists(path, acceptDirectory != 0);
}

bool CProfileMgrUtil::IsXmlFileName(const char* name) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot && ToLower(dot + 1) == "xml";
}

uint32_t CProfileMgrUtil::GetAllUsersFolderName(char* out, uint32_t outSize, bool scramble) {
    SetFieldCut(out, outSize, "");
    std::string parent = FolderOf(ShellFolder(CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE).value_or(""));
    if (parent.empty()) return 0;
    parent.pop_back();
    if (FolderOf(parent).empty()) return 0;

    const std::string name = FileNameOf(parent);
    CEncrypter scrambler;
    const char* text = scramble ? scrambler.Encrypt(name.c_str()) : name.c_str();
    return text ? static_cast<uint32_t>(SetFieldCut(out, outSize, text)) : 0;
}

void CProfileMgrUtil::ProfileToListEntry(const QUELT_WLAN_PROFILE& profile, ProfileListEntry* entry) {
    if (!entry) return;
    *entry = {};
    entry->dwOpaque0 = profile.dwOpaque0;
    entry->dwProfileType = profile.dwProfileType;
    SetFieldCut(entry->szProfileName, FieldText(profile.szProfileName));
    SetFieldCut(entry->szESSID, FieldText(profile.szESSID));
    std::ranges::copy(profile.MandatoryAp, entry->MandatoryAp);
    entry->usOpaque148 = profile.usOpaque148;
    entry->dwOptions = profile.dwOptions;
    SetFieldCut(entry->szConnectionApp, FieldText(profile.szConnectionApp));
    entry->CiscoFeatures = profile.CiscoFeatures;
}

void CProfileMgrUtil::ProfileToListEntry(const _QUELT_WLAN_PROFILE_V120& profile, ProfileListEntry* entry) {
    if (!entry) return;
    ProfileToListEntry(static_cast<const QUELT_WLAN_PROFILE&>(profile), entry);
    if (IsCpType(profile.dwProfileType)) entry->dwProfileType = 0;
    entry->dwOpaque3648 = profile.dwOpaque3648;
    entry->dwOpaque3652 = profile.dwOpaque3652;
    entry->dwOpaque3656 = profile.dwOpaque3656;
    entry->bDhcpEnabled = profile.bDhcpEnabled;
}

void CProfileMgrUtil::ListEntryToProfile(const ProfileListEntry& entry, QUELT_WLAN_PROFILE& profile) {
    TakeListEntry(entry, profile);
    profile.dwProfileType = entry.dwProfileType;
    if (entry.szESSID[0]) SetFieldCut(profile.szESSID, FieldText(entry.szESSID));
}

void CProfileMgrUtil::ListEntryToProfile(const ProfileListEntry& entry, _QUELT_WLAN_PROFILE_V120& profile) {
    TakeListEntry(entry, profile);
    // The entry of a CP profile does not carry the type, and must not erase it on the way back.
    const bool typeLeftOut = entry.dwProfileType == 0 && IsCpType(profile.dwProfileType);
    if (!IsCpType(entry.dwProfileType) && !typeLeftOut) profile.dwProfileType = entry.dwProfileType;
    profile.dwOpaque3648 = entry.dwOpaque3648;
    profile.dwOpaque3652 = entry.dwOpaque3652;
    profile.dwOpaque3656 = entry.dwOpaque3656;
    profile.bDhcpEnabled = entry.bDhcpEnabled;
}

void CProfileMgrUtil::WepKeysToHex(QUELT_WLAN_PROFILE& profile) {
    ConvertWepKeys(profile, &WepKey::raw, &WepKey::hex, &CEncrypter::BytesToHex);
}

void CProfileMgrUtil::WepKeysFromHex(QUELT_WLAN_PROFILE& profile) {
    ConvertWepKeys(profile, &WepKey::hex, &WepKey::raw, &CEncrypter::HexToBytes);
}

std::string CProfileMgrUtil::WrapIhvConnData(std::string_view text) { return kIhvConnData.Wrap(text); }

std::string CProfileMgrUtil::WrapIhvSecData(std::string_view text) { return kIhvSecData.Wrap(text); }

std::optional<std::string> CProfileMgrUtil::GetIhvConnData(std::string_view xml) {
    return std::optional<std::string>(kIhvConnData.ValueIn(xml));
}

std::optional<std::string> CProfileMgrUtil::GetIhvSecData(std::string_view xml) {
    return std::optional<std::string>(kIhvSecData.ValueIn(xml));
}

void CProfileMgrUtil::BlankXmlTagValue(char* xml, uint32_t size, const char* tag) {
    if (!xml || !tag || std::strlen(tag) > kMaxTagLength) return;
    // Both tags must lie within the buffer, so the value does too.
    if (const auto value = ElementValue({xml, strnlen(xml, size)}, tag)) {
        std::fill_n(xml + (value->data() - xml), value->size(), ' ');
    }
}

bool CProfileMgrUtil::XmlHasDot1xKind6Or8(std::string_view xml) {
    const std::string value(ElementValue(xml, "Dot1xAlgorithm").value_or(""));
    const long kind = std::strtol(value.c_str(), nullptr, 10);
    return kind == 6 || kind == 8;
}

bool CProfileMgrUtil::SecurityBlobRequired(const QUELT_WLAN_PROFILE& profile) {
    return IsCpType(profile.dwProfileType) || HasCiscoBlobFlag(profile);
}

bool CProfileMgrUtil::HasCiscoBlobFlag(const QUELT_WLAN_PROFILE& profile) {
    return profile.CiscoFeatures & kCiscoBlobFlag;
}

bool CProfileMgrUtil::MSMNodeRequired(const QUELT_WLAN_PROFILE& profile) { return !IsCpType(profile.dwProfileType); }

bool CProfileMgrUtil::IsMSProfile(const QUELT_WLAN_PROFILE& profile) {
    return !IsCpType(profile.dwProfileType) && IsMSProfileOfAnyType(profile);
}

bool CProfileMgrUtil::IsMSProfileOfAnyType(const QUELT_WLAN_PROFILE& profile) {
    const ProfileAuthMode auth = profile.eAuthMode;
    return profile.eOpMode == eAdhoc || auth == eShared || auth == eWpa_Psk || auth == eRsn_Psk ||
           (auth == eOpen && !profile.bDot1xEnabled) || profile.Dot1xAlgorithm == 5 || profile.Dot1xAlgorithm == 3;
}

bool CProfileMgrUtil::HasVendorSettings(const QUELT_WLAN_PROFILE& profile) {
    if (profile.eOpMode == eAdhoc) return false;
    return profile.szConnectionApp[0] || profile.MandatoryAp[0] || (profile.CiscoFeatures & kCiscoVendorFlags) ||
           (profile.dwProfileType & kVendorProfileTypes);
}

bool CProfileMgrUtil::HasVendorSettings(const _QUELT_WLAN_PROFILE_V120& profile) {
    if (profile.eOpMode == eAdhoc) return false;
    return profile.dwOpaque3648 == 1 || profile.dwOpaque3648 == 2 || IsCpType(profile.dwProfileType) ||
           HasVendorSettings(static_cast<const QUELT_WLAN_PROFILE&>(profile));
}

bool CProfileMgrUtil::IsCertificateBased(const QUELT_WLAN_PROFILE& profile) {
    return profile.Dot1xAlgorithm == 3 || (profile.Dot1xAlgorithm == 5 && profile.Dot1xTunAlgorithm == 7);
}

bool CProfileMgrUtil::UsesCertCredBlock(const QUELT_WLAN_PROFILE& profile) {
    return IsCertificateBased(profile) && profile.dwCertSource == kCertSourceCredBlock;
}

bool CProfileMgrUtil::IsKind1OrInner2(const QUELT_WLAN_PROFILE& profile) {
    return profile.Dot1xAlgorithm == 1 || profile.Dot1xTunAlgorithm == 2;
}

bool CProfileMgrUtil::IsKind2Or7Or5Inner6(const QUELT_WLAN_PROFILE& profile) {
    const uint32_t kind = profile.Dot1xAlgorithm;
    return kind == 2 || kind == 7 || (kind == 5 && profile.Dot1xTunAlgorithm == 6);
}

bool CProfileMgrUtil::IsKind4Or6Or8(const QUELT_WLAN_PROFILE& profile) {
    const uint32_t kind = profile.Dot1xAlgorithm;
    return kind == 4 || kind == 6 || kind == 8;
}

bool CProfileMgrUtil::IsOtherDot1xKind(const QUELT_WLAN_PROFILE& profile) {
    return IsDot1xKindSet(profile) && !IsKind4Or6Or8(profile);
}

bool CProfileMgrUtil::IsDot1xKindSet(const QUELT_WLAN_PROFILE& profile) { return profile.Dot1xAlgorithm != 0; }

bool CProfileMgrUtil::IsKind7Inner6Mode4(const QUELT_WLAN_PROFILE& profile) {
    return profile.Dot1xAlgorithm == 7 && profile.Dot1xTunAlgorithm == 6 && profile.Kind7InnerKind == 4;
}

}  // namespace tarnex
