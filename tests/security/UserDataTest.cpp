#include "security/ProfileMgrUtil.h"
#include "tests/security/RecordBytes.h"

namespace tarnex::test {
namespace {

using Util = CProfileMgrUtil;

constexpr char kDigestOfAbc[] = "A9993E364706816ABA3E25717850C26C";

// With the key of RFC 6229's 128-bit vector, unless told otherwise.
void SetKey(const std::string& hex = "0102030405060708090A0B0C0D0E0F10") {
    CRegApi key;
    ASSERT_EQ(key.CreateKey(HKEY_LOCAL_MACHINE, "Software\\Quelt\\Dadavavu\\Security", KEY_SET_VALUE), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("UserDataKey", REG_BINARY, Hex(hex)), ERROR_SUCCESS);
}

std::string BlobText(uint32_t length, uint32_t algorithm, const std::string& data, const char* digest = kDigestOfAbc) {
    const uint32_t head[] = {1, 35, length, algorithm};
    return ToHex(BytesOf(head), HexCase::Upper) + digest + data + "000000";
}

using Outcome = std::pair<uint32_t, std::string>;

Outcome Decrypt(const std::string& text, bool verify, uint32_t size = 20) {
    uint8_t out[21] = {};
    const uint32_t result = Util::DecryptUserData(text.c_str(), text.size(), verify, out, size);
    return {result, FieldText(out)};
}

TEST(UserData, IsEncipheredUnderTheSetKeyOrElseTheDefault) {
    const uint8_t* abc = TextBytes("abc").data();
    EXPECT_EQ(Util::EncryptUserData(abc, 3), BlobText(3, 4, "71C5CB"));
    SetKey();
    EXPECT_EQ(Util::EncryptUserData(abc, 3), BlobText(3, 4, "FBA5AF"));
    EXPECT_EQ(Util::EncryptUserData(abc, 0), BlobText(0, 4, "", "DA39A3EE5E6B4B0D3255BFEF95601890"));
    EXPECT_EQ(Decrypt(Util::EncryptUserData(abc, 0).value(), true), Outcome(0x43297, ""));
    EXPECT_EQ(Util::EncryptUserData(abc, 0xFFFFFFF0), std::nullopt);
    EXPECT_EQ(Util::EncryptUserData(nullptr, 3), std::nullopt);

    SetKey("0102");
    EXPECT_EQ(Util::EncryptUserData(abc, 3), std::nullopt);
}

TEST(UserData, EveryAlgorithmIsRead) {
    SetKey();
    EXPECT_EQ(Decrypt(BlobText(3, 0, "616263"), true), Outcome(0x43297, "abc"));
    EXPECT_EQ(Decrypt(BlobText(16, 1, "7C78E4D8D11544085598762B21E82813"), false),
              Outcome(0x43297, "sixteen bytes..."));
    EXPECT_EQ(Decrypt(BlobText(16, 2, "1EE5C86FD7B8C53E56E87CF95899F729"), false),
              Outcome(0x43297, "sixteen bytes..."));
    EXPECT_EQ(Decrypt(BlobText(3, 3, "D35B00"), true), Outcome(0x43297, "abc"));
    EXPECT_EQ(Decrypt(BlobText(3, 4, "FBA5AF"), true, 3), Outcome(0x43297, "abc"));
    EXPECT_EQ(Decrypt(BlobText(3, 4, "FBA5AF"), true, 2), Outcome(0x8004329C, ""));
}

TEST(UserData, OnlyVerifyingNoticesAChangedDigit) {
    SetKey();
    const std::string changed = BlobText(3, 4, "FBA5AE");
    EXPECT_EQ(Decrypt(changed, true), Outcome(0x80043298, ""));
    EXPECT_EQ(Decrypt(changed, false), Outcome(0x43297, "abb"));
    for (const std::string& text : {changed, BlobText(3, 4, "FBA5AF")}) {
        uint32_t verified = 7;
        EXPECT_EQ(Util::VerifyUserData(text.c_str(), text.size(), &verified), 0x43297u);
        EXPECT_EQ(verified, text != changed);
    }
}

TEST(UserData, MalformedTextsAreRefused) {
    for (const std::string& text :
         {BlobText(4, 0, "616263"), BlobText(0xFFFFFFE0, 4, "616263"), BlobText(3, 5, "616263"),
          BlobText(3, 1, "616263"), BlobText(0, 0, "").substr(0, 62), std::string("0")}) {
        EXPECT_EQ(Decrypt(text, false), Outcome(0x80043298, "")) << text;
    }
    EXPECT_EQ(Decrypt("", false), Outcome(0x800432B1, ""));

    uint8_t blob[40];
    uint32_t size = sizeof blob;
    EXPECT_FALSE(Util::DecodeUserDataBlob(BlobText(3, 0, "616263").c_str(), blob, &size));
    EXPECT_EQ(size, 76u);
}

TEST(UserData, ABufferIsEncipheredWithoutAHead) {
    SetKey();
    Bytes buffer(16);
    EXPECT_EQ(Util::EncryptUserDataToBuffer(buffer.data(), 16, buffer.data()), 0u);
    EXPECT_EQ(buffer, Hex("9AC7CC9A609D1EF7B2932899CDE41B97"));
    EXPECT_EQ(Util::DecryptUserDataToBuffer(buffer.data(), 16, buffer.data()), 0u);
    EXPECT_EQ(buffer, Bytes(16));
    EXPECT_EQ(Util::EncryptUserDataToBuffer(nullptr, 16, buffer.data()), 87u);
    SetKey("");
    EXPECT_EQ(Util::EncryptUserDataToBuffer(buffer.data(), 16, buffer.data()), 1631u);
}

TEST(UserData, TheVolumeSerialIsThatOfTheWindowsDrive) {
    DWORD serial = 0;
    ASSERT_TRUE(GetVolumeInformationA("C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    char text[12];
    EXPECT_EQ(Util::GetSystemVolumeSerialText(text, sizeof text), 0u);
    EXPECT_EQ(text, std::to_string(serial));
    EXPECT_EQ(Util::GetSystemVolumeSerialText(nullptr, 12), 1u);
}

}  // namespace
}  // namespace tarnex::test
