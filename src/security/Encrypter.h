// The suite's reversible scrambler for short texts. It hides a text from a glance, and from nothing more.
#pragma once

#include <string>

#include "platform/Bytes.h"

namespace tarnex {

// A result lies in the object and is valid until its next call, whose input it may be.
//
// A scrambled text is hexadecimal: a random start in the key table, then each byte XOR-ed with the table and followed
// by a random filler byte, then a 16-bit checksum of the digits before it.
class CEncrypter {
public:
    CEncrypter() = default;
    CEncrypter(const CEncrypter&) = delete;
    CEncrypter& operator=(const CEncrypter&) = delete;
    virtual ~CEncrypter();

    virtual uint32_t Checksum(const char* text, int length);
    virtual const char* FormatHex(uint32_t value, uint32_t width);

    // Null for more than 255 characters.
    const char* BytesToHex(const char* text);
    // Takes upper-case digits and leaves zero bytes out. Null for a result of more than 511 characters.
    const char* HexToBytes(const char* hex);

    // Null for a null text and for more than 126 bytes of data.
    const char* Encrypt(const char* text);
    const char* EncryptHex(const char* hex);

    // The text itself when it is `plainLength` long or shorter than a checksum; `failText` when it is damaged.
    const char* Decrypt(const char* text, const char* failText, int plainLength);
    const char* DecryptHex(const char* text, const char* failText, int plainLength);

private:
    enum class Output { Text, Hex };

    const char* Scramble(ByteView data);
    const char* Unscramble(const char* text, const char* failText, int plainLength, Output output);
    // Wipes `result`, which may be a secret.
    const char* TakeResult(std::string& result);

    // A text of the scrambler's own that none of these functions fills: it stays empty.
    std::string m_strText;
    char m_szResult[512] = {};
};

}  // namespace tarnex
