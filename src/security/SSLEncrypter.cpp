// The low-level calls need none of OpenSSL's providers, and its default provider has no RC4.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "security/SSLEncrypter.h"

#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <array>
#include <climits>

#include "common/Trace.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "security/ProfileMgrUtil.h"

namespace tarnex {
namespace {

constexpr uint32_t kBlockSize = AES_BLOCK_SIZE;
constexpr uint32_t kKeySize = 16;
constexpr uint32_t kIntegritySize = 16;
constexpr uint32_t kSeedSize = 21;
constexpr size_t kMaxIdentityText = MAX_PATH - 1;
// Leaves room for padding and an IV in OpenSSL's signed lengths.
constexpr uint32_t kMaxLength = INT_MAX - 2 * kBlockSize;

using Block = std::array<uint8_t, kBlockSize>;

struct CipherInfo {
    CipherAlgorithm algorithm;
    uint32_t keyBits;
    bool isAes;
};

constexpr CipherInfo kCiphers[] = {
    {eCipherAes128, 128, true},
    {eCipherAes192, 192, true},
    {eCipherRc4_40, 40, false},
    {eCipherRc4_128, 128, false},
};

// Goes before every call that starts OpenSSL's providers. Left alone, they would read a configuration file from a
// folder that any user can create.
bool StartProviders() { return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1; }

// An AES-128 key that is the start of some bytes' digest. There is none for no bytes.
class DigestKey {
public:
    explicit DigestKey(ByteView source) {
        CSSLEncrypter::ComputeHash(eHashSha1, source.data(), static_cast<uint32_t>(source.size()), m_key, &m_length);
    }
    DigestKey(const DigestKey&) = delete;
    DigestKey& operator=(const DigestKey&) = delete;
    ~DigestKey() { Wipe(m_key); }

