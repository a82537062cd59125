#include <array>
#include <new>

#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "security/ProfileMgrUtil.h"
#include "security/SSLEncrypter.h"
#include "suite/Names.h"

namespace tarnex {
namespace {

constexpr uint32_t kBlobVersion = 1;
constexpr uint32_t kHeaderCount = 35;
constexpr uint32_t kNotEnciphered = 0;
// The blob's text, with its terminator, must have a 32-bit length.
constexpr uint32_t kMaxDataLength = (UINT32_MAX - 1) / 2 - kHeaderCount;

constexpr char kSecuritySubKey[] = "Security";
constexpr char kKeyValueName[] = "UserDataKey";
constexpr uint8_t kDefaultKey[16] = {0x5B, 0xE2, 0x17, 0x9C, 0x40, 0xD8, 0x6A, 0xF3,
                                     0x21, 0x8E, 0xB5, 0x0D, 0x74, 0xC9, 0x36, 0xAF};

constexpr DWORD kFallbackVolumeSerial = 0x51E17A0C;

// With room for the longest cipher's key: AES-192 takes the 16 bytes and eight zeros.
using Key = std::array<uint8_t, 24>;
using Digest = std::array<uint8_t, sizeof(UserDataBlob::digest)>;

// A key that is set but unusable must not quietly give way to the default, which is no secret.
bool ReadKey(Key& key) {
    Bytes value;
    const WipeOnExit wipe(value);
    CRegApi settings;
    LSTATUS status = settings.OpenKey(HKEY_LOCAL_MACHINE, JoinPath(kSuiteKey, kSecuritySubKey), KEY_QUERY_VALUE);
    if (status == ERROR_SUCCESS) status = settings.QueryValue(kKeyValueName, value);
    if (status == ERROR_FILE_NOT_FOUND) value.assign(std::begin(kDefaultKey), std::end(kDefaultKey));
    if (value.size() != sizeof kDefaultKey) return false;
    std::ranges::copy(value, key.begin());
    return true;
}

bool RunCipher(decltype(&CSSLEncrypter::EncryptMem2Mem) cipher, uint32_t algorithm, ByteView in, uint8_t* out) {
    if (in.empty()) return true;
    Key key{};
    const WipeOnExit wipe(key);
    if (!ReadKey(key)) return false;
    CSSLEncrypter encrypter;
    uint32_t length = static_cast<uint32_t>(in.size());
    uint8_t* result = nullptr;
    if (!(encrypter.*cipher)(algorithm, key.data(), in.data(), &length, &result, nullptr, 0)) return false;
    std::copy_n(result, in.size(), out);
    return true;
}

std::optional<Digest> DigestOf(ByteView data) {
    // The encrypter refuses to digest nothing, so here is the start of that SHA-1.
    if (data.empty()) {
        return Digest{0xDA, 0x39, 0xA3, 0xEE, 0x5E, 0x6B, 0x4B, 0x0D, 0x32, 0x55, 0xBF, 0xEF, 0x95, 0x60, 0x18, 0x90};
    }
    Digest digest;
    uint32_t size = digest.size();
    if (!CSSLEncrypter::ComputeHash(eHashSha1, data.data(), static_cast<uint32_t>(data.size()), digest.data(), &size)) {
        return std::nullopt;
    }
    return digest;
}

// Nothing unless the blob is as long as its head says.
template <class Byte>
std::optional<std::span<Byte>> DataOf(std::span<Byte> blob) {
    if (blob.size() < kHeaderCount) return std::nullopt;
    const uint32_t length = ReadRecord<UserDataBlob>(blob)->dataLength;
    if (length > blob.size() - kHeaderCount) return std::nullopt;
    return blob.subspan(sizeof(UserDataBlob), length);
}

// Hands the decoded blob to `use`, which gives the result, and wipes it afterwards.
template <class Use>
uint32_t WithDecodedBlob(const char* text, uint32_t textLength, Use use) try {
    if (textLength == UINT32_MAX) return kProfileNoMemory;
    uint32_t size = textLength + 1;
    Bytes buffer(size);
    const WipeOnExit wipe(buffer);
    if (!CProfileMgrUtil::DecodeUserDataBlob(text, buffer.data(), &size)) return kCardexCorrupt;
    return use(ByteView(buffer).first(size));
} catch (const std::bad_alloc&) {
    return kProfileNoMemory;
}

}  // namespace

Bytes CProfileMgrUtil::AllocUserDataBlob(uint32_t length) try {
    if (length > kMaxDataLength) return {};
    Bytes blob(kHeaderCount + length);
    const UserDataBlob head{kBlobVersion, kHeaderCount, length, eCipherRc4_128, {}};
    std::ranges::copy(BytesOf(head), blob.begin());
    return blob;
} catch (const std::bad_alloc&) {
    return {};
}

uint32_t CProfileMgrUtil::ComputeUserDataHash(ByteSpan blob) {
    const auto data = DataOf(blob);
    const auto digest = data ? DigestOf(*data) : std::nullopt;
    if (!digest) return kProfileHashFailed;
    std::ranges::copy(*digest, blob.begin() + offsetof(UserDataBlob, digest));
    return kCardexOk;
}

bool CProfileMgrUtil::VerifyUserDataHash(ByteView blob) {
    const auto data = DataOf(blob);
    const auto digest = data ? DigestOf(*data) : std::nullopt;
    return digest && std::ranges::equal(*digest, blob.subspan(offsetof(UserDataBlob, digest), digest->size()));
}

std::optional<std::string> CProfileMgrUtil::EncryptUserData(const uint8_t* data, uint32_t length) try {
    if (!data) return std::nullopt;
    Bytes blob = AllocUserDataBlob(length);
    const WipeOnExit wipe(blob);
    const auto payload = DataOf(ByteSpan(blob));
    if (!payload) return std::nullopt;
    std::copy_n(data, length, payload->begin());
    if (ComputeUserDataHash(blob) != kCardexOk) return std::nullopt;
    if (!RunCipher(&CSSLEncrypter::EncryptMem2Mem, eCipherRc4_128, *payload, payload->data())) return std::nullopt;
    return ToHex(blob, HexCase::Upper);
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

bool CProfileMgrUtil::DecodeUserDataBlob(const char* text, uint8_t* blob, uint32_t* size) {
    if (!text || !size) return false;
    const size_t textLength = std::strlen(text);
    if (textLength > *size) {
        *size = static_cast<uint32_t>(std::min<size_t>(textLength, UINT32_MAX));
        return false;
    }
    if (!blob) return false;
    HexToBytes(text, static_cast<uint32_t>(textLength), blob, size);

    const ByteSpan decoded(blob, *size);
    const auto data = DataOf(decoded);
    if (!data) return false;
    const uint32_t algorithm = ReadRecord<UserDataBlob>(decoded)->algorithm;
    if (algorithm == kNotEnciphered) return true;
    return algorithm <= eCipherRc4_128 && RunCipher(&CSSLEncrypter::DecryptMem2Mem, algorithm, *data, data->data());
}

uint32_t CProfileMgrUtil::VerifyUserData(const char* text, uint32_t textLength, uint32_t* verified) {
    if (!text || textLength == 0 || !verified) return kProfileNullPointer;
    *verified = false;
    return WithDecodedBlob(text, textLength, [&](ByteView blob) {
        *verified = VerifyUserDataHash(blob);
        return kCardexOk;
    });
}

uint32_t CProfileMgrUtil::DecryptUserData(const char* text, uint32_t textLength, int verify, uint8_t* out,
                                          uint32_t outSize) {
    if (!text || textLength == 0 || !out) return kProfileNullPointer;
    return WithDecodedBlob(text, textLength, [&](ByteView blob) {
        if (verify && !VerifyUserDataHash(blob)) return kCardexCorrupt;
        const ByteView data = *DataOf(blob);
        if (data.size() > outSize) return kProfileBufferTooSmall;
        std::ranges::copy(data, out);
        return kCardexOk;
    });
}

DWORD CProfileMgrUtil::EncryptUserDataToBuffer(const uint8_t* data, uint32_t length, uint8_t* out) {
    if (!data || !out) return ERROR_INVALID_PARAMETER;
    const ByteView plain(data, length);
    const bool done = DigestOf(plain) && RunCipher(&CSSLEncrypter::EncryptMem2Mem, eCipherRc4_128, plain, out);
    return done ? ERROR_SUCCESS : ERROR_CREATE_FAILED;
}

DWORD CProfileMgrUtil::DecryptUserDataToBuffer(const uint8_t* data, uint32_t length, uint8_t* out) {
    if (!data || !out) return ERROR_INVALID_PARAMETER;
    const bool done = RunCipher(&CSSLEncrypter::DecryptMem2Mem, eCipherRc4_128, {data, length}, out);
    return done ? ERROR_SUCCESS : ERROR_CREATE_FAILED;
}

uint32_t CProfileMgrUtil::GetSystemVolumeSerialText(char* out, uint32_t size) {
    if (!out) return 1;
    const std::string windows = WindowsFolder().value_or("");
    const std::string root = windows.substr(0, 2) + "\\";
    DWORD serial = 0;
    if (windows.empty() || !GetVolumeInformationA(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        serial = kFallbackVolumeSerial;
    }
    SetFieldCut(out, size, std::to_string(serial));
    return 0;
}

}  // namespace tarnex
