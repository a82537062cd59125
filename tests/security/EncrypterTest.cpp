#include "security/Encrypter.h"

#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

TEST(Scrambler, ReadsTextsScrambledElsewhere) {
    CEncrypter scrambler;
    // The first runs over the end of the key table; the second starts beyond it.
    EXPECT_STREQ(scrambler.Decrypt("3EED5AB35AC65AE25A043E", "bad", 0), "key!");
    EXPECT_STREQ(scrambler.DecryptHex("3EED5AB35AC65AE25A043E", "bad", 0), "6B657921");
    EXPECT_STREQ(scrambler.Decrypt("806F5AD45A0248", "bad", 0), "ok");
}

TEST(Scrambler, ReversesItsOwnResultUpToTheLimit) {
    CEncrypter scrambler;
    for (const std::string& text : {std::string(), std::string("p\xE4ss"), std::string(126, '\xFF')}) {
        EXPECT_EQ(std::strlen(scrambler.Encrypt(text.c_str())), 4 * text.size() + 6);
        EXPECT_EQ(scrambler.Decrypt(scrambler.Encrypt(text.c_str()), "bad", 0), text);
    }
    for (const std::string& hex : {std::string("00FF0A"), std::string(252, 'E')}) {
        EXPECT_EQ(scrambler.DecryptHex(scrambler.EncryptHex(hex.c_str()), "bad", 0), hex);
    }
    EXPECT_STREQ(scrambler.DecryptHex(scrambler.EncryptHex("zAAzab7"), "bad", 0), "000AAB07");

    const std::string first = scrambler.Encrypt("the same text");
    EXPECT_NE(scrambler.Encrypt("the same text"), first);

    EXPECT_EQ(scrambler.Encrypt(std::string(127, 'x').c_str()), nullptr);
    EXPECT_EQ(scrambler.EncryptHex(std::string(253, 'E').c_str()), nullptr);
    EXPECT_EQ(scrambler.Encrypt(nullptr), nullptr);
}

TEST(Scrambler, TellsWhatIsNotAScrambledText) {
    CEncrypter scrambler;
    std::string text = scrambler.Encrypt("secret");
    EXPECT_EQ(scrambler.Decrypt(text.c_str(), "bad", text.size()), text.c_str());
    EXPECT_STREQ(scrambler.Decrypt("abc", "bad", 0), "abc");
    EXPECT_EQ(scrambler.Decrypt(nullptr, "bad", 0), nullptr);

    text[4] ^= 1;
    // All but the first have the right checksum.
    for (const std::string& other :
         {text, std::string("0000"), std::string("000000C0"), std::string(1002, '0') + "BBE0"}) {
        EXPECT_STREQ(scrambler.Decrypt(other.c_str(), "bad", 0), "bad") << other;
    }
    EXPECT_EQ(scrambler.Checksum("\xFF\xFE\x01", 3), 0xFFFFFFFEu);
}

TEST(Scrambler, ConvertsHexadecimalWithinItsBuffer) {
    CEncrypter scrambler;
    EXPECT_STREQ(scrambler.BytesToHex("A\xE9\n"), "41E90A");
    EXPECT_STREQ(scrambler.HexToBytes("4100E90A4"), "A\xE9\n");
    const std::string longest(255, '\xAB');
    EXPECT_EQ(scrambler.HexToBytes(scrambler.BytesToHex(longest.c_str())), longest);
    EXPECT_EQ(scrambler.BytesToHex((longest + "x").c_str()), nullptr);
    EXPECT_EQ(scrambler.HexToBytes(std::string(1024, '4').c_str()), nullptr);
    EXPECT_EQ(scrambler.FormatHex(0xAB, 100000), std::string(509, '0') + "AB");
    EXPECT_STREQ(scrambler.FormatHex(0xFFFFFF80, 4), "FFFFFF80");
}

}  // namespace
}  // namespace tarnex::test