    // Null, which every operation refuses, when there is no key.
    const uint8_t* Get() const { return m_length == kKeySize ? m_key : nullptr; }

private:
    uint8_t m_key[kKeySize] = {};
    uint32_t m_length = kKeySize;
};

ByteView KeyMaterial(std::string_view text) { return TextBytes(text.substr(0, kMaxIdentityText)); }

DigestKey KeyOfText(std::string text) {
    const WipeOnExit wipe(text);
    return DigestKey(KeyMaterial(text));
}

DigestKey KeyOfIdentity(bool useHardwareProfile, const char* text) {
    if (text) return KeyOfText(ToUpper(text));
    return KeyOfText(IdentityText(useHardwareProfile ? eIdentityHardwareProfile : eIdentityUserAndVolume));
}

bool HasIntegrity(ByteView plain, uint32_t plainLength, ByteView expected) {
    uint8_t digest[SHA_DIGEST_LENGTH];
    const WipeOnExit wipe(digest);
    uint32_t length = sizeof digest;
    return plainLength <= plain.size() && !expected.empty() && expected.size() <= sizeof digest &&
           CSSLEncrypter::ComputeHash(eHashSha1, plain.data(), plainLength, digest, &length) &&
           CRYPTO_memcmp(digest, expected.data(), expected.size()) == 0;
}

const EVP_MD* HmacDigest(uint32_t hashType) {
    switch (hashType) {
        case eHashSha1: TRACE(kTraceNormal, "CSSLEncrypter::ComputeHmac - eHashSha1"); return EVP_sha1();
        case eHashSha256: TRACE(kTraceNormal, "CSSLEncrypter::ComputeHmac - eHashSha256"); return EVP_sha256();
        default: return nullptr;
    }
}

bool Hmac(uint32_t hashType, ByteView key, ByteView data, uint8_t* out, uint32_t& outLength) {
    const EVP_MD* type = HmacDigest(hashType);
    if (!type || !StartProviders()) return false;

    uint8_t digest[EVP_MAX_MD_SIZE];
    const WipeOnExit wipe(digest);
    unsigned length = 0;
    const bool made = HMAC(type, key.data(), static_cast<int>(key.size()), data.data(), data.size(), digest, &length);
    TRACE(kTraceNormal, "CSSLEncrypter::ComputeHmac - After HMAC");
    if (!made || length == 0) {
        TRACE(kTraceFailure, "throw inside if ( !pRet || !uHashLen ) CSSLEncrypter::ComputeHmac");
        return false;
    }

    outLength = std::min(outLength, length);
    TRACE(kTraceNormal, "Digest Length in ComputeHMAC : %x", outLength);
    TRACE(kTraceNormal, "Hash Length in ComputeHMAC : %x", length);
    std::copy_n(digest, outLength, out);
    TRACE(kTraceNormal, "CSSLEncrypter::ComputeHmac - After memcpy");
    return true;
}

// The bytes of a hexadecimal text whose length may count its terminator.
std::optional<Bytes> CipherFromHex(const char* text, uint32_t length) {
    if (!text) return std::nullopt;
    std::string_view digits(text, length);
    if (digits.ends_with('\0')) digits.remove_suffix(1);
    return FromHex(digits);
}

using CipherContext = Owned<EVP_CIPHER_CTX*, EVP_CIPHER_CTX_free>;

CipherContext NewCipherContext() { return CipherContext(StartProviders() ? EVP_CIPHER_CTX_new() : nullptr); }

}  // namespace

CSSLEncrypter::~CSSLEncrypter() {
    Wipe(m_pOutBuf0);
    Wipe(m_pOutBuf1);
}

void CSSLEncrypter::FreeOutputBuffer(uint32_t bufferSelector) { SetOutputBuffer(bufferSelector, {}); }

uint8_t* CSSLEncrypter::SetOutputBuffer(uint32_t bufferSelector, Bytes&& content) {
    Bytes& buffer = OutputBuffer(bufferSelector);
    Wipe(buffer);
    buffer = std::move(content);
    return buffer.data();
}

bool CSSLEncrypter::ComputeHash(uint32_t hashType, const uint8_t* data, uint32_t length, uint8_t* out,
                                uint32_t* outLength) {
    const uint32_t capacity = std::exchange(*outLength, 0);
    if (!data || !out || length == 0 || capacity == 0 || hashType != eHashSha1) return false;

    // This is all of OpenSSL that the running service uses. Through EVP it would start the providers, which cost
    // milliseconds and stay in memory for good.
    SHA_CTX context;
    uint8_t digest[SHA_DIGEST_LENGTH];
    const WipeOnExit wipeContext(context);
    const WipeOnExit wipeDigest(digest);
    if (!SHA1_Init(&context) || !SHA1_Update(&context, data, length) || !SHA1_Final(digest, &context)) return false;
    *outLength = std::min<uint32_t>(capacity, sizeof digest);
    std::copy_n(digest, *outLength, out);
    return true;
}

bool CSSLEncrypter::ComputeHmac(uint32_t hashType, const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                                uint32_t dataLength, uint8_t* out, uint32_t* outLength) {
    const bool valid = key && data && out && outLength && keyLength != 0 && keyLength <= kMaxLength && dataLength != 0;
    if (!valid) TRACE(kTraceWarning, "Invalid Parameter CSSLEncrypter::ComputeHmac");
    const bool done = valid && Hmac(hashType, {key, keyLength}, {data, dataLength}, out, *outLength);
    if (!done) TRACE(kTraceFailure, "Caught an exception:");
    TRACE(kTraceNormal, "Returning from CSSLEncrypter::ComputeHmac WSC");
    return done;
}

bool CSSLEncrypter::GetAlgorithmInfo(uint32_t algorithm, uint32_t* keyBits, bool* needsIv, bool* pads) {
    const auto cipher = std::ranges::find(kCiphers, algorithm, &CipherInfo::algorithm);
    if (cipher == std::end(kCiphers)) return false;
    *keyBits = cipher->keyBits;
    *needsIv = *pads = cipher->isAes;
    return true;
}

bool CSSLEncrypter::AesCbc(const uint8_t* key, uint32_t keyBits, bool encrypt, const uint8_t* in, uint8_t* out,
                           uint32_t length, uint8_t* iv) {
    AES_KEY schedule;
    const WipeOnExit wipe(schedule);
    const auto setKey = encrypt ? AES_set_encrypt_key : AES_set_decrypt_key;
    if (!iv || length % kBlockSize != 0 || setKey(key, static_cast<int>(keyBits), &schedule) != 0) return false;
    AES_cbc_encrypt(in, out, length, &schedule, iv, encrypt ? AES_ENCRYPT : AES_DECRYPT);
    return true;
}

bool CSSLEncrypter::Rc4(const uint8_t* key, uint32_t keyBits, const uint8_t* in, uint8_t* out, uint32_t length) {
    if (!key || keyBits < CHAR_BIT) return false;
    RC4_KEY state;
    const WipeOnExit wipe(state);
    RC4_set_key(&state, static_cast<int>(keyBits / CHAR_BIT), key);
    RC4(&state, length, in, out);
    return true;
}

bool CSSLEncrypter::CipherMem2Mem(bool encrypt, uint32_t algorithm, const uint8_t* key, const uint8_t* data,
                                  uint32_t* length, uint8_t** out, uint8_t* iv, uint32_t bufferSelector) {
    uint32_t keyBits = 0;
    bool needsIv = false;
    bool pads = false;
    if (!key || !data || !out || !length || *length == 0 || *length > kMaxLength) return false;
    if (!GetAlgorithmInfo(algorithm, &keyBits, &needsIv, &pads)) return false;

    // The input may be an earlier result, so the selected buffer is replaced only at the end.
    const uint32_t size = encrypt && pads ? (*length + kBlockSize - 1) / kBlockSize * kBlockSize : *length;
    Bytes work(size);
    const WipeOnExit wipe(work);
    std::copy_n(data, *length, work.begin());

    Block zeroIv{};
    const bool done = needsIv ? AesCbc(key, keyBits, encrypt, work.data(), work.data(), size, iv ? iv : zeroIv.data())
                              : Rc4(key, keyBits, work.data(), work.data(), size);
    if (!done) return false;
    *out = SetOutputBuffer(bufferSelector, std::exchange(work, {}));
    *length = size;
    return true;
}

// Only what went wrong unexpectedly is traced: a refused argument is the caller's to report.
bool CSSLEncrypter::EncryptMem2Mem(uint32_t algorithm, const uint8_t* key, const uint8_t* data, uint32_t* length,
                                   uint8_t** out, uint8_t* iv, uint32_t bufferSelector) try {
    return CipherMem2Mem(true, algorithm, key, data, length, out, iv, bufferSelector);
} catch (const std::exception&) {
    TRACE(kTraceFailure, "EncryptMem2Mem  -Caught excpetion");
    return false;
}

// Only what went wrong unexpectedly is traced: a refused argument is the caller's to report.
bool CSSLEncrypter::DecryptMem2Mem(uint32_t algorithm, const uint8_t* key, const uint8_t* data, uint32_t* length,
                                   uint8_t** out, uint8_t* iv, uint32_t bufferSelector) try {
    return CipherMem2Mem(false, algorithm, key, data, length, out, iv, bufferSelector);
} catch (const std::exception&) {
    TRACE(kTraceFailure, "DecryptMem2Mem  -Caught excpetion");
    return false;
}

bool CSSLEncrypter::EncryptToFile(const char* path, uint32_t algorithm, const uint8_t* key, const uint8_t* data,
                                  uint32_t length, uint8_t* iv) try {
    if (!path || !*path || !key || !data || length == 0) return false;
    // A cipher that fails leaves the file as it was, rather than emptied.
    uint8_t* cipher = nullptr;
    const bool written =
        EncryptMem2Mem(algorithm, key, data, &length, &cipher, iv, 0) &&
        File::Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS).Write(ByteView(cipher, length));
    FreeOutputBuffer(0);
    return written;
} catch (const std::exception&) {
    return false;
}

