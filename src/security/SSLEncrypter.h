#pragma once

#include <cstdint>
#include <string>

#include "platform/Bytes.h"
#include "security/IdentityText.h"

namespace tarnex {

enum HashType : uint32_t { eHashSha1 = 1, eHashSha256 = 3 };

// Stored in user-data blobs. A key is exactly as long as its cipher's name says.
enum CipherAlgorithm : uint32_t { eCipherAes128 = 1, eCipherAes192 = 2, eCipherRc4_40 = 3, eCipherRc4_128 = 4 };

// Digests, ciphers and derived keys, by OpenSSL. An object belongs to one thread at a time.
//
// A result that comes back through a `uint8_t**` lies in one of the object's two output buffers, which `bufferSelector`
// picks (zero or not). It lives until that buffer is written again or freed, and is wiped then.
class CSSLEncrypter {
public:
    CSSLEncrypter() = default;
    CSSLEncrypter(const CSSLEncrypter&) = delete;
    CSSLEncrypter& operator=(const CSSLEncrypter&) = delete;
    virtual ~CSSLEncrypter();

    // These two give as much of the digest as `*outLength` has room for. ComputeHash knows only SHA-1.
    static bool ComputeHash(uint32_t hashType, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* outLength);
    static bool ComputeHmac(uint32_t hashType, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                            uint32_t dataLength, uint8_t* out, uint32_t* outLength);

    // AES pads with zeros, which decryption leaves in place. It advances `iv`; null stands for an IV of zeros.
    bool EncryptMem2Mem(uint32_t algorithm, const uint8_t* key, const uint8_t* data, uint32_t* length, uint8_t** out,
                        uint8_t* iv, uint32_t bufferSelector);
    bool DecryptMem2Mem(uint32_t algorithm, const uint8_t* key, const uint8_t* data, uint32_t* length, uint8_t** out,
                        uint8_t* iv, uint32_t bufferSelector);

    // These two use buffer 0. The file does not hold the IV, so the reader must be given the writer's.
    bool EncryptToFile(const char* path, uint32_t algorithm, const uint8_t* key, const uint8_t* data, uint32_t length,
                       uint8_t* iv);
    bool DecryptFromFile(const char* path, uint32_t algorithm, const uint8_t* key, uint8_t** out, uint32_t* outLength,
                         uint8_t* iv = nullptr);

    // What RAND_bytes gives: 1 is success.
    int GenerateRandomBytes(uint8_t* out, uint32_t count);
    // Whether EncryptWithKey appends a random IV to its output, and DecryptWithKey expects one.
    void SetAppendIv(bool append) { m_bAppendIv = append; }
    void FreeOutputBuffer(uint32_t bufferSelector);

    // The first `*keyLength` bytes of the digest of an IdentityMode's text.
    static bool DeriveIdentityKey(Bytes* key, uint32_t* keyLength, uint32_t mode);

    // AES-128. The optional integrity value is the start of the plain text's digest.
    bool EncryptWithKey(const uint8_t* key, const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* outLength,
                        Bytes* integrity, uint32_t bufferSelector);
    bool DecryptWithKey(const uint8_t* key, const uint8_t* data, uint32_t length, uint8_t** out,
                        const uint8_t* expectedIntegrity, uint32_t integrityLength, uint32_t plainLength,
                        uint32_t bufferSelector);

    // The same into buffer 0, with a key that lasts as long as the user's logon.
    bool EncryptForLogonSession(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* outLength,
                                Bytes* integrity);
    bool DecryptForLogonSession(const uint8_t* data, uint32_t length, uint8_t** out, const uint8_t* expectedIntegrity,
                                uint32_t integrityLength, uint32_t plainLength);

    // The same with a key from `text`, whatever its case; without one, from the hardware profile or else the user.
    bool EncryptWithIdentity(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* outLength, Bytes* integrity,
                             bool useHardwareProfile, const char* text);
    bool DecryptWithIdentity(const uint8_t* data, uint32_t length, uint8_t** out, const uint8_t* expectedIntegrity,
                             uint32_t integrityLength, bool useHardwareProfile, uint32_t plainLength, const char* text);

    // The secret keys the data, and the enciphered data keys the secret: whoever has both texts can read both.
    // The lengths given count the terminator; those taken may or may not.
    bool EncryptPairToHex(const uint8_t* secret, uint32_t secretLength, const uint8_t* data, uint32_t dataLength,
                          std::string* hexSecret, uint32_t* hexSecretLength, std::string* hexData,
                          uint32_t* hexDataLength);
    bool DecryptPairFromHex(const char* hexSecret, uint32_t hexSecretLength, const char* hexData,
                            uint32_t hexDataLength, uint8_t** secretOut, uint8_t** dataOut, uint32_t secretLength);

    // AES-128-CBC with standard padding.
    static bool EvpEncrypt(const uint8_t* key, const uint8_t* data, uint32_t length, Bytes* out, const uint8_t* iv);
    static bool EvpDecrypt(const uint8_t* key, const uint8_t* data, uint32_t length, Bytes* out, const uint8_t* iv);

    static bool GetAlgorithmInfo(uint32_t algorithm, uint32_t* keyBits, bool* needsIv, bool* pads);
    // Whole blocks only.
    static bool AesCbc(const uint8_t* key, uint32_t keyBits, bool encrypt, const uint8_t* in, uint8_t* out,
                       uint32_t length, uint8_t* iv);
    static bool Rc4(const uint8_t* key, uint32_t keyBits, const uint8_t* in, uint8_t* out, uint32_t length);

    static bool IsUserLoggedOn(LogonSessionData* session);
    static uint32_t GetVolumeSerial() { return CurrentVolumeSerial(); }

    // Appends to `text`, in upper case.
    static void BytesToHex(const uint8_t* bytes, std::string& text, uint32_t count);
    // `out` holds `textLength` bytes. An odd last character, such as a counted terminator, makes a byte of its own.
    static void HexToBytes(const char* text, uint32_t textLength, uint8_t* out, uint32_t* count);

private:
    Bytes& OutputBuffer(uint32_t bufferSelector) { return bufferSelector == 0 ? m_pOutBuf0 : m_pOutBuf1; }
    uint8_t* SetOutputBuffer(uint32_t bufferSelector, Bytes&& content);
    bool CipherMem2Mem(bool encrypt, uint32_t algorithm, const uint8_t* key, const uint8_t* data, uint32_t* length,
                       uint8_t** out, uint8_t* iv, uint32_t bufferSelector);

    Bytes m_pOutBuf0;
    Bytes m_pOutBuf1;
    bool m_bRandSeeded = false;
    bool m_bAppendIv = false;
};

}  // namespace tarnex
