#include "security/Encrypter.h"

#include <cstdlib>

#include "platform/Format.h"
#include "platform/Text.h"
#include "security/LeadingHex.h"

namespace tarnex {
namespace {

// Stored texts can be read only with this very table.
constexpr uint8_t kKeyTable[64] = {0xBF, 0xC3, 0x53, 0x10, 0x7A, 0x1C, 0x6D, 0x13, 0x0E, 0x8A, 0x38, 0xC9, 0xEB,
                                   0x31, 0x0E, 0x72, 0x84, 0x39, 0x01, 0x58, 0x68, 0xD9, 0xC0, 0x86, 0x43, 0xB7,
                                   0x3A, 0xB2, 0xEC, 0x62, 0xBC, 0xB9, 0x43, 0x4B, 0xA9, 0x2F, 0x7E, 0x6F, 0x25,
                                   0x38, 0x4A, 0xC6, 0x2D, 0x49, 0x9E, 0xE0, 0x8A, 0x11, 0x53, 0xE5, 0x71, 0x19,
                                   0x05, 0x88, 0xFF, 0x1A, 0x4B, 0x47, 0xA0, 0x68, 0x7B, 0xAC, 0x86, 0xD6};

constexpr size_t kIndexDigits = 2;
constexpr size_t kDigitsPerByte = 4;
constexpr size_t kChecksumDigits = 4;
constexpr size_t kMaxDataBytes = 126;

size_t NextIndex(size_t index) { return index + 1 < std::size(kKeyTable) ? index + 1 : 0; }

int DigitValue(char digit) { return digit >= '0' && digit <= '9' ? digit - '0' : digit - 'A' + 10; }

}  // namespace

CEncrypter::~CEncrypter() { Wipe(WritableBytesOf(m_szResult)); }

uint32_t CEncrypter::Checksum(const char* text, int length) {
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i) sum += static_cast<int8_t>(text[i]);
    return sum;
}

const char* CEncrypter::FormatHex(uint32_t value, uint32_t width) {
    std::string digits = Format("%X", value);
    const size_t padded = std::min<size_t>(width, sizeof m_szResult - 1);
    if (digits.size() < padded) digits.insert(0, padded - digits.size(), '0');
    return TakeResult(digits);
}

const char* CEncrypter::BytesToHex(const char* text) {
    if (!text) return nullptr;
    std::string hex = ToHex(TextBytes(text), HexCase::Upper);
    return TakeResult(hex);
}

const char* CEncrypter::HexToBytes(const char* hex) {
    if (!hex) return nullptr;
    const std::string_view digits = hex;
    std::string text;
    text.reserve(digits.size() / 2);
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        if (const auto byte = static_cast<char>(DigitValue(digits[i]) * 16 + DigitValue(digits[i + 1]))) text += byte;
    }
    return TakeResult(text);
}

const char* CEncrypter::Encrypt(const char* text) {
    if (!text) return nullptr;
    std::string data = text;
    const WipeOnExit wipe(data);
    return Scramble(TextBytes(data));
}

const char* CEncrypter::EncryptHex(const char* hex) {
    if (!hex) return nullptr;
    const std::string_view digits = hex;
    Bytes data((digits.size() + 1) / 2);
    const WipeOnExit wipe(data);
    LeadingHexPairs(digits, data);
    return Scramble(data);
}

const char* CEncrypter::Decrypt(const char* text, const char* failText, int plainLength) {
    return Unscramble(text, failText, plainLength, Output::Text);
}

const char* CEncrypter::DecryptHex(const char* text, const char* failText, int plainLength) {
    return Unscramble(text, failText, plainLength, Output::Hex);
}

const char* CEncrypter::Scramble(ByteView data) {
    if (data.size() > kMaxDataBytes) return nullptr;
    size_t index = std::rand() % std::size(kKeyTable);
    std::string scrambled = FormatHex(static_cast<uint32_t>(index), kIndexDigits);
    scrambled.reserve(sizeof m_szResult);
    for (const uint8_t byte : data) {
        scrambled += FormatHex(byte ^ kKeyTable[index], 2);
        scrambled += FormatHex(std::rand() % 255, 2);
        index = NextIndex(index);
    }
    scrambled += FormatHex(Checksum(scrambled.c_str(), static_cast<int>(scrambled.size())), kChecksumDigits);
    return TakeResult(scrambled);
}

const char* CEncrypter::Unscramble(const char* text, const char* failText, int plainLength, Output output) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    if (length < kChecksumDigits || (plainLength > 0 && length == static_cast<size_t>(plainLength))) return text;
    // No scrambled text has any other length. Without this, a plain "0000" would pass for one and be lost.
    if (length >= sizeof m_szResult || length % kDigitsPerByte != kIndexDigits) return failText;

    // A copy, since the text may be our last result, which FormatHex overwrites.
    std::string copy = text;
    const WipeOnExit wipe(copy);
    const std::string_view scrambled = copy;
    const size_t bodyEnd = length - kChecksumDigits;
    if (LeadingHex(scrambled.substr(bodyEnd)) != Checksum(copy.c_str(), static_cast<int>(bodyEnd))) return failText;

    std::string plain;
    plain.reserve(sizeof m_szResult);
    size_t index = LeadingHex(scrambled.substr(0, kIndexDigits));
    for (size_t at = kIndexDigits; at < bodyEnd; at += kDigitsPerByte) {
        uint32_t byte = LeadingHex(scrambled.substr(at, 2));
        if (index < std::size(kKeyTable)) byte ^= kKeyTable[index];
        if (output == Output::Hex) {
            plain += FormatHex(byte, 2);
        } else {
            plain += static_cast<char>(byte);
        }
        index = NextIndex(index);
    }
    return TakeResult(plain);
}

const char* CEncrypter::TakeResult(std::string& result) {
    const WipeOnExit wipe(result);
    return SetField(m_szResult, result) ? m_szResult : nullptr;
}

}  // namespace tarnex
