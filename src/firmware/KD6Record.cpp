#include "firmware/KD6Record.h"

#include <windows.h>

#include <wincrypt.h>

#include <numeric>

#include "firmware/KD6Log.h"
#include "platform/Handle.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

enum FirmwareAuthentication : uint16_t { kAuthOther = 1, kOpenSystem, kSharedKey, kWpaPsk, kWpa2Psk = 6 };
enum FirmwareEncryption : uint32_t { kEncryptionOther = 1, kWep, kTkip, kCcmp, kNoEncryption };

// What the firmware makes of one authentication mode or cipher.
struct Mapping {
    uint32_t host;
    uint32_t firmware;
    // The log's line for a profile that is taken, and for one that is not. With both, only user profiles are taken.
    const char* valid;
    const char* invalid;
};

// The last row of each table stands for every other value.
constexpr Mapping kAuthentications[] = {
    {eOpen, kOpenSystem, "KD6Eng - eOpen ------ Valid", "KD6Eng - eOpen ---- invalid"},
    {eShared, kSharedKey, nullptr, "KD6Eng - Unknown -- invalid"},
    {eWpa, kAuthOther, nullptr, "KD6Eng - eWpa ----- invalid"},
    {eWpa_Psk, kWpaPsk, "KD6Eng - eWpa_Psk --- Valid", nullptr},
    {eRsn, kAuthOther, nullptr, "KD6Eng - eRsn ----- invalid"},
    {eRsn_Psk, kWpa2Psk, "KD6Eng - eRsn_Psk --- Valid", nullptr},
    {0, kAuthOther, nullptr, "KD6Eng - Unknown -- invalid"},
};
constexpr Mapping kCiphers[] = {
    {eNoWep, kNoEncryption, "KD6Eng - eNoWep ----- Valid", "KD6Eng - eNoWep --- invalid"},
    {eWep40bit, kWep, "KD6Eng - eWep40bit -- Valid", "KD6Eng - eWep40bit  invalid"},
    {eWep104bit, kWep, "KD6Eng - eWep104bit - Valid", "KD6Eng - eWep104bit invalid"},
    {eTkip, kTkip, "KD6Eng - eTkip ------ Valid", nullptr},
    {eCcmp, kCcmp, "KD6Eng - eCcmp ------ Valid", nullptr},
    {0, kEncryptionOther, nullptr, "KD6Eng - Encryption invalid"},
};

const Mapping& MappingOf(std::span<const Mapping> table, uint32_t host) {
    return *std::ranges::find(table.first(table.size() - 1), host, &Mapping::host);
}

bool IsTaken(const Mapping& mapping, KD6ProfileKind kind) {
    const bool taken = mapping.valid && (!mapping.invalid || kind == eUserProfiles);
    WriteSyncLog(taken ? mapping.valid : mapping.invalid);
    return taken;
}

constexpr char (QUELT_WLAN_PROFILE::*kWepKeys[])[27] = {&QUELT_WLAN_PROFILE::Wep1, &QUELT_WLAN_PROFILE::Wep2,
                                                        &QUELT_WLAN_PROFILE::Wep3, &QUELT_WLAN_PROFILE::Wep4};
constexpr uint8_t (QUELT_WLAN_PROFILE::*kWepPhrases[])[64] = {
    &QUELT_WLAN_PROFILE::WepRaw1, &QUELT_WLAN_PROFILE::WepRaw2, &QUELT_WLAN_PROFILE::WepRaw3,
    &QUELT_WLAN_PROFILE::WepRaw4};

bool UsesPsk(const QUELT_WLAN_PROFILE& profile) {
    return profile.eAuthMode == eWpa_Psk || profile.eAuthMode == eRsn_Psk;
}

bool HasKeyIndex(const QUELT_WLAN_PROFILE& profile) { return profile.usKeyID >= 1 && profile.usKeyID <= 4; }

// Empty when the profile names no key.
ByteSpan KeyFieldOf(QUELT_WLAN_PROFILE& profile) {
    if (UsesPsk(profile)) return profile.sPskUserAlgorithm == eHexKey ? profile.Psk : profile.PskPassphrase;
    SyncLog("KD6Eng - UnprotectKeyMaterial - NON PSK %d", profile.eAuthMode);
    if (!HasKeyIndex(profile)) return {};
    if (profile.eUserAlgorithm == ePassphrase) return profile.*kWepPhrases[profile.usKeyID - 1];
    return WritableBytesOf(profile.*kWepKeys[profile.usKeyID - 1]);
}

std::optional<Bytes> Unprotect(ByteSpan protectedBytes) {
    DATA_BLOB input{static_cast<DWORD>(protectedBytes.size()), protectedBytes.data()};
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)) return std::nullopt;
    const LocalMemory<BYTE> owner(output.pbData);
    Bytes plain(output.pbData, output.pbData + output.cbData);
    Wipe({output.pbData, output.cbData});
    return plain;
}

// A secret is looked at where it lies, so that no copy of it stays behind.
std::string_view SecretIn(ByteView field) { return BytesText({field.begin(), std::ranges::find(field, 0)}); }

bool AssignPhrase(KD6FirmwareProfile& record, ByteView field) {
    if (SetField(record.passPhrase, SecretIn(field))) return true;
    SyncLog("KD6Eng - FW_AssignPassPhrase - The pass phrase does not fit the firmware's field");
    return false;
}

