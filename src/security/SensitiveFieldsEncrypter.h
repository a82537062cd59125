// Encrypts and decrypts, in place, the passwords and keys of a profile record of either narrow layout.
#pragma once

#include <string>

#include "security/CapiEncrypter.h"
#include "suite/WlanProfile.h"

namespace tarnex {

// Every operation gives S_OK or E_FAIL and throws nothing. One that fails leaves the record exactly as it was.
class CSensitiveFieldsEncrypter {
public:
    virtual ~CSensitiveFieldsEncrypter() = default;

    // These keep kOptionSecretsEncrypted true to the record. Encrypting twice fails; decrypting twice does nothing.
    static HRESULT EncryptProfile(QUELT_WLAN_PROFILE& profile);
    static HRESULT EncryptProfile(QUELT_WLAN_PROFILE& profile, const char* keyText);
    static HRESULT DecryptProfile(QUELT_WLAN_PROFILE& profile);

    // These neither test nor change dwOptions. The key text, of at most 28 characters, travels in the record.
    static HRESULT EncryptWithNewKey(QUELT_WLAN_PROFILE& profile);
    static HRESULT EncryptWithGivenKey(QUELT_WLAN_PROFILE& profile, const char* keyText);
    static HRESULT EncryptSecretFields(CCapiEncrypter& encrypter, QUELT_WLAN_PROFILE& profile);
    static HRESULT DecryptSecretFields(QUELT_WLAN_PROFILE& profile);
    // The password of a record as it is stored: encrypted under its key text, or plain and without one.
    static HRESULT DecryptPassword(const QUELT_WLAN_PROFILE& profile, char* out, uint32_t outSize);

    // One buffer, keyed by the profile's modes and the computer's name: a text of up to 1024 characters in, a
    // ciphertext of up to 2048 bytes out.
    static HRESULT EncryptField(uint8_t* buffer, uint32_t* outLength, const QUELT_WLAN_PROFILE& profile);
    static HRESULT DecryptField(uint8_t* buffer, uint32_t length, const QUELT_WLAN_PROFILE& profile);
    static std::string BuildFieldKey(const QUELT_WLAN_PROFILE& profile);

    // The older scheme, over CEncrypter. A field of n bytes has room for (n - 7) / 4 bytes of scrambled data.
    static HRESULT LegacyEncryptSecretFields(QUELT_WLAN_PROFILE& profile);
    static HRESULT LegacyDecryptSecretFields(QUELT_WLAN_PROFILE& profile);
    static HRESULT LegacyDecryptPassword(const QUELT_WLAN_PROFILE& profile, char* out, uint32_t outSize);

    // Zeroes the secret fields and the two certificate hashes.
    static HRESULT ClearSecretFields(QUELT_WLAN_PROFILE& profile);
};

}  // namespace tarnex
