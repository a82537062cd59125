#include "security/CapiEncrypter.h"

#include "platform/File.h"
#include "tests/security/RecordBytes.h"

namespace tarnex::test {
namespace {

uint32_t CodeThrownBy(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const CCapiEncrypterException& exception) {
        return exception.m_dwCode;
    }
    return 0;
}

Bytes Encrypt(CCapiEncrypter& encrypter, ByteView plain) {
    Bytes cipher(plain.size(), 0xCC);
    uint32_t length = 1;
    encrypter.EncryptPlaintext(plain.data(), plain.size(), cipher.data(), &length);
    EXPECT_EQ(length, plain.size());
    return cipher;
}

// The key stream is that of RC4 under the first 5 bytes of the password's SHA-1 and 11 zero bytes.
TEST(CapiEncrypter, GivesTheKnownKeyStreamAndRestartsItAfterAFinalBlock) {
    CCapiEncrypter encrypter("password");
    const Bytes stream = Encrypt(encrypter, Bytes(1008));
    EXPECT_EQ(Bytes(stream.begin() + 1000, stream.end()), Hex("824718FB3BEB2225"));
    EXPECT_EQ(Encrypt(encrypter, Bytes(8)), Hex("1CEC75EE4A35D66D"));

    Encrypt(encrypter, Bytes(1000));
    EXPECT_EQ(Encrypt(encrypter, Bytes(8)), Hex("824718FB3BEB2225"));

    CCapiEncrypter other("Password");
    EXPECT_NE(Encrypt(other, Bytes(8)), Hex("1CEC75EE4A35D66D"));
}

TEST(CapiEncrypter, EveryFormAgreesAroundTheBlockSize) {
    const std::string folder = ScratchFolder();
    const std::string plainPath = folder + "plain", cipherPath = folder + "cipher", backPath = folder + "back";
    for (const uint32_t size : {2500, 2000, 1001, 999, 0}) {
        SCOPED_TRACE(size);
        const std::string plain = Letters(size, size);
        CCapiEncrypter first("key");
        const Bytes cipherBytes = Encrypt(first, TextBytes(plain));
        const std::string cipher(BytesText(cipherBytes));

        WriteFileText(plainPath, plain);
        CCapiEncrypter("key").EncryptFileToFile(plainPath.c_str(), cipherPath.c_str());
        CCapiEncrypter("key").DecryptFileToFile(cipherPath.c_str(), backPath.c_str());
        EXPECT_EQ(ReadFileText(cipherPath), cipher);
        EXPECT_EQ(ReadFileText(backPath), plain);

        Bytes out;
        uint32_t length = 1;
        const auto expectResult = [&](const std::string& expected) {
            EXPECT_EQ(std::exchange(length, 1), size);
            EXPECT_TRUE(SameBytes(out, TextBytes(Padded(expected, size + 2001))));
            CCapiEncrypter::FreeBuffer(out);
        };
        // One object will do: each of these but the last ends with a final block.
        CCapiEncrypter encrypter("key");
        encrypter.EncryptPlaintext(TextBytes(plain).data(), size, out, &length);
        expectResult(cipher);
        encrypter.DecryptCiphertext(cipherBytes.data(), size, out, &length);
        expectResult(plain);
        encrypter.EncryptFileToBuffer(plainPath.c_str(), out, &length);
        expectResult(cipher);
        encrypter.DecryptFileToBuffer(cipherPath.c_str(), out, &length);
        expectResult(plain);
    }
}

TEST(CapiEncrypter, AFailureIsTracedAndThrownWithItsCode) {
    const std::string folder = ScratchFolder();
    const std::string filePath = folder + "file", missingPath = folder + "no\\file";
    const char* file = filePath.c_str();
    const char* missing = missingPath.c_str();
    EXPECT_EQ(CCapiEncrypter::WriteTextToFile(file, "text"), 1u);
    EXPECT_EQ(CCapiEncrypter::WriteTextToFile(missing, "text"), 0xFFFFFFFFu);
    sim::Fail("CryptEncrypt", NTE_FAIL);
    sim::Fail("CryptDecrypt", NTE_FAIL);

    CCapiEncrypter emptied("key");
    CCapiEncrypter cipher(std::move(emptied));
    uint8_t in[4] = {}, out[4];
    Bytes buffer;
    uint32_t length = 7;
    const struct {
        uint32_t code;
        std::string method;
        std::function<void()> operation;
    } cases[] = {
        {1003, "CCapiEncrypter", [] { CCapiEncrypter(nullptr); }},
        {1004, "EncryptPlaintext", [&] { emptied.EncryptPlaintext(in, 4, out, &length); }},
        {1012, "EncryptPlaintext", [&] { cipher.EncryptPlaintext(in, 4, out, &length); }},
        {1008, "DecryptCiphertext", [&] { cipher.DecryptCiphertext(in, 4, out, &length); }},
        {1007, "EncryptPlaintext", [&] { cipher.EncryptPlaintext(in, 0xFFFFF82E, buffer, &length); }},
        {1007, "DecryptCiphertext", [&] { cipher.DecryptCiphertext(in, 0xFFFFFFFF, buffer, &length); }},
        {1010, "EncryptFileToBuffer", [&] { cipher.EncryptFileToBuffer(missing, buffer, &length); }},
        {1005, "DecryptFileToBuffer", [&] { cipher.DecryptFileToBuffer(missing, buffer, &length); }},
        {1008, "DecryptFileToBuffer", [&] { cipher.DecryptFileToBuffer(file, buffer, &length); }},
        {1005, "EncryptFileToFile", [&] { cipher.EncryptFileToFile(file, file); }},
        {1010, "DecryptFileToFile", [&] { cipher.DecryptFileToFile(file, missing); }},
    };
    for (const auto& [code, method, operation] : cases) {
        const std::string line = "CCapiEncrypter::" + method + ": Exception caught in catch all block.";
        const size_t before = Occurrences(TraceLog(), line);
        EXPECT_EQ(CodeThrownBy(operation), code) << method;
        EXPECT_EQ(Occurrences(TraceLog(), line), before + 1) << method;
    }
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(ReadFileText(filePath), "text");
    EXPECT_TRUE(DeleteFileA(file)) << "the file was left open";
}

}  // namespace
}  // namespace tarnex::test