// False for a length that no WEP key has; the target then stays empty.
bool CopyWepKey(char (&target)[32], std::string_view key) {
    const auto length = static_cast<int>(key.size());
    const bool characters = length == 5 || length == 13;
    const bool known = characters || length == 10 || length == 26 || length == 0;
    if (known) {
        std::string digits = characters ? ToHex(TextBytes(key), HexCase::Lower) : std::string(key);
        const WipeOnExit wipe(digits);
        SetFieldCut(target, digits);
    } else {
        SyncLog("KD6Eng - CopyWepKey - Length ERROR - %d", length);
    }
    SyncLog("KD6Eng - CopyWepKey - len = %d", length);
    return known;
}

// False when the key that the profile connects with did not get into the record.
bool FW_AssignPassPhrase(const QUELT_WLAN_PROFILE& profile, KD6FirmwareProfile& record) {
    SyncLog("KD6Eng - FW_AssignPassPhrase");
    if (UsesPsk(profile)) {
        record.usesPassPhrase = 1;
        const ByteView key = profile.sPskUserAlgorithm == eHexKey ? profile.Psk : profile.PskPassphrase;
        if (key[0] == 0) SyncLog("KD6Eng - FW_AssignPassPhrase - The profile has no pass phrase");
        return key[0] != 0 && AssignPhrase(record, key);
    }
    // Without its key, a WEP profile would reach the firmware all the same, as one that cannot connect. A key index
    // outside 1 to 4 names no key at all.
    const auto refuseEmpty = [](std::string_view key) {
        if (key.empty()) SyncLog("KD6Eng - FW_AssignPassPhrase - The profile has no WEP key");
        return !key.empty();
    };
    const bool usesWep = profile.eAlgorithm != eNoWep;
    if (profile.eUserAlgorithm != eHexKey) {
        record.usesPassPhrase = 1;
        if (!HasKeyIndex(profile)) return !usesWep || refuseEmpty({});
        const ByteView phrase = profile.*kWepPhrases[profile.usKeyID - 1];
        return (!usesWep || refuseEmpty(SecretIn(phrase))) && AssignPhrase(record, phrase);
    }
    if (!HasKeyIndex(profile)) return !usesWep || refuseEmpty({});

    record.keyIndex = profile.usKeyID;
    bool whole = true;
    for (size_t i = 0; i < std::size(kWepKeys); ++i) {
        const std::string_view key = SecretIn(BytesOf(profile.*kWepKeys[i]));
        const bool copied = CopyWepKey(record.keys[i], key);
        if (usesWep && i + 1 == profile.usKeyID && !(copied && refuseEmpty(key))) whole = false;
    }
    return whole;
}

}  // namespace

KeyMaterial UnprotectKeyMaterial(QUELT_WLAN_PROFILE& profile) {
    // The profile library passes it in a field that such a profile does not use: a length, a spare byte, the bytes.
    const ByteSpan carrier = WritableBytesOf(profile.EapText1864);
    const uint8_t length = carrier[0];
    const ByteSpan material = carrier.subspan(2);
    if (length == 0) {
        SyncLog("KD6Eng - UnprotectKeyMaterial - No Data");
        return KeyMaterial::Ready;
    }

    const ByteSpan target = KeyFieldOf(profile);
    Wipe(target);
    auto key = length <= material.size() ? Unprotect(material.first(length)) : std::nullopt;
    if (!key) {
        SyncLog("KD6Eng - UnprotectKeyMaterial - ERROR");
        return KeyMaterial::Unreadable;
    }
    const WipeOnExit wipe(*key);
    Wipe(profile.Psk);
    SyncLog("KD6Eng - UnprotectKeyMaterial - pKeyMaterial %d", length);
    if (target.empty()) return KeyMaterial::Ready;

    // The field is read as text, so anything after a zero would be cut off as well.
    const std::string_view text = SecretIn(*key);
    if (text.size() > target.size() || std::any_of(key->begin() + text.size(), key->end(), std::identity())) {
        SyncLog("KD6Eng - UnprotectKeyMaterial - The key does not fit its field");
        return KeyMaterial::DoesNotFit;
    }
    std::ranges::copy(text, target.begin());
    return KeyMaterial::Ready;
}

bool IsProfileValid(const QUELT_WLAN_PROFILE& profile, KD6ProfileKind kind) {
    if (!IsTaken(MappingOf(kAuthentications, profile.eAuthMode), kind)) return false;
    if (!IsTaken(MappingOf(kCiphers, profile.eAlgorithm), kind)) return false;
    if (profile.bDot1xEnabled) SyncLog("KD6Eng - bDot1xEnabled - Valid (?)");
    return kind == eAdminProfiles || profile.Dot1xAlgorithm == 0;
}

bool ConvertToFirmwareProfile(const QUELT_WLAN_PROFILE& profile, KD6FirmwareProfile& record) {
    record = {};
    SetFieldCut(record.name, FieldText(profile.szProfileName));
    const bool ssidFits = SetField(record.ssid, FieldText(profile.szESSID));
    if (!ssidFits) SyncLog("KD6Eng - ConvertToFirmwareProfile - The SSID does not fit the firmware's field");
    const bool keyFits = FW_AssignPassPhrase(profile, record);
    record.encryption = MappingOf(kCiphers, profile.eAlgorithm).firmware;
    record.authentication = static_cast<uint16_t>(MappingOf(kAuthentications, profile.eAuthMode).firmware);
    return ssidFits && keyFits;
}

uint32_t ChecksumOf(const KD6FirmwareProfile& record) {
    const ByteView bytes = BytesOf(record);
    return std::accumulate(bytes.begin(), bytes.end(), uint32_t{0});
}

}  // namespace tarnex
