#include "security/SSLEncrypter.h"

#include "platform/Security.h"
#include "platform/Text.h"
#include "sim/state/Sessions.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

// From NIST SP 800-38A.
constexpr char kAesKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr char kAesIv[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kAesPlain[] = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";
constexpr char kAesCipher[] = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2";

const uint8_t* Raw(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

std::string Digest16(const std::string& text) {
    uint8_t digest[16];
    uint32_t length = sizeof digest;
    EXPECT_TRUE(CSSLEncrypter::ComputeHash(1, Raw(text.c_str()), text.size(), digest, &length));
    return ToHex(digest, HexCase::Lower);
}

std::string IdentityKey(uint32_t mode) {
    Bytes key;
    uint32_t length = 16;
    return CSSLEncrypter::DeriveIdentityKey(&key, &length, mode) ? ToHex(key, HexCase::Lower) : "none";
}

sim::Node AddLogonSession(const std::string& id, DWORD type) {
    const sim::Node session = sim::LogonSessions().Child(id);
    session.Set("Type", type);
    session.Set("Time", 305419896);
    session.Set("Sid", "S-1-5-21-1-2-3-1001");
    return session;
}

class SslEncrypter : public testing::Test {
protected:
    std::string OutHex() const { return ToHex({m_out, m_length}, HexCase::Lower); }
    Bytes OutBytes() const { return {m_out, m_out + m_length}; }

    CSSLEncrypter m_ssl;
    const Bytes m_key = Hex(kAesKey);
    uint8_t* m_out = nullptr;
    uint32_t m_length = 0;
};

TEST_F(SslEncrypter, Sha1IsCutToTheRoomGivenAndAFailureGivesNoLength) {
    const std::string abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const struct {
        uint32_t type, length, room;
        std::string digest;
    } cases[] = {{1, 3, 64, abc}, {1, 3, 16, abc.substr(0, 32)}, {3, 3, 64, ""}, {1, 0, 64, ""}, {1, 3, 0, ""}};
    for (auto [type, length, room, digest] : cases) {
        Bytes out(64);
        EXPECT_EQ(m_ssl.ComputeHash(type, Raw("abc"), length, out.data(), &room), !digest.empty());
        EXPECT_EQ(room, digest.size() / 2);
        digest.resize(128, '0');
        EXPECT_EQ(out, Hex(digest));
    }
}

TEST_F(SslEncrypter, HmacMatchesRfc2202And4231) {
    const auto hmac = [&](uint32_t type, uint32_t keyLength, uint32_t room) -> std::string {
        uint8_t out[64];
        if (!m_ssl.ComputeHmac(type, Raw("Jefe"), keyLength, Raw("what do ya want for nothing?"), 28, out, &room)) {
            return "none";
        }
        return ToHex({out, room}, HexCase::Lower);
    };
    EXPECT_EQ(hmac(1, 4, 64), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(hmac(3, 4, 16), "5bdcc146bf60754e6a042426089575c7");
    EXPECT_EQ(hmac(2, 4, 64), "none");
    EXPECT_EQ(hmac(1, 0, 64), "none");
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"Digest Length in ComputeHMAC : 10", "Hash Length in ComputeHMAC : 20",
                                             "Invalid Parameter CSSLEncrypter::ComputeHmac", "Caught an exception:"}));
}

