#include "security/ProfileMgrUtil.h"

#include "security/Encrypter.h"
#include "tests/security/RecordBytes.h"

namespace tarnex::test {
namespace {

using Util = CProfileMgrUtil;
using Profile = _QUELT_WLAN_PROFILE_V120;
using OldProfile = QUELT_WLAN_PROFILE;

TEST(ProfileUtilities, HexadecimalTextStaysWithinTheBuffer) {
    const uint8_t bytes[] = {0x00, 0x0A, 0xFF};
    const struct {
        uint32_t length, size;
        const char* text;
    } cases[] = {{3, 7, "000AFF"}, {3, 6, "000A"}, {3, 1, ""}, {3, 0, "########"}, {0, 8, "########"}};
    for (const auto& [length, size, text] : cases) {
        char out[] = "########";
        Util::BytesToHex(bytes, out, length, size);
        EXPECT_STREQ(out, text);
        EXPECT_EQ(out + size, std::string(8 - size, '#'));
    }

    for (const auto& [hex, result] : {std::pair{"0aFF", "0AFF"}, {"abc", "AB0C"}, {"zz1z", "0001"}, {"", ""}}) {
        const uint32_t digits = std::strlen(hex);
        Bytes roomy(5, 0xCC), exact(5, 0xCC), expected = Hex(result);
        uint32_t length = 9;
        Util::HexToBytesExact(hex, digits, exact.data(), &length);
        EXPECT_EQ(length, expected.size());
        expected.resize(5, 0xCC);
        EXPECT_EQ(exact, expected);
        Util::HexToBytes(hex, digits, roomy.data(), &length);
        std::fill(expected.begin() + length, expected.begin() + digits, 0);
        EXPECT_EQ(roomy, expected);
    }
}

TEST(ProfileUtilities, FilesAreToldFromFoldersAndXmlByItsExtension) {
    const std::string folder = ScratchFolder() + "sub", file = folder + "\\a.txt";
    EXPECT_FALSE(Util::WriteTextFile(file.c_str(), "text"));
    EXPECT_FALSE(Util::PathExists(folder.c_str(), true));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(Util::WriteTextFile(file.c_str(), "text"));
    EXPECT_TRUE(Util::PathExists(file.c_str(), false));
    EXPECT_TRUE(Util::PathExists(folder.c_str(), true));
    EXPECT_FALSE(Util::PathExists(folder.c_str(), false));

    EXPECT_TRUE(Util::IsXmlFileName("a.b.XmL"));
    for (const char* name : {"xml", "a.xml.txt", "a.xmlx"}) EXPECT_FALSE(Util::IsXmlFileName(name)) << name;
}

TEST(ProfileUtilities, TheAllUsersFolderIsTheOneAboveTheCommonData) {
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    char name[100];
    SetMachineValue(key, "Common AppData", "C:\\Documents and Settings\\All Users\\Application Data");
    EXPECT_EQ(Util::GetAllUsersFolderName(name, sizeof name, false), 9u);
    EXPECT_STREQ(name, "All Users");
    EXPECT_EQ(Util::GetAllUsersFolderName(name, sizeof name, true), 42u);
    EXPECT_STREQ(CEncrypter().Decrypt(name, "bad", 0), "All Users");
    EXPECT_EQ(Util::GetAllUsersFolderName(name, 4, false), 3u);

    SetMachineValue(key, "Common AppData", "C:\\ProgramData");
    EXPECT_EQ(Util::GetAllUsersFolderName(name, sizeof name, false), 0u);
}

TEST(ProfileUtilities, ADumpHasEverySettingAndNoSecret) {
    Profile profile{};
    const ByteSpan bytes = WritableBytesOf(profile);
    // Each number is its own offset, and each text names it.
    for (const uint32_t at : {144, 152, 160, 164, 204, 216, 220, 512, 584, 652, 2472, 2844, 2852}) Put(bytes, at, at);
    for (const size_t at : {4,    68,   101,  224,  284,  516,  588,  656,  2424, 2440, 2456, 2476,
                            2492, 2512, 2576, 2644, 2744, 2856, 2883, 2910, 2937, 3278, 3299}) {
        Put(bytes, at, "t" + std::to_string(at));
    }
    profile.CiscoFeatures = 0xFFFFFFFE;
    Put(bytes, 384, "\x0A\xFF\x01");
    profile.Dot1xClientCertLength = 2;
    std::ranges::fill(profile.Dot1xCACert, 0xEE);
    profile.Dot1xCACertLength = 5000;

    const std::string path = ScratchFolder() + "dump.txt";
    WriteFileText(path, std::string(5000, 'x'));
    ASSERT_TRUE(Util::DumpProfileToFile(path.c_str(), profile));
    EXPECT_EQ(ReadFileText(path),
              "Name: t4\nDescription: t2644\nPassword: \nReserved: \nImportable: 1\nSsid: t68\nStealth: 0\n"
              "OpMode: 144\nWepAlgorithm: 160\nAuthMode: 152\nCiscoFeatures: -2\nUserAlgorithm: 2852\n"
              "Wep1: \nWep2: \nWep3: \nWep4: \nDefaultWep: 164\nDot1xEnabled: 1\nDot1xAlgorithm: 220\n"
              "Dot1xUsername: t224\nDot1xPassword: \nDot1xClientCertLength: 2\nDot1xClientCert: 0AFF\n"
              "Dot1xCACertLength: 5000\nDot1xCACert: " +
                  std::string(120, 'E') +
                  "\nDot1xIntermCertAllowed: 1\nDot1xServerName: t516\nDot1xSubDomainAllowed: 0\n"
                  "Dot1xTunAlgorithm: 584\nDot1xRoamingUsername: t588\nPskUserAlgorithm: 652\nPsk: \n"
                  "MandatoryAp: t101\nDhcpEnabled: 0\nStaticIp: t2424\nSubnetMask: t2440\nGatewayIp: t2456\n"
                  "AutoDnsEnabled: 1\nPrimaryDns: t2476\nSecondaryDns: t2492\nUseVpn: 0\nVpnClient: t2512\n"
                  "VpnProfile: t2576\nDomain: t3278\nDot1xCredMode: 204");
}

TEST(ProfileUtilities, AListEntryCarriesWhatItsLayoutHas) {
    constexpr struct {
        size_t profile, entry, size;
    } runs[] = {{0, 0, 4},      {200, 4, 4},      {4, 8, 64},    {68, 72, 33},    {101, 105, 20}, {148, 126, 2},
                {2640, 128, 4}, {3388, 132, 260}, {156, 392, 4}, {3648, 396, 12}, {2420, 408, 4}};
    Profile profile{};
    for (const auto& run : runs) Put(WritableBytesOf(profile), run.profile, Letters(run.entry, run.size));
    profile.dwProfileType = 0x12;
    profile.MandatoryAp[1] = 0;
    Bytes expected(412);
    for (const auto& run : runs) Put(expected, run.entry, At(BytesOf(profile), run.profile, run.size));

    ProfileListEntry entry;
    Util::ProfileToListEntry(profile, &entry);
    EXPECT_TRUE(SameBytes(BytesOf(entry), expected));
    Profile back{};
    Util::ListEntryToProfile(entry, back);
    EXPECT_EQ(FieldText(back.szProfileName) + FieldText(back.szESSID), "");
    Put(WritableBytesOf(back), 4, At(BytesOf(profile), 4, 64 + 33));
    EXPECT_TRUE(SameBytes(BytesOf(back), BytesOf(profile)));

    // Only the old layout passes a CP profile's type on, but the current one does not lose it either.
    profile.dwProfileType = 0x101;
    Util::ProfileToListEntry(profile, &entry);
    EXPECT_EQ(entry.dwProfileType, 0u);
    Util::ListEntryToProfile(entry, profile);
    EXPECT_EQ(profile.dwProfileType, 0x101u);

    Util::ProfileToListEntry(OldProfile(profile), &entry);
    EXPECT_EQ(At(BytesOf(entry), 396, 16), Padded("", 16));
    Util::ListEntryToProfile(entry, back);
    EXPECT_EQ(back.dwProfileType, 0x12u);
    OldProfile old{};
    Util::ListEntryToProfile(entry, old);
    EXPECT_EQ(old.dwProfileType, 0x101u);
    entry.szESSID[0] = 0;
    Util::ListEntryToProfile(entry, old);
    EXPECT_STREQ(old.szESSID, profile.szESSID);
}

TEST(ProfileUtilities, WepKeysChangeTheirForm) {
    Profile profile{};
    SetFieldCut(profile.WepRaw1, "abcde");
    std::ranges::fill(profile.WepRaw2, 'D');
    SetFieldCut(profile.Wep3, "FFFF");
    SetFieldCut(profile.WepRaw4, "\xE9");
    Util::WepKeysToHex(profile);
    EXPECT_STREQ(profile.Wep1, "6162636465");
    EXPECT_EQ(profile.Wep2, std::string(26, '4'));
    EXPECT_STREQ(profile.Wep3, "");
    EXPECT_STREQ(profile.Wep4, "E9");

    SetFieldCut(profile.Wep3, "7879");
    Util::WepKeysFromHex(profile);
    EXPECT_EQ(FieldText(profile.WepRaw2), std::string(13, 'D'));
    EXPECT_EQ(FieldText(profile.WepRaw3), "xy");
}

TEST(ProfileUtilities, XmlValuesAreWrappedFoundAndBlanked) {
    EXPECT_EQ(Util::WrapIhvConnData("a") + Util::WrapIhvSecData("b"),
              "<IHVConnData>a</IHVConnData><IHVSecData>b</IHVSecData>");
    EXPECT_EQ(Util::GetIhvSecData("</IHVSecData><IHVSecData>b</IHVSecData>c</IHVSecData>"), "b");
    EXPECT_EQ(Util::GetIhvConnData("<IHVConnData></IHVConnData>"), "");
    EXPECT_EQ(Util::GetIhvConnData("</IHVConnData><IHVConnData>a"), std::nullopt);

    char xml[] = "</k><k>secret</k><p>open";
    Util::BlankXmlTagValue(xml, sizeof xml, "p");
    // What lies beyond the size is neither read nor written, the closing tag included.
    Util::BlankXmlTagValue(xml, 16, "k");
    EXPECT_STREQ(xml, "</k><k>secret</k><p>open");
    Util::BlankXmlTagValue(xml, 17, "k");
    EXPECT_STREQ(xml, "</k><k>      </k><p>open");

    for (const auto& [value, result] : {std::pair{"6", true}, {" 8", true}, {"7", false}, {"68", false}, {"", false}}) {
        const std::string element = std::string("<Dot1xAlgorithm>") + value + "</Dot1xAlgorithm>";
        EXPECT_EQ(Util::XmlHasDot1xKind6Or8(element), result) << value;
    }
}

TEST(ProfileUtilities, EachEapTestHoldsForItsKinds) {
    // For the kinds 0 to 8.
    const struct {
        bool (*test)(const OldProfile&);
        uint32_t inner, selector;
        std::string holds;
    } cases[] = {
        {Util::IsCertificateBased, 6, 0, "...x....."},  {Util::IsCertificateBased, 7, 0, "...x.x..."},
        {Util::UsesCertCredBlock, 7, 3, "...x.x..."},   {Util::UsesCertCredBlock, 7, 2, "........."},
        {Util::IsKind1OrInner2, 0, 0, ".x......."},     {Util::IsKind1OrInner2, 2, 0, "xxxxxxxxx"},
        {Util::IsKind2Or7Or5Inner6, 7, 0, "..x....x."}, {Util::IsKind2Or7Or5Inner6, 6, 0, "..x..x.x."},
        {Util::IsKind4Or6Or8, 0, 0, "....x.x.x"},       {Util::IsOtherDot1xKind, 0, 0, ".xxx.x.x."},
        {Util::IsKind7Inner6Mode4, 6, 4, ".......x."},  {Util::IsKind7Inner6Mode4, 6, 3, "........."},
        {Util::IsKind7Inner6Mode4, 7, 4, "........."},  {Util::IsMSProfile, 0, 0, "...x.x..."},
    };
    for (const auto& row : cases) {
        Profile profile{};
        profile.Dot1xTunAlgorithm = row.inner;
        profile.dwCertSource = profile.Kind7InnerKind = row.selector;
        std::string holds;
        for (; profile.Dot1xAlgorithm <= 8; ++profile.Dot1xAlgorithm) holds += row.test(profile) ? 'x' : '.';
        EXPECT_EQ(holds, row.holds) << "row " << &row - cases;
    }
}

TEST(ProfileUtilities, SettingsDecideWhatExtraDataAProfileNeeds) {
    // b: blob, n: node, m: native profile, a: native but for its type, v: vendor settings, o: those in the old layout.
    const struct {
        std::vector<std::pair<size_t, uint32_t>> changes;
        std::string needs;
    } cases[] = {
        {{}, "nma"},
        {{{216, 1}}, "n"},
        {{{216, 1}, {152, eShared}}, "nma"},
        {{{152, eWpa}}, "n"},
        {{{152, eWpa_Psk}}, "nma"},
        {{{152, eRsn_Psk}}, "nma"},
        {{{200, 0x100}}, "bav"},
        {{{156, 0x80}}, "bnma"},
        {{{156, 0x400}}, "nmavo"},
        {{{200, 0x4}}, "nmavo"},
        {{{101, 'a'}}, "nmavo"},
        {{{3388, 'a'}}, "nmavo"},
        {{{3648, 2}}, "nmav"},
        {{{144, eAdhoc}, {152, eWpa}, {3388, 'a'}, {3648, 1}}, "nma"},
    };
    for (const auto& row : cases) {
        Profile profile;
        Util::SetProfileDefaults(profile);
        for (const auto& [offset, value] : row.changes) Put(WritableBytesOf(profile), offset, value);
        const bool answers[] = {Util::SecurityBlobRequired(profile), Util::MSMNodeRequired(profile),
                                Util::IsMSProfile(profile),          Util::IsMSProfileOfAnyType(profile),
                                Util::HasVendorSettings(profile),    Util::HasVendorSettings(OldProfile(profile))};
        std::string needs;
        for (size_t i = 0; i < std::size(answers); ++i) needs.append(answers[i], "bnmavo"[i]);
        EXPECT_EQ(needs, row.needs) << "row " << &row - cases;
    }
}

}  // namespace
}  // namespace tarnex::test