bool CSSLEncrypter::DecryptFromFile(const char* path, uint32_t algorithm, const uint8_t* key, uint8_t** out,
                                    uint32_t* outLength, uint8_t* iv) try {
    if (!out || !outLength) return false;
    *out = nullptr;
    *outLength = 0;
    if (!path || !*path || !key) return false;
    FreeOutputBuffer(0);

    const auto cipher = File::OpenRead(path, 0).ReadToEnd(kMaxLength);
    if (!cipher) return false;
    auto length = static_cast<uint32_t>(cipher->size());
    if (!DecryptMem2Mem(algorithm, key, cipher->data(), &length, out, iv, 0)) return false;
    *outLength = length;
    return true;
} catch (const std::exception&) {
    return false;
}

int CSSLEncrypter::GenerateRandomBytes(uint8_t* out, uint32_t count) {
    if (!out || count > kMaxLength) return 0;
    std::fill_n(out, count, 0);
    if (!StartProviders()) return 0;
    if (!m_bRandSeeded) {
        uint8_t seed[kSeedSize];
        const WipeOnExit wipe(seed);
        if (RAND_priv_bytes(seed, sizeof seed) != 1) return 0;
        RAND_seed(seed, sizeof seed);
        m_bRandSeeded = true;
    }
    return RAND_bytes(out, static_cast<int>(count));
}

bool CSSLEncrypter::IsUserLoggedOn(LogonSessionData* session) {
    *session = FindInteractiveSession();
    return static_cast<bool>(*session);
}

