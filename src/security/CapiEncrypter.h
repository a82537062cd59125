// RC4 under a 40-bit key that CryptoAPI derives from a password. It is weak, but it is what the suite's stored
// profiles are enciphered with.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include "platform/Bytes.h"
#include "platform/Handle.h"

namespace tarnex {

class CCapiEncrypterException {
public:
    explicit CCapiEncrypterException(uint32_t code) : m_dwCode(code) {}
    virtual ~CCapiEncrypterException() = default;

    uint32_t m_dwCode;
};

template <uint32_t Code>
class CCapiEncrypterError : public CCapiEncrypterException {
public:
    CCapiEncrypterError() : CCapiEncrypterException(Code) {}
};

using CNotAcquireCryptoProviderException = CCapiEncrypterError<1001>;
using CNotCreateHashObjectException = CCapiEncrypterError<1002>;
using CNotHashRandomKeyException = CCapiEncrypterError<1003>;
using CNotDeriveKeyException = CCapiEncrypterError<1004>;
using CNotOpenCiphertextFileException = CCapiEncrypterError<1005>;
using CNoMoreMemoryException = CCapiEncrypterError<1006>;
using CNoMem4PlaintextException = CCapiEncrypterError<1007>;
using CNotDecryptException = CCapiEncrypterError<1008>;
using CReadCiphertextFileException = CCapiEncrypterError<1009>;
using CNotOpenPlaintextFileException = CCapiEncrypterError<1010>;
using CWritePlaintextFileException = CCapiEncrypterError<1011>;
using CNotEncryptException = CCapiEncrypterError<1012>;
using CReadPlaintextFileException = CCapiEncrypterError<1013>;
using CWriteCiphertextFileException = CCapiEncrypterError<1014>;
using CNotGenRandomDataException = CCapiEncrypterError<1015>;

inline void ReleaseCryptProvider(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }

// Failures are traced and thrown as a CCapiEncrypterException. A ciphertext is as long as its plaintext.
class CCapiEncrypter {
public:
    explicit CCapiEncrypter(const char* password);
    CCapiEncrypter(CCapiEncrypter&&) = default;
    virtual ~CCapiEncrypter() = default;

    // Into `length` bytes of the caller's, which must not overlap the input. After a length that is a positive multiple
    // of 1000 the key stream goes on in the next operation; after every other operation it starts again.
    void EncryptPlaintext(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength);
    void DecryptCiphertext(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength);

    // Into a new buffer, in which 2001 zero bytes follow the result.
    void EncryptPlaintext(const uint8_t* in, uint32_t length, Bytes& out, uint32_t* outLength);
    void DecryptCiphertext(const uint8_t* in, uint32_t length, Bytes& out, uint32_t* outLength);
    void EncryptFileToBuffer(const char* path, Bytes& out, uint32_t* outLength);
    void DecryptFileToBuffer(const char* path, Bytes& out, uint32_t* outLength);
    // Wipes such a buffer and gives its memory back.
    static void FreeBuffer(Bytes& buffer);

    void EncryptFileToFile(const char* plaintextPath, const char* ciphertextPath);
    void DecryptFileToFile(const char* ciphertextPath, const char* plaintextPath);

    static void GenRandomData(uint8_t* buffer, uint32_t length);
    // All ones when the file cannot be created, 0 when it cannot be written, else 1. Throws nothing.
    static uint32_t WriteTextToFile(const char* path, const char* text);

private:
    void Initialize(const char* password);
    HCRYPTKEY CheckedKey() const;

    // In this order, so that the key goes before its provider.
    Owned<HCRYPTPROV, ReleaseCryptProvider> m_hProv;
    Owned<HCRYPTKEY, CryptDestroyKey> m_hKey;
};

uint8_t* ZeroFill(uint8_t* buffer, uint64_t length);

}  // namespace tarnex
