#include <windows.h>

#include <wincrypt.h>

#include "firmware/KD6Lists.h"
#include "firmware/KD6Record.h"
#include "tests/support/Firmware.h"

namespace tarnex::test {
namespace {

sim::Profile WepProfile(uint16_t keyId) {
    sim::Profile profile = UserProfile("Wep", "");
    profile.eAuthMode = eOpen;
    profile.eAlgorithm = eWep104bit;
    profile.usKeyID = keyId;
    return profile;
}

void Protect(sim::Profile& profile, std::string key) {
    DATA_BLOB plain{static_cast<DWORD>(key.size()), reinterpret_cast<BYTE*>(key.data())}, blob{};
    ASSERT_TRUE(CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, 0, &blob));
    const LocalMemory<BYTE> owner(blob.pbData);
    ASSERT_LE(blob.cbData, 254u);
    profile.EapText1864[0] = static_cast<char>(blob.cbData);
    std::copy_n(blob.pbData, blob.cbData, profile.EapText1864 + 2);
}

// One entry for each letter; those after the bar lie beyond the count.
KD6ProfileList ListFrom(std::string letters) {
    KD6ProfileList list{};
    list.count = static_cast<int32_t>(std::min(letters.find('|'), letters.size()));
    std::erase(letters, '|');
    for (size_t i = 0; i < letters.size(); ++i) list.entries[i].name[0] = letters[i];
    return list;
}

std::string LettersOf(const KD6ProfileList& list) {
    std::string letters;
    for (int32_t i = 0; i < kListCapacity; ++i) {
        letters += (i == list.count ? "|" : "") + FieldText(list.entries[i].name);
    }
    return letters;
}

TEST(FirmwareData, TheAccountsStoredFormIsFixed) {
    // The key runs 5a, 71, 08, 1f.
    EXPECT_EQ(g_KD6Util.Encode("a;b\xE9"), "3b4a6af6");
    EXPECT_EQ(g_KD6Util.Decode("3B4a6af6c"), "a;b\xE9");
    EXPECT_EQ(g_KD6Util.Decode("not hex!"), "");

    std::string user = "kept", password = "kept";
    EXPECT_FALSE(g_KD6Util.SplitAccount(user, password, "nothing"));
    EXPECT_EQ(user + password, "keptkept");
    EXPECT_TRUE(g_KD6Util.SplitAccount(user, password, "me;a;b"));
    EXPECT_EQ(user + " " + password, "me a;b");

    ASSERT_EQ(g_KD6Util.SetString(HKEY_LOCAL_MACHINE, kKD6Key, "Text", "abc"), 0u);
    CRegApi key;
    Bytes stored;
    key.OpenKey(HKEY_LOCAL_MACHINE, kKD6Key, KEY_READ);
    key.QueryValue("Text", stored);
    EXPECT_EQ(BytesText(stored), "abc");
}

TEST(FirmwareData, AdministratorProfilesMustBeStrongerThanUsers) {
    const struct {
        ProfileAuthMode mode;
        ProfileCipher cipher;
        uint32_t eapKind;
        bool admin, user;
    } cases[] = {
        {eOpen, eNoWep, 0, false, true},        {eOpen, eWep40bit, 0, false, true},   {eOpen, eCcmp, 0, false, true},
        {eRsn_Psk, eWep104bit, 0, false, true}, {eWpa_Psk, eTkip, 0, true, true},     {eRsn_Psk, eCcmp, 3, true, false},
        {eShared, eWep40bit, 0, false, false},  {eWpa, eTkip, 0, false, false},       {eRsn, eCcmp, 0, false, false},
        {eCcx, eCcmp, 0, false, false},         {eOpen, eCkip40bit, 0, false, false},
    };
    for (const auto& [mode, cipher, eapKind, admin, user] : cases) {
        QUELT_WLAN_PROFILE profile{};
        profile.eAuthMode = mode;
        profile.eAlgorithm = cipher;
        profile.Dot1xAlgorithm = eapKind;
        EXPECT_EQ(IsProfileValid(profile, eAdminProfiles), admin) << mode << " " << cipher;
        EXPECT_EQ(IsProfileValid(profile, eUserProfiles), user) << mode << " " << cipher;
    }
}

TEST(FirmwareData, WepKeysBecomeHexadecimalText) {
    sim::Profile profile = WepProfile(2);
    SetFieldCut(profile.Wep1, "JKLMN");
    SetFieldCut(profile.Wep2, "0123456789abc");
    SetFieldCut(profile.Wep3, "00112233445566778899AABBCC");
    SetFieldCut(profile.Wep4, "twelve chars");
    KD6FirmwareProfile record;
    ASSERT_TRUE(ConvertToFirmwareProfile(profile, record));
    EXPECT_STREQ(record.keys[0], "4a4b4c4d4e");
    EXPECT_STREQ(record.keys[1], "30313233343536373839616263");
    EXPECT_STREQ(record.keys[2], "00112233445566778899AABBCC");
    EXPECT_STREQ(record.keys[3], "");
    EXPECT_EQ(std::tuple(record.keyIndex, record.usesPassPhrase, record.authentication, record.encryption),
              std::tuple(2u, 0, 2, 2u));

    profile.usKeyID = 4;
    EXPECT_FALSE(ConvertToFirmwareProfile(profile, record)) << "the key in use is the one that was left out";

    profile.eUserAlgorithm = ePassphrase;
    SetFieldCut(profile.WepRaw4, std::string(31, 'p'));
    ASSERT_TRUE(ConvertToFirmwareProfile(profile, record));
    EXPECT_EQ(std::tuple(record.keyIndex, record.usesPassPhrase, FieldText(record.passPhrase)),
              std::tuple(0u, 1, std::string(31, 'p')));
    SetFieldCut(profile.WepRaw4, std::string(32, 'p'));
    EXPECT_FALSE(ConvertToFirmwareProfile(profile, record));
}

TEST(FirmwareData, AWepProfileIsRefusedWithoutTheKeyThatItUses) {
    const struct {
        ProfileKeyForm form;
        ProfileCipher cipher;
        uint16_t keyId;
        bool taken;
    } cases[] = {
        {eHexKey, eWep104bit, 2, false},   {ePassphrase, eWep104bit, 2, false}, {eHexKey, eWep40bit, 1, true},
        {ePassphrase, eWep40bit, 1, true}, {eHexKey, eNoWep, 2, true},          {ePassphrase, eNoWep, 2, true},
        {eHexKey, eWep40bit, 0, false},    {ePassphrase, eWep104bit, 5, false}, {eHexKey, eNoWep, 0, true},
        {ePassphrase, eNoWep, 5, true},
    };
    for (const auto& [form, cipher, keyId, taken] : cases) {
        WriteFileText(kSyncLogPath, "");
        // Only the first key is there.
        sim::Profile profile = WepProfile(keyId);
        profile.eUserAlgorithm = form;
        profile.eAlgorithm = cipher;
        SetFieldCut(profile.Wep1, "JKLMN");
        SetFieldCut(profile.WepRaw1, "phrase");
        KD6FirmwareProfile record;
        EXPECT_EQ(ConvertToFirmwareProfile(profile, record), taken) << form << " " << cipher << " " << keyId;
        EXPECT_EQ(Occurrences(DebugLog(), "KD6Eng - FW_AssignPassPhrase - The profile has no WEP key"), taken ? 0u : 1u)
            << form << " " << cipher << " " << keyId;
    }
    DeleteFileA(kSyncLogPath);
}

TEST(FirmwareData, ProtectedKeysArriveWholeOrNotAtAll) {
    sim::Profile profile = WepProfile(3);
    Protect(profile, std::string("JKLMN\0", 6));
    EXPECT_EQ(UnprotectKeyMaterial(profile), KeyMaterial::Ready);
    EXPECT_STREQ(profile.Wep3, "JKLMN");

    for (const std::string& key : {std::string(28, 'k'), std::string("JKLMN\0PQRSTUV", 13)}) {
        Protect(profile, key);
        EXPECT_EQ(UnprotectKeyMaterial(profile), KeyMaterial::DoesNotFit);
    }
    profile.EapText1864[0] = '\xFF';
    EXPECT_EQ(UnprotectKeyMaterial(profile), KeyMaterial::Unreadable);
    EXPECT_STREQ(profile.Wep3, "");
}

TEST(FirmwareData, TheNewestProfileGoesFirstAndOnePushedOutIsRemembered) {
    const struct {
        const char* before;
        char profile;
        const char* after;
        CompareResult result;
        bool full;
    } cases[] = {
        {"", 'a', "a|", PR_IS_NEW, false},
        {"abc", 'c', "cab|", PR_DUPLICATE, false},
        {"abcdefg", 'x', "xabcdefg|", PR_IS_NEW, true},
        {"abcdefgh", 'x', "xabcdefg|h", PR_IS_NEW, true},
        {"abcdefgh", 'h', "habcdefg|", PR_DUPLICATE, false},
        {"abcdefgh|i", 'i', "iabcdefg|h", PR_DUPLICATE, true},
        {"abc|i", 'i', "iabc|", PR_DUPLICATE, false},
    };
    for (const auto& [before, name, after, result, full] : cases) {
        KD6ProfileList list = ListFrom(before);
        KD6ProfileEntry profile{};
        profile.name[0] = name;
        const StoreComparison comparison = SW_StorageCompare(list, eUserProfiles, profile);
        SW_StorageReorder(list, comparison.place, profile);
        EXPECT_EQ(std::tuple(LettersOf(list), comparison.result, comparison.full), std::tuple(after, result, full));
    }

    KD6ProfileList list = ListFrom("abcde|f");
    SW_ProfileDelete(list, 2);
    EXPECT_EQ(LettersOf(list), "abde|f");
}

TEST(FirmwareData, ANewProfileGetsTheLowestFreePriority) {
    KD6ProfileList list = ListFrom("abc");
    list.entries[1].priority = 3;
    list.entries[2].priority = 1;
    EXPECT_EQ(FW_StorageCompare(list, eUserProfiles, "x").place, 2);
    EXPECT_EQ(FW_StorageCompare(list, eUserProfiles, "b").place, 3);
}

}  // namespace
}  // namespace tarnex::test
