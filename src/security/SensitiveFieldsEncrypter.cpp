#include "security/SensitiveFieldsEncrypter.h"

#include "platform/Format.h"
#include "platform/Text.h"
#include "security/Encrypter.h"
#include "security/RecordField.h"

namespace tarnex {
namespace {

struct SecretField {
    RecordField place;
    bool hexadecimal = false;
};

// In the order of SecretFieldLengths.
constexpr SecretField kSecretFields[kSecretFieldCount] = {
    {PROFILE_FIELD(Dot1xPassword)}, {PROFILE_FIELD(Password)},   {PROFILE_FIELD(PskPassphrase)},
    {PROFILE_FIELD(Psk)},           {PROFILE_FIELD(Wep1), true}, {PROFILE_FIELD(Wep2), true},
    {PROFILE_FIELD(Wep3), true},    {PROFILE_FIELD(Wep4), true}, {PROFILE_FIELD(WepRaw1)},
    {PROFILE_FIELD(WepRaw2)},       {PROFILE_FIELD(WepRaw3)},    {PROFILE_FIELD(WepRaw4)},
    {PROFILE_FIELD(WepExtra)},
};
constexpr size_t kPasswordIndex = 1;

constexpr RecordField kKeyTextField{offsetof(QUELT_WLAN_PROFILE, Reserved) + 1, 29, FieldForm::Text};

constexpr size_t kMaxPlaintext = 1024;
constexpr size_t kMaxCiphertext = 2048;

// The longest user or computer name that goes into a key text.
constexpr size_t kMaxNameLength = 14;
constexpr char kFallbackUserName[] = "QueltProfile";

// Run through the cipher last, so that what lingers in the provider's buffers is no secret.
constexpr char kFlushText[] = "{6F1D2B7A-93C4-4E58-A0B6-2C7E5D841F39}";

// A terminated copy of a secret text that is wiped when it goes.
class SecretText {
public:
    explicit SecretText(ByteView field) : m_text(FieldView(field)) {}
    const char* Get() const { return m_text.c_str(); }
    bool Empty() const { return m_text.empty(); }

private:
    std::string m_text;
    WipeOnExit<std::string> m_wipe{m_text};
};

using Cipher = void (CCapiEncrypter::*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);
constexpr Cipher kEncrypt = &CCapiEncrypter::EncryptPlaintext;
constexpr Cipher kDecrypt = &CCapiEncrypter::DecryptCiphertext;

// Replaces the field by what the cipher makes of its first `length` bytes, and gives the length of that.
uint32_t CipherInPlace(CCapiEncrypter& encrypter, Cipher cipher, ByteSpan field, size_t length) {
    Bytes result(field.size());
    const WipeOnExit wipe(result);
    uint32_t produced = 0;
    (encrypter.*cipher)(field.data(), static_cast<uint32_t>(std::min(length, field.size())), result.data(), &produced);
    std::ranges::copy(result, field.begin());
    return produced;
}

void Flush(CCapiEncrypter& encrypter, Cipher cipher) {
    Bytes scratch(std::begin(kFlushText), std::end(kFlushText) - 1);
    const WipeOnExit wipe(scratch);
    CipherInPlace(encrypter, cipher, scratch, scratch.size());
}

template <class Body>
HRESULT Guarded(Body body) {
    try {
        return body() ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// Lets `change` work on a copy, which replaces the record only when all went well.
template <class Change>
HRESULT ChangeWhole(QUELT_WLAN_PROFILE& profile, Change change) {
    QUELT_WLAN_PROFILE work = profile;
    const WipeOnExit wipe(work);
    const HRESULT result = Guarded([&] { return change(work); });
    if (result == S_OK) profile = work;
    return result;
}

CCapiEncrypter EncrypterOf(const QUELT_WLAN_PROFILE& profile) {
    return CCapiEncrypter(SecretText(kKeyTextField.In(BytesOf(profile))).Get());
}

// The name that `query` gives, unless that fails or the name is too long.
std::optional<std::string> ShortName(BOOL(WINAPI* query)(char*, DWORD*)) {
    char name[kMaxNameLength + 1] = {};
    DWORD size = sizeof name;
    if (!query(name, &size)) return std::nullopt;
    return FieldText(name);
}

HRESULT CipherWithFieldKey(const QUELT_WLAN_PROFILE& profile, Cipher cipher, ByteSpan buffer) {
    return Guarded([&] {
        std::string keyText = CSensitiveFieldsEncrypter::BuildFieldKey(profile);
        const WipeOnExit wipe(keyText);
        CCapiEncrypter encrypter(keyText.c_str());
        return buffer.empty() || CipherInPlace(encrypter, cipher, buffer, buffer.size()) == buffer.size();
    });
}

// `convert` gives a field's new text, the very text that it was given to leave the field alone, or null to fail.
template <class Convert>
HRESULT ConvertLegacyFields(QUELT_WLAN_PROFILE& profile, Convert convert) {
    return ChangeWhole(profile, [&](QUELT_WLAN_PROFILE& work) {
        CEncrypter scrambler;
        for (const auto& secret : kSecretFields) {
            const ByteSpan field = secret.place.In(WritableBytesOf(work));
            const SecretText text(field);
            if (text.Empty()) continue;
            const char* converted = convert(scrambler, text.Get(), secret.hexadecimal);
            if (converted == text.Get()) continue;
            if (!converted || std::strlen(converted) >= field.size()) return false;
            SetFieldCut(field, converted);
        }
        return true;
    });
}

HRESULT MarkEncrypted(QUELT_WLAN_PROFILE& profile, HRESULT result) {
    if (result == S_OK) profile.dwOptions |= kOptionSecretsEncrypted;
    return result;
}

}  // namespace

HRESULT CSensitiveFieldsEncrypter::EncryptProfile(QUELT_WLAN_PROFILE& profile) {
    if (profile.dwOptions & kOptionSecretsEncrypted) return E_FAIL;
    return MarkEncrypted(profile, EncryptWithNewKey(profile));
}

HRESULT CSensitiveFieldsEncrypter::EncryptProfile(QUELT_WLAN_PROFILE& profile, const char* keyText) {
    if (profile.dwOptions & kOptionSecretsEncrypted) return E_FAIL;
    return MarkEncrypted(profile, EncryptWithGivenKey(profile, keyText));
}

HRESULT CSensitiveFieldsEncrypter::DecryptProfile(QUELT_WLAN_PROFILE& profile) {
    if (!(profile.dwOptions & kOptionSecretsEncrypted)) return S_OK;
    const HRESULT result = DecryptSecretFields(profile);
    if (result == S_OK) profile.dwOptions &= ~kOptionSecretsEncrypted;
    return result;
}

HRESULT CSensitiveFieldsEncrypter::EncryptWithNewKey(QUELT_WLAN_PROFILE& profile) {
    return Guarded([&] {
        uint8_t random[6];
        const WipeOnExit wipeRandom(random);
        CCapiEncrypter::GenRandomData(random, sizeof random);
        std::string digits = ToHex(random, HexCase::Upper);
        const WipeOnExit wipeDigits(digits);

        std::string keyText = ShortName(GetUserNameA).value_or(kFallbackUserName);
        const WipeOnExit wipeKey(keyText);
        keyText.insert(0, digits);
        return EncryptWithGivenKey(profile, keyText.c_str()) == S_OK;
    });
}

HRESULT CSensitiveFieldsEncrypter::EncryptWithGivenKey(QUELT_WLAN_PROFILE& profile, const char* keyText) {
    // A key that the record cannot hold whole would never decrypt it.
    if (!keyText || std::strlen(keyText) >= kKeyTextField.size) return E_FAIL;
    return ChangeWhole(profile, [&](QUELT_WLAN_PROFILE& work) {
        CCapiEncrypter encrypter(keyText);
        SetFieldCut(kKeyTextField.In(WritableBytesOf(work)), keyText);
        return EncryptSecretFields(encrypter, work) == S_OK;
    });
}

HRESULT CSensitiveFieldsEncrypter::EncryptSecretFields(CCapiEncrypter& encrypter, QUELT_WLAN_PROFILE& profile) {
    return ChangeWhole(profile, [&](QUELT_WLAN_PROFILE& work) {
        for (size_t i = 0; i < kSecretFieldCount; ++i) {
            const ByteSpan field = kSecretFields[i].place.In(WritableBytesOf(work));
            const size_t length = FieldView(field).size();
            work.SecretFieldLengths[i] = length > 0 ? CipherInPlace(encrypter, kEncrypt, field, length) : 0;
        }
        Flush(encrypter, kEncrypt);
        return true;
    });
}

HRESULT CSensitiveFieldsEncrypter::DecryptSecretFields(QUELT_WLAN_PROFILE& profile) {
    return ChangeWhole(profile, [](QUELT_WLAN_PROFILE& work) {
        CCapiEncrypter encrypter = EncrypterOf(work);
        for (size_t i = 0; i < kSecretFieldCount; ++i) {
            const size_t length = work.SecretFieldLengths[i];
            if (length == 0) continue;
            CipherInPlace(encrypter, kDecrypt, kSecretFields[i].place.In(WritableBytesOf(work)), length);
        }
        Flush(encrypter, kDecrypt);
        return true;
    });
}

HRESULT CSensitiveFieldsEncrypter::DecryptPassword(const QUELT_WLAN_PROFILE& profile, char* out, uint32_t outSize) {
    if (!out) return E_FAIL;
    return Guarded([&] {
        Bytes password(std::begin(profile.Password), std::end(profile.Password));
        const WipeOnExit wipe(password);
        if (!FieldView(kKeyTextField.In(BytesOf(profile))).empty()) {
            const size_t length = profile.SecretFieldLengths[kPasswordIndex];
            if (length == 0) return true;
            CCapiEncrypter encrypter = EncrypterOf(profile);
            CipherInPlace(encrypter, kDecrypt, password, length);
        }
        SetFieldCut(out, outSize, FieldView(password));
        return true;
    });
}

HRESULT CSensitiveFieldsEncrypter::EncryptField(uint8_t* buffer, uint32_t* outLength,
                                                const QUELT_WLAN_PROFILE& profile) {
    if (!buffer || !outLength) return E_FAIL;
    const size_t length = std::strlen(reinterpret_cast<const char*>(buffer));
    if (length > kMaxPlaintext) return E_FAIL;
    const HRESULT result = CipherWithFieldKey(profile, kEncrypt, {buffer, length});
    if (result == S_OK) *outLength = static_cast<uint32_t>(length);
    return result;
}

HRESULT CSensitiveFieldsEncrypter::DecryptField(uint8_t* buffer, uint32_t length, const QUELT_WLAN_PROFILE& profile) {
    if (length == 0) return S_OK;
    if (!buffer || length > kMaxCiphertext) return E_FAIL;
    return CipherWithFieldKey(profile, kDecrypt, {buffer, length});
}

std::string CSensitiveFieldsEncrypter::BuildFieldKey(const QUELT_WLAN_PROFILE& profile) {
    return Format("%02x%04x%02x%s%02x%04x", profile.eAlgorithm, profile.dwProfileType, profile.eAuthMode,
                  ShortName(GetComputerNameA).value_or(""), profile.eOpMode, profile.CiscoFeatures);
}

HRESULT CSensitiveFieldsEncrypter::LegacyEncryptSecretFields(QUELT_WLAN_PROFILE& profile) {
    return ConvertLegacyFields(profile, [](CEncrypter& scrambler, const char* text, bool hexadecimal) {
        return hexadecimal ? scrambler.EncryptHex(text) : scrambler.Encrypt(text);
    });
}

HRESULT CSensitiveFieldsEncrypter::LegacyDecryptSecretFields(QUELT_WLAN_PROFILE& profile) {
    return ConvertLegacyFields(profile, [](CEncrypter& scrambler, const char* text, bool hexadecimal) {
        return hexadecimal ? scrambler.DecryptHex(text, text, 0) : scrambler.Decrypt(text, text, 0);
    });
}

HRESULT CSensitiveFieldsEncrypter::LegacyDecryptPassword(const QUELT_WLAN_PROFILE& profile, char* out,
                                                         uint32_t outSize) {
    if (!out) return E_FAIL;
    SetFieldCut(out, outSize, "");
    return Guarded([&] {
        CEncrypter scrambler;
        const SecretText password(profile.Password);
        SetFieldCut(out, outSize, scrambler.Decrypt(password.Get(), "", 0));
        return true;
    });
}

HRESULT CSensitiveFieldsEncrypter::ClearSecretFields(QUELT_WLAN_PROFILE& profile) {
    for (const auto& secret : kSecretFields) Wipe(secret.place.In(WritableBytesOf(profile)));
    Wipe(profile.Dot1xClientCert);
    Wipe(profile.Dot1xCACert);
    return S_OK;
}

}  // namespace tarnex