bool CSSLEncrypter::DeriveIdentityKey(Bytes* key, uint32_t* keyLength, uint32_t mode) {
    if (!key || !keyLength) return false;
    std::string text = IdentityText(mode);
    uint8_t digest[SHA_DIGEST_LENGTH];
    const WipeOnExit wipeText(text);
    const WipeOnExit wipeDigest(digest);
    const ByteView material = KeyMaterial(text);
    if (!ComputeHash(eHashSha1, material.data(), static_cast<uint32_t>(material.size()), digest, keyLength)) {
        return false;
    }
    key->assign(digest, digest + *keyLength);
    return true;
}

bool CSSLEncrypter::EncryptWithKey(const uint8_t* key, const uint8_t* data, uint32_t length, uint8_t** out,
                                   uint32_t* outLength, Bytes* integrity, uint32_t bufferSelector) {
    if (!key || !data || length == 0 || !out || !outLength) return false;
    if (integrity) {
        uint32_t size = kIntegritySize;
        integrity->resize(size);
        if (!ComputeHash(eHashSha1, data, length, integrity->data(), &size)) return false;
    }

    Block iv{};
    if (m_bAppendIv && GenerateRandomBytes(iv.data(), kBlockSize) != 1) return false;
    Block chained = iv;
    if (!EncryptMem2Mem(eCipherAes128, key, data, &length, out, chained.data(), bufferSelector)) return false;

    Bytes& cipher = OutputBuffer(bufferSelector);
    if (m_bAppendIv) cipher.insert(cipher.end(), iv.begin(), iv.end());
    *out = cipher.data();
    *outLength = static_cast<uint32_t>(cipher.size());
    return true;
}

bool CSSLEncrypter::DecryptWithKey(const uint8_t* key, const uint8_t* data, uint32_t length, uint8_t** out,
                                   const uint8_t* expectedIntegrity, uint32_t integrityLength, uint32_t plainLength,
                                   uint32_t bufferSelector) {
    if (!key || !data || length == 0 || !out) return false;
    Block iv{};
    if (m_bAppendIv) {
        if (length < kBlockSize) return false;
        length -= kBlockSize;
        std::copy_n(data + length, kBlockSize, iv.begin());
    }
    if (!DecryptMem2Mem(eCipherAes128, key, data, &length, out, iv.data(), bufferSelector)) return false;

    if (expectedIntegrity && !HasIntegrity({*out, length}, plainLength, {expectedIntegrity, integrityLength})) {
        FreeOutputBuffer(bufferSelector);
        *out = nullptr;
        return false;
    }
    return true;
}

bool CSSLEncrypter::EncryptForLogonSession(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* outLength,
                                           Bytes* integrity) {
    const DigestKey key = KeyOfText(IdentityText(eIdentityLogonSession));
    return EncryptWithKey(key.Get(), data, length, out, outLength, integrity, 0);
}

bool CSSLEncrypter::DecryptForLogonSession(const uint8_t* data, uint32_t length, uint8_t** out,
                                           const uint8_t* expectedIntegrity, uint32_t integrityLength,
                                           uint32_t plainLength) {
    const DigestKey key = KeyOfText(IdentityText(eIdentityLogonSession));
    return DecryptWithKey(key.Get(), data, length, out, expectedIntegrity, integrityLength, plainLength, 0);
}

bool CSSLEncrypter::EncryptWithIdentity(const uint8_t* data, uint32_t length, uint8_t** out, uint32_t* outLength,
                                        Bytes* integrity, bool useHardwareProfile, const char* text) {
    const DigestKey key = KeyOfIdentity(useHardwareProfile, text);
    return EncryptWithKey(key.Get(), data, length, out, outLength, integrity, 0);
}

bool CSSLEncrypter::DecryptWithIdentity(const uint8_t* data, uint32_t length, uint8_t** out,
                                        const uint8_t* expectedIntegrity, uint32_t integrityLength,
                                        bool useHardwareProfile, uint32_t plainLength, const char* text) {
    const DigestKey key = KeyOfIdentity(useHardwareProfile, text);
    return DecryptWithKey(key.Get(), data, length, out, expectedIntegrity, integrityLength, plainLength, 0);
}