TEST_F(SslEncrypter, CiphersMatchNistAndRfc6229) {
    const struct {
        uint32_t algorithm;
        std::string key, plain, cipher;
    } cases[] = {
        {1, kAesKey, kAesPlain, kAesCipher},
        {2, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", kAesPlain,
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"},
        {3, "0102030405", "00000000000000", "b2396305f03dc0"},
        {4, "0102030405060708090a0b0c0d0e0f10", "00000000000000", "9ac7cc9a609d1e"},
    };
    for (const auto& [algorithm, key, plain, cipher] : cases) {
        m_length = plain.size() / 2;
        ASSERT_TRUE(m_ssl.EncryptMem2Mem(algorithm, Hex(key).data(), Hex(plain).data(), &m_length, &m_out,
                                         Hex(kAesIv).data(), 0));
        EXPECT_EQ(OutHex(), cipher);
        // From the very buffer that takes the result.
        ASSERT_TRUE(m_ssl.DecryptMem2Mem(algorithm, Hex(key).data(), m_out, &m_length, &m_out, Hex(kAesIv).data(), 0));
        EXPECT_EQ(OutHex(), plain);
    }
}

TEST_F(SslEncrypter, AesPadsWithZerosUnderAZeroIvAndDecryptsOnlyWholeBlocks) {
    m_length = 17;
    ASSERT_TRUE(m_ssl.EncryptMem2Mem(1, m_key.data(), Hex(kAesPlain).data(), &m_length, &m_out, nullptr, 0));
    ASSERT_EQ(m_length, 32u);
    const uint8_t* cipher = m_out;
    ASSERT_TRUE(m_ssl.DecryptMem2Mem(1, m_key.data(), cipher, &m_length, &m_out, nullptr, 1));
    EXPECT_EQ(OutHex(), "6bc1bee22e409f96e93d7e117393172aae000000000000000000000000000000");
    // The published ECB block, still there although buffer 1 was written since.
    EXPECT_EQ(ToHex({cipher, 16}, HexCase::Lower), "3ad77bb40d7a3660a89ecaf32466ef97");

    for (auto [algorithm, length] : {std::pair{0u, 16u}, {5, 16}, {1, 0}, {1, 0xFFFFFFF1}}) {
        EXPECT_FALSE(m_ssl.EncryptMem2Mem(algorithm, m_key.data(), cipher, &length, &m_out, nullptr, 1));
        EXPECT_FALSE(m_ssl.DecryptMem2Mem(algorithm, m_key.data(), cipher, &length, &m_out, nullptr, 1));
    }
    m_length = 17;
    EXPECT_FALSE(m_ssl.DecryptMem2Mem(1, m_key.data(), cipher, &m_length, &m_out, nullptr, 1));
    // Refusals are answers, not faults.
    EXPECT_FALSE(Contains(TraceLog(), "Mem2Mem  -Caught excpetion"));
}

TEST_F(SslEncrypter, AFileIsReadBackAsItWasWritten) {
    const std::string path = ScratchFolder() + "secret";
    EXPECT_FALSE(m_ssl.DecryptFromFile(path.c_str(), 1, m_key.data(), &m_out, &m_length));

    ASSERT_TRUE(m_ssl.EncryptToFile(path.c_str(), 1, m_key.data(), Hex(kAesPlain).data(), 32, Hex(kAesIv).data()));
    EXPECT_EQ(ToHex(TextBytes(ReadFileText(path)), HexCase::Lower), kAesCipher);
    ASSERT_TRUE(m_ssl.DecryptFromFile(path.c_str(), 1, m_key.data(), &m_out, &m_length, Hex(kAesIv).data()));
    EXPECT_EQ(OutHex(), kAesPlain);

    ASSERT_TRUE(m_ssl.EncryptToFile(path.c_str(), 4, m_key.data(), Raw("abc"), 3, nullptr));
    // A cipher that fails leaves the file that is there.
    EXPECT_FALSE(m_ssl.EncryptToFile(path.c_str(), 5, m_key.data(), Raw("xyz"), 3, nullptr));
    ASSERT_TRUE(m_ssl.DecryptFromFile(path.c_str(), 4, m_key.data(), &m_out, &m_length));
    EXPECT_EQ(OutHex(), "616263");
    EXPECT_FALSE(m_ssl.DecryptFromFile(path.c_str(), 1, m_key.data(), &m_out, &m_length));
    EXPECT_TRUE(m_out == nullptr && m_length == 0);
}

TEST_F(SslEncrypter, AnAppendedIvIsRandomAndIsTheOneThatWasUsed) {
    m_ssl.SetAppendIv(true);
    ASSERT_TRUE(m_ssl.EncryptWithKey(m_key.data(), Raw("abc"), 3, &m_out, &m_length, nullptr, 1));
    const Bytes first = OutBytes();
    ASSERT_EQ(first.size(), 32u);
    ASSERT_TRUE(m_ssl.EncryptWithKey(m_key.data(), Raw("abc"), 3, &m_out, &m_length, nullptr, 1));
    EXPECT_NE(OutBytes(), first);

    ASSERT_TRUE(m_ssl.DecryptWithKey(m_key.data(), first.data(), 32, &m_out, nullptr, 0, 0, 0));
    EXPECT_EQ(BytesText({m_out, 4}), std::string_view("abc", 4));
    for (const uint32_t length : {15, 16, 31}) {
        EXPECT_FALSE(m_ssl.DecryptWithKey(m_key.data(), first.data(), length, &m_out, nullptr, 0, 0, 0)) << length;
    }
}

TEST_F(SslEncrypter, AWrongOrImpossibleIntegrityValueWithholdsThePlainText) {
    Bytes integrity;
    ASSERT_TRUE(m_ssl.EncryptWithKey(m_key.data(), Raw("abc"), 3, &m_out, &m_length, &integrity, 0));
    EXPECT_EQ(integrity, Hex("a9993e364706816aba3e25717850c26c"));
    const Bytes cipher = OutBytes();

    const Bytes expected = Hex("a9993e364706816aba3e25717850c26c9cd0d89d 00");
    const std::tuple<uint32_t, uint32_t, bool> cases[] = {{16, 3, true},  {20, 3, true}, {16, 4, false},
                                                          {21, 3, false}, {0, 3, false}, {16, 0x7FFFFFFF, false}};
    for (const auto& [integrityLength, plainLength, sound] : cases) {
        EXPECT_EQ(m_ssl.DecryptWithKey(m_key.data(), cipher.data(), 16, &m_out, expected.data(), integrityLength,
                                       plainLength, 0),
                  sound);
        EXPECT_EQ(m_out != nullptr, sound) << integrityLength << " " << plainLength;
    }
}

TEST_F(SslEncrypter, SessionKeysComeFromTheUsersInteractiveLogonOnly) {
    AddLogonSession("1001", Network);
    AddLogonSession("1002", Interactive).Set("User", "somebody else");
    AddLogonSession("1003", Interactive).Set("User", "");
    EXPECT_EQ(IdentityKey(0), "none");
    EXPECT_EQ(IdentityKey(2), "none");
    EXPECT_FALSE(m_ssl.EncryptForLogonSession(Raw("abc"), 3, &m_out, &m_length, nullptr));

    const sim::Node session = AddLogonSession("31337", CachedInteractive);
    sim::Fail("LsaGetLogonSessionData", 0xC0000022, 1);
    // sha1sum of "31337305419896"
    EXPECT_EQ(IdentityKey(0), "4bcf00cc4a7884861f9be3b457f3d7ab");
    const auto serial = static_cast<int32_t>(m_ssl.GetVolumeSerial());
    EXPECT_EQ(IdentityKey(2), Digest16(CurrentUserName().value() + std::to_string(serial) + "S-1-5-21-1-2-3-1001"));
    EXPECT_EQ(IdentityKey(3), "none");

    Bytes integrity;
    ASSERT_TRUE(m_ssl.EncryptForLogonSession(Raw("abc"), 3, &m_out, &m_length, &integrity));
    const Bytes cipher = OutBytes();
    EXPECT_TRUE(m_ssl.DecryptForLogonSession(cipher.data(), 16, &m_out, integrity.data(), 16, 3));
    session.Set("Time", 1);
    EXPECT_FALSE(m_ssl.DecryptForLogonSession(cipher.data(), 16, &m_out, integrity.data(), 16, 3));
    session.Unset("Sid");
    EXPECT_EQ(IdentityKey(2), "none");
}

TEST_F(SslEncrypter, AnIdentityIsATextInAnyCaseOrElseTheHardwareOrTheUser) {
    Bytes integrity;
    ASSERT_TRUE(m_ssl.EncryptWithIdentity(Raw("hello"), 5, &m_out, &m_length, &integrity, true, "open Sesame"));
    // By the openssl tool, under the digest of "OPEN SESAME".
    EXPECT_EQ(OutHex(), "ec111dcc5b5b62f3213360c2b65eeb96");
    EXPECT_TRUE(m_ssl.DecryptWithIdentity(m_out, 16, &m_out, integrity.data(), 16, false, 5, "OPEN sesame"));

    HW_PROFILE_INFOA hardware{};
    ASSERT_TRUE(GetCurrentHwProfileA(&hardware));
    EXPECT_EQ(IdentityKey(1), Digest16(hardware.szHwProfileGuid));
    AddLogonSession("31337", Interactive);
    for (const uint32_t mode : {1, 2}) {
        ASSERT_TRUE(m_ssl.EncryptWithIdentity(Raw("hello"), 5, &m_out, &m_length, nullptr, mode == 1, nullptr));
        const Bytes cipher = OutBytes();
        EXPECT_TRUE(m_ssl.DecryptWithKey(Hex(IdentityKey(mode)).data(), m_out, 16, &m_out, integrity.data(), 16, 5, 0));
        EXPECT_EQ(m_ssl.DecryptWithIdentity(cipher.data(), 16, &m_out, integrity.data(), 16, true, 5, nullptr),
                  mode == 1);
    }
}

TEST_F(SslEncrypter, APairIsReadBackWithTheLengthsThatWereReturned) {
    std::string hexSecret, hexData;
    uint32_t secretLength = 0, dataLength = 0;
    ASSERT_TRUE(
        m_ssl.EncryptPairToHex(Raw("secret"), 6, Raw("hello"), 5, &hexSecret, &secretLength, &hexData, &dataLength));
    // By sha1sum and the openssl tool.
    EXPECT_EQ(hexData, "FC641742AEBAFF6FB295A3AE4AA61F74");
    EXPECT_EQ(hexSecret, "4815F4D118F6AE116A062CED4B8DF1C8");
    EXPECT_EQ(std::pair(secretLength, dataLength), std::pair(33u, 33u));

    uint8_t* secret = nullptr;
    for (const uint32_t length : {33, 32}) {
        ASSERT_TRUE(m_ssl.DecryptPairFromHex(hexSecret.c_str(), length, hexData.c_str(), length, &secret, &m_out, 6));
        EXPECT_EQ(BytesText({secret, 6}), "secret");
        EXPECT_EQ(BytesText({m_out, 5}), "hello");
    }

    // Both inputs now lie in the buffers that the operation writes.
    std::string secretAgain, dataAgain;
    ASSERT_TRUE(m_ssl.EncryptPairToHex(secret, 6, m_out, 5, &secretAgain, &secretLength, &dataAgain, &dataLength));
    EXPECT_EQ(std::pair(secretAgain, dataAgain), std::pair(hexSecret, hexData));

    EXPECT_FALSE(m_ssl.DecryptPairFromHex(hexSecret.c_str(), 33, hexData.c_str(), 33, &secret, &m_out, 17));
}

TEST_F(SslEncrypter, TheEvpCipherHasRoomToPadAShortInput) {
    const Bytes iv = Hex(kAesIv);
    Bytes cipher, plain;
    ASSERT_TRUE(m_ssl.EvpEncrypt(m_key.data(), Raw("abc"), 3, &cipher, iv.data()));
    // By the openssl tool.
    EXPECT_EQ(cipher, Hex("f327e7290b9b923d29d949db2c9f75cc"));
    ASSERT_TRUE(m_ssl.EvpDecrypt(m_key.data(), cipher.data(), 16, &plain, iv.data()));
    EXPECT_EQ(BytesText(plain), "abc");
    EXPECT_FALSE(m_ssl.EvpDecrypt(m_key.data(), cipher.data(), 15, &plain, iv.data()));
    EXPECT_TRUE(Contains(TraceLog(), "EVP_DecryptFinal failed"));
}

TEST_F(SslEncrypter, HexTextIsAppendedAndACountedTerminatorReadsAsAZeroByte) {
    std::string text = "0a";
    m_ssl.BytesToHex(Hex("fe01").data(), text, 2);
    EXPECT_EQ(text, "0aFE01");
    Bytes bytes(8, 0xEE);
    m_ssl.HexToBytes(text.c_str(), 7, bytes.data(), &m_length);
    EXPECT_EQ(m_length, 4u);
    EXPECT_EQ(bytes, Hex("0afe0100 000000ee"));
}

}  // namespace
}  // namespace tarnex::test
