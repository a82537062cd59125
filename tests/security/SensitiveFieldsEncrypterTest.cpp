#include "security/SensitiveFieldsEncrypter.h"

#include "platform/Security.h"
#include "security/Encrypter.h"
#include "tests/security/RecordBytes.h"

namespace tarnex::test {
namespace {

using Fields = CSensitiveFieldsEncrypter;
using Profile = _QUELT_WLAN_PROFILE_V120;

constexpr struct {
    size_t offset, size;
} kSecrets[] = {{284, 100}, {2744, 100}, {956, 300}, {656, 300}, {2856, 27}, {2883, 27}, {2910, 27},
                {2937, 27}, {2964, 64},  {3028, 64}, {3092, 64}, {3156, 64}, {166, 27}};

Profile WithEverySecret(const std::string& text) {
    Profile profile{};
    for (const auto& secret : kSecrets) Put(WritableBytesOf(profile), secret.offset, text);
    return profile;
}

TEST(SecretFields, EachFieldIsEncipheredFromTheStartOfTheKeyStream) {
    const Bytes stream = Hex("1CEC75EE4A35D66D");
    Profile plain{};
    plain.dwOptions = 0x80;
    plain.Reserved[0] = 9;
    Profile expected = plain;
    for (size_t i = 0; i < std::size(kSecrets); ++i) {
        // The third character is that of the key stream, so the ciphertext has a zero byte there.
        const std::string text = std::string("abu45678").substr(0, 3 + i % 6);
        std::string cipher = text;
        for (size_t at = 0; at < text.size(); ++at) cipher[at] ^= stream[at];
        Put(WritableBytesOf(plain), kSecrets[i].offset, text);
        Put(WritableBytesOf(expected), kSecrets[i].offset, cipher);
        Put(WritableBytesOf(expected), 3328 + 4 * i, text.size());
    }
    Put(WritableBytesOf(expected), 3299, "password");
    expected.dwOptions = 0x82;

    Profile profile = plain;
    profile.Psk[100] = 'x';  // what is left of an earlier, longer key
    ASSERT_EQ(Fields::EncryptProfile(profile, "password"), S_OK);
    EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(expected)));
    EXPECT_EQ(Fields::EncryptProfile(profile), E_FAIL);
    EXPECT_EQ(Fields::EncryptProfile(profile, "password"), E_FAIL);

    // The key text and the lengths stay.
    Put(WritableBytesOf(plain), 3298, At(BytesOf(expected), 3298, 82));
    for (int times = 0; times < 2; ++times) {
        EXPECT_EQ(Fields::DecryptProfile(profile), S_OK);
        EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(plain)));
    }
}

TEST(SecretFields, ANewKeyServesFullAndEmptyFields) {
    Profile plain{};
    std::ranges::fill(plain.Wep1, 'A');
    std::ranges::fill(plain.Wep2, 'B');
    plain.SecretFieldLengths[0] = 5;
    Profile profile = plain, other = plain;
    ASSERT_EQ(Fields::EncryptProfile(profile), S_OK);
    ASSERT_EQ(Fields::EncryptProfile(other), S_OK);
    EXPECT_FALSE(std::ranges::equal(profile.Wep1, other.Wep1));
    EXPECT_EQ(profile.SecretFieldLengths[0], 0u);
    EXPECT_EQ(profile.SecretFieldLengths[4], 27u);

    const std::string key = At(BytesOf(profile), 3299, 29).c_str();
    const std::string user = CurrentUserName().value();
    EXPECT_EQ(key.substr(0, 12).find_first_not_of("0123456789ABCDEF"), key.npos);
    EXPECT_EQ(key.substr(12), user.size() < 15 ? user : "QueltProfile");

    profile.SecretFieldLengths[4] = 0xFFFFFFFF;
    ASSERT_EQ(Fields::DecryptProfile(profile), S_OK);
    EXPECT_TRUE(SameBytes(BytesOf(profile).first(3298), BytesOf(plain).first(3298)));
}

TEST(SecretFields, AFailureLeavesTheRecordAsItWas) {
    const Profile plain = WithEverySecret("secret");
    Profile encrypted = plain;
    ASSERT_EQ(Fields::EncryptProfile(encrypted, std::string(28, 'k').c_str()), S_OK);

    Profile profile = plain;
    EXPECT_EQ(Fields::EncryptProfile(profile, std::string(29, 'k').c_str()), E_FAIL);
    EXPECT_EQ(Fields::EncryptProfile(profile, nullptr), E_FAIL);

    sim::Fail("CryptEncrypt", NTE_FAIL);
    sim::Fail("CryptDecrypt", NTE_FAIL);
    for (const DWORD fieldsDone : {0, 5, 13}) {
        SCOPED_TRACE(fieldsDone);
        sim::Node("Cipher").Set("SparedBlocks", fieldsDone);
        EXPECT_EQ(Fields::EncryptProfile(profile), E_FAIL);
        EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(plain)));

        Profile stored = encrypted;
        sim::Node("Cipher").Set("SparedBlocks", fieldsDone);
        EXPECT_EQ(Fields::DecryptProfile(stored), E_FAIL);
        EXPECT_TRUE(SameBytes(BytesOf(stored), BytesOf(encrypted)));
    }
}