bool CSSLEncrypter::EncryptPairToHex(const uint8_t* secret, uint32_t secretLength, const uint8_t* data,
                                     uint32_t dataLength, std::string* hexSecret, uint32_t* hexSecretLength,
                                     std::string* hexData, uint32_t* hexDataLength) {
    if (!secret || !hexSecret || !hexSecretLength || !hexData || !hexDataLength) return false;
    // DecryptPairFromHex leaves its secret in buffer 1, which the first cipher replaces.
    Bytes keptSecret(secret, secret + secretLength);
    const WipeOnExit wipe(keptSecret);
    uint8_t* out = nullptr;
    uint32_t outLength = 0;
    const DigestKey dataKey(keptSecret);
    if (!EncryptWithKey(dataKey.Get(), data, dataLength, &out, &outLength, nullptr, 1)) return false;
    const DigestKey secretKey(OutputBuffer(1));
    if (!EncryptWithKey(secretKey.Get(), keptSecret.data(), secretLength, &out, &outLength, nullptr, 0)) return false;

    *hexSecret = ToHex(OutputBuffer(0), HexCase::Upper);
    *hexData = ToHex(OutputBuffer(1), HexCase::Upper);
    *hexSecretLength = static_cast<uint32_t>(hexSecret->size() + 1);
    *hexDataLength = static_cast<uint32_t>(hexData->size() + 1);
    return true;
}

bool CSSLEncrypter::DecryptPairFromHex(const char* hexSecret, uint32_t hexSecretLength, const char* hexData,
                                       uint32_t hexDataLength, uint8_t** secretOut, uint8_t** dataOut,
                                       uint32_t secretLength) {
    const auto secretCipher = CipherFromHex(hexSecret, hexSecretLength);
    const auto dataCipher = CipherFromHex(hexData, hexDataLength);
    if (!secretCipher || !dataCipher) return false;

    const auto decrypt = [this](ByteView keySource, const Bytes& cipher, uint8_t** out, uint32_t bufferSelector) {
        return DecryptWithKey(DigestKey(keySource).Get(), cipher.data(), static_cast<uint32_t>(cipher.size()), out,
                              nullptr, 0, 0, bufferSelector);
    };
    return decrypt(*dataCipher, *secretCipher, secretOut, 1) && secretLength <= OutputBuffer(1).size() &&
           decrypt({*secretOut, secretLength}, *dataCipher, dataOut, 0);
}

bool CSSLEncrypter::EvpEncrypt(const uint8_t* key, const uint8_t* data, uint32_t length, Bytes* out,
                               const uint8_t* iv) {
    if (!key || !data || !out || length > kMaxLength) return false;
    const CipherContext context = NewCipherContext();
    if (!context || !EVP_EncryptInit(context.Get(), EVP_aes_128_cbc(), key, iv)) {
        TRACE(kTraceFailure, "EVP_EncryptInit failed");
        return false;
    }

    Bytes cipher(length + kBlockSize);
    int body = 0;
    int tail = 0;
    if (!EVP_EncryptUpdate(context.Get(), cipher.data(), &body, data, static_cast<int>(length)) ||
        !EVP_EncryptFinal(context.Get(), cipher.data() + body, &tail)) {
        return false;
    }
    cipher.resize(body + tail);
    *out = std::move(cipher);
    return true;
}

bool CSSLEncrypter::EvpDecrypt(const uint8_t* key, const uint8_t* data, uint32_t length, Bytes* out,
                               const uint8_t* iv) {
    if (!key || !data || !out || length > kMaxLength) return false;
    const CipherContext context = NewCipherContext();
    if (!context || !EVP_DecryptInit(context.Get(), EVP_aes_128_cbc(), key, iv)) {
        TRACE(kTraceFailure, "EVP_DecryptInit failed");
        return false;
    }

    Bytes plain(length + kBlockSize);
    const WipeOnExit wipe(plain);
    int body = 0;
    int tail = 0;
    if (!EVP_DecryptUpdate(context.Get(), plain.data(), &body, data, static_cast<int>(length))) {
        TRACE(kTraceFailure, "EVP_DecryptUpdate failed");
        return false;
    }
    if (!EVP_DecryptFinal(context.Get(), plain.data() + body, &tail)) {
        TRACE(kTraceFailure, "EVP_DecryptFinal failed");
        return false;
    }
    out->assign(plain.begin(), plain.begin() + body + tail);
    // An empty plain text is reported with the length of the input.
    if (out->empty()) out->resize(length);
    return true;
}

void CSSLEncrypter::BytesToHex(const uint8_t* bytes, std::string& text, uint32_t count) {
    text += ToHex({bytes, count}, HexCase::Upper);
}

void CSSLEncrypter::HexToBytes(const char* text, uint32_t textLength, uint8_t* out, uint32_t* count) {
    CProfileMgrUtil::HexToBytes(text, textLength, out, count);
}

}  // namespace tarnex