TEST(SecretFields, ThePasswordAloneCanBeRead) {
    Profile profile{};
    SetFieldCut(profile.Password, "open sesame");
    const auto password = [&](uint32_t size) {
        char out[20] = "left alone";
        EXPECT_EQ(Fields::DecryptPassword(profile, out, size), S_OK);
        return FieldText(out);
    };
    EXPECT_EQ(password(20), "open sesame");
    ASSERT_EQ(Fields::EncryptProfile(profile), S_OK);
    EXPECT_EQ(password(20), "open sesame");
    EXPECT_EQ(password(5), "open");
    profile.SecretFieldLengths[1] = 0;
    EXPECT_EQ(password(20), "left alone");
}

TEST(SecretFields, ASingleFieldIsKeyedByTheProfileAndTheComputer) {
    Profile profile{};
    profile.eAlgorithm = eCcmp;
    profile.dwProfileType = 0x1A;
    profile.eAuthMode = eRsn_Psk;
    profile.eOpMode = eAdhoc;
    profile.CiscoFeatures = 0xC80;
    char computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    const std::string key = "07001a06" + std::string(size < 15 ? computer : "") + "020c80";

    const uint8_t text[] = "secret";
    uint8_t expected[7] = {}, buffer[2050] = "secret";
    uint32_t length = 0;
    CCapiEncrypter(key.c_str()).EncryptPlaintext(text, 6, expected, &length);
    length = 0;
    ASSERT_EQ(Fields::EncryptField(buffer, &length, profile), S_OK);
    EXPECT_EQ(length, 6u);
    EXPECT_TRUE(SameBytes({buffer, 7}, expected));
    ASSERT_EQ(Fields::DecryptField(buffer, 6, profile), S_OK);
    EXPECT_EQ(FieldText(buffer), "secret");

    EXPECT_EQ(Fields::DecryptField(buffer, 2049, profile), E_FAIL);
    std::fill_n(buffer, 1025, 'x');
    EXPECT_EQ(Fields::EncryptField(buffer, &length, profile), E_FAIL);
    EXPECT_EQ(FieldText(buffer), std::string(1025, 'x'));
}

TEST(SecretFields, TheLegacySchemeScramblesWhatFitsAndNothingOtherwise) {
    Profile plain = WithEverySecret("0A1B");
    SetFieldCut(plain.Wep1, "00112233FF");
    SetFieldCut(plain.Password, std::string(23, 'p'));
    SetFieldCut(plain.Psk, "");

    Profile profile = plain;
    ASSERT_EQ(Fields::LegacyEncryptSecretFields(profile), S_OK);
    CEncrypter scrambler;
    EXPECT_STREQ(scrambler.DecryptHex(profile.Wep1, "bad", 0), "00112233FF");
    EXPECT_STREQ(scrambler.Decrypt(profile.WepExtra, "bad", 0), "0A1B");
    EXPECT_EQ(FieldText(profile.Psk), "");
    char password[30];
    EXPECT_EQ(Fields::LegacyDecryptPassword(profile, password, sizeof password), S_OK);
    EXPECT_EQ(password, std::string(23, 'p'));
    ASSERT_EQ(Fields::LegacyDecryptSecretFields(profile), S_OK);
    EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(plain)));

    // Three are too long for their fields, and the last for the scrambler.
    for (const auto& [offset, length] : {std::pair{2744, 24}, {2937, 12}, {166, 6}, {656, 200}}) {
        Profile tooLong = plain;
        Put(WritableBytesOf(tooLong), offset, std::string(length, 'A'));
        profile = tooLong;
        EXPECT_EQ(Fields::LegacyEncryptSecretFields(profile), E_FAIL) << offset;
        EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(tooLong)));
    }
}

TEST(SecretFields, TheLegacySchemeLeavesPlainFieldsAlone) {
    Profile plain = WithEverySecret("0000");
    std::ranges::fill(plain.Wep1, 'A');
    SetFieldCut(plain.Password, "not scrambled!");
    Profile profile = plain;
    EXPECT_EQ(Fields::LegacyDecryptSecretFields(profile), S_OK);
    EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(plain)));
    char password[30] = "x";
    EXPECT_EQ(Fields::LegacyDecryptPassword(profile, password, sizeof password), S_OK);
    EXPECT_STREQ(password, "");
}

TEST(SecretFields, ClearingTakesEverySecretAndBothHashes) {
    Profile profile;
    std::ranges::fill(WritableBytesOf(profile), 0xCC);
    Bytes expected(sizeof profile, 0xCC);
    for (const auto& [offset, size] : kSecrets) Put(expected, offset, Padded("", size));
    for (const size_t hash : {384, 448}) Put(expected, hash, Padded("", 60));
    EXPECT_EQ(Fields::ClearSecretFields(profile), S_OK);
    EXPECT_TRUE(SameBytes(BytesOf(profile), expected));
}

}  // namespace
}  // namespace tarnex::test
