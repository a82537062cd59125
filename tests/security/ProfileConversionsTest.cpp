#include "security/ProfileConversions.h"

#include "security/ProfileMgrUtil.h"
#include "tests/security/RecordBytes.h"

namespace tarnex::test {
namespace {

using Profile = _QUELT_WLAN_PROFILE_V120;

struct Run {
    size_t narrow, wide, size;
    bool utf16 = false;
};

// Where the bytes of the narrow record lie in the wide one.
// clang-format off
constexpr Run kRuns[] = {
    {0, 0, 4}, {4, 4, 64, true}, {68, 132, 33}, {101, 165, 20}, {121, 185, 20}, {144, 208, 4}, {148, 212, 2},
    {152, 216, 4}, {156, 220, 4}, {160, 224, 4}, {164, 228, 2}, {166, 230, 27}, {196, 260, 28}, {224, 288, 60, true},
    {284, 408, 100}, {384, 508, 60}, {444, 568, 4}, {448, 572, 60}, {508, 632, 4}, {512, 636, 4}, {516, 640, 64, true},
    {580, 768, 4}, {584, 772, 4}, {588, 776, 64, true}, {652, 904, 4}, {656, 908, 300}, {956, 1208, 300},
    {1256, 1508, 32}, {1288, 1540, 256}, {1544, 1796, 60}, {1604, 1856, 4}, {1608, 1860, 256, true},
    {1864, 2372, 256, true}, {2120, 2884, 65}, {2185, 2949, 129}, {2314, 3078, 16}, {2332, 3096, 16},
    {2348, 3112, 64, true}, {2412, 3240, 8}, {2420, 3248, 4}, {2424, 3252, 16}, {2440, 3268, 16}, {2456, 3284, 16},
    {2472, 3300, 4}, {2476, 3304, 16}, {2492, 3320, 16}, {2640, 3336, 4}, {2644, 3340, 100, true}, {2744, 3540, 100},
    {2844, 3640, 12}, {2856, 3652, 108}, {2964, 3760, 256}, {3220, 4016, 8}, {3228, 4024, 50}, {3278, 4074, 20, true},
    {3298, 4114, 30}, {3328, 4144, 52}, {3380, 4196, 8}, {3388, 4204, 260, true},
};
// clang-format on

// Every field that the wide form has is filled to its end.
Profile FullProfile() {
    Profile profile{};
    for (const auto& run : kRuns) Put(WritableBytesOf(profile), run.narrow, Letters(run.narrow, run.size));
    // Ciphertext has zero bytes anywhere, and no terminator.
    for (const size_t key : {166, 2856, 2883, 2910, 2937}) {
        Put(WritableBytesOf(profile), key + 24, std::string_view("\0\xFF\xFE", 3));
    }
    profile.dwOpaque3648 = 3;
    return profile;
}

Bytes Counted(uint32_t count, const std::string& entries) {
    Bytes list(4 + entries.size());
    Put(list, 0, count);
    Put(list, 4, entries);
    return list;
}

TEST(ProfileConversions, TheWideFormHoldsEveryFieldButTheVpnSettings) {
    const Profile full = FullProfile();
    Bytes expected(4736);
    for (const auto& run : kRuns) {
        const std::string bytes = At(BytesOf(full), run.narrow, run.size);
        Put(expected, run.wide, run.utf16 ? Utf16(bytes) : bytes);
    }

    Profile profile = full;
    profile.UseVpn = profile.dwOpaque3648 = profile.dwOpaque3652 = 1;
    SetFieldCut(profile.VpnClient, "client");
    Bytes wide(4736, 0xCC);
    ASSERT_EQ(ConvertProfileOut({135, 4736}, wide, profile), 0x43297u);
    EXPECT_TRUE(SameBytes(wide, expected));

    ASSERT_EQ(ConvertProfileIn({135, 4736}, profile, wide), 0x43297u);
    EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(full)));
}

TEST(ProfileConversions, WideTextsComeBackInTheCodePageAndTerminated) {
    QUELT_WLAN_PROFILE_W wide{};
    SetFieldCut(wide.szProfileName, L"caf\u00E9 \u4E2D");
    std::ranges::fill(wide.Domain, L'd');
    wide.Reserved[0] = 'x';
    Profile profile;
    ConvertProfileFromWide(profile, wide);
    EXPECT_STREQ(profile.szProfileName, "caf\xE9 ?");
    EXPECT_EQ(FieldText(profile.Domain), std::string(19, 'd'));
}

TEST(ProfileConversions, TheOldLayoutKeepsEveryFieldAndNoStrayBytes) {
    Profile clean = FullProfile();
    clean.UseVpn = 1;
    SetFieldCut(clean.VpnClient, "client");
    SetFieldCut(clean.VpnProfile, "office");
    Profile profile = clean;
    profile.dwOpaque3648 = profile.dwOpaque3652 = profile.dwOpaque3656 = 7;
    for (const size_t stray : {141, 150, 193, 2330, 2512 + 20}) Put(WritableBytesOf(profile), stray, "x");

    Bytes old(3648, 0xCC);
    ASSERT_EQ(ConvertProfileOut({134, 3648}, old, profile), 0x43297u);
    EXPECT_TRUE(SameBytes(old, BytesOf(clean).first(3648)));
    ASSERT_EQ(ConvertProfileIn({134, 3648}, profile, old), 0x43297u);
    EXPECT_TRUE(SameBytes(BytesOf(profile), BytesOf(clean)));
}

TEST(ProfileConversions, BothLayoutsHaveTheSameDefaults) {
    Bytes expected(3660);
    for (const size_t one : {144, 152, 160, 200, 2420, 2472, 2844, 3220, 3380}) Put(expected, one, 1);
    Put(expected, 3648, 3);

    Profile profile = FullProfile();
    profile.dwOpaque3656 = 9;
    QUELT_WLAN_PROFILE old = profile;
    CProfileMgrUtil::SetProfileDefaults(profile);
    EXPECT_TRUE(SameBytes(BytesOf(profile), expected));
    CProfileMgrUtil::SetProfileDefaults(old);
    ConvertProfileFromOldLayout(profile, old);
    EXPECT_TRUE(SameBytes(BytesOf(profile), expected));
}

TEST(ProfileConversions, TheHeaderPicksTheLayout) {
    const struct {
        ProfileApiHeader header;
        size_t bytes;
        uint32_t result;
    } cases[] = {{{135, 3660}, 3660, 0x43297},    {{136, 3660}, 3660, 0x800432CB}, {{135, 3648}, 3648, 0x800432CB},
                 {{135, 3661}, 3661, 0x800432CB}, {{136, 4736}, 4736, 0x800432CB}, {{135, 4736}, 3660, 0x800432B2}};
    Profile profile = FullProfile();
    profile.dwOpaque3656 = 9;
    for (const auto& [header, bytes, result] : cases) {
        SCOPED_TRACE(testing::Message() << header.ApiVersion << ", " << header.StructSize);
        Bytes record(bytes);
        Profile back{};
        EXPECT_EQ(ConvertProfileOut(header, record, profile), result);
        EXPECT_EQ(ConvertProfileIn(header, back, record), result);
        EXPECT_TRUE(SameBytes(BytesOf(back), BytesOf(result == 0x43297 ? profile : Profile{})));
    }
}

TEST(ProfileConversions, AProfileListIsHandedBackOrWidened) {
    std::string narrowEntries, wideEntries;
    for (const std::string name : {"Home", "Office"}) {
        const std::string rest = Padded(name + "Net", 33) + Padded("ap", 23) + Letters(name.size(), 40);
        narrowEntries += Padded(name, 64) + rest;
        wideEntries += Padded(Utf16(name), 128) + rest;
    }
    const Bytes list = Counted(2, narrowEntries);

    ByteView out;
    Bytes storage;
    ASSERT_EQ(ConvertProfileListOut({135, 4}, out, list, storage), 0x43297u);
    EXPECT_EQ(out.data(), list.data());
    ASSERT_EQ(ConvertProfileListOut({135, 228}, out, list, storage), 0x43297u);
    EXPECT_TRUE(SameBytes(out, Counted(2, Padded(wideEntries, 3 * 224))));
    EXPECT_EQ(ConvertProfileListOut({135, 132}, out, list, storage), 0x800432CBu);
    EXPECT_EQ(ConvertProfileListToWide(storage, {}), 0x800432B1u);
}

TEST(ProfileConversions, NamesGoIntoEachCountedForm) {
    const std::string longName(40, 'n');
    CProfileNameArray names;
    names.Add("Home");
    names.Add(longName.c_str());

    Bytes out;
    ASSERT_EQ(ConvertProfileNameArray({135, 4}, out, names), 0x43297u);
    EXPECT_EQ(out, Counted(2, Padded("Home", 64) + Padded(longName, 64)));
    ASSERT_EQ(ConvertProfileNameArray({135, 132}, out, names), 0x43297u);
    EXPECT_EQ(out, Counted(2, Padded(Utf16("Home"), 128) + Padded(Utf16(longName), 256)));
    ASSERT_EQ(ConvertShortNameArray({135, 36}, out, names), 0x43297u);
    EXPECT_EQ(out, Counted(2, Padded("Home", 32) + Padded(longName.substr(0, 31), 64)));
    EXPECT_EQ(ConvertProfileNameArray({135, 36}, out, names), 0x800432CBu);
    EXPECT_EQ(ConvertShortNameArray({135, 132}, out, names), 0x800432CBu);

    names.Clear();
    ASSERT_EQ(ConvertShortNameArray({135, 4}, out, names), 0x43297u);
    EXPECT_EQ(out, Bytes(4));
}

TEST(ProfileConversions, CountedNamesAreAddedUnlessTheyHaveNoEnd) {
    CProfileNameArray names;
    const std::string endless(64, 'x');
    EXPECT_EQ(ConvertCountedNameArray({135, 4}, names, Counted(2, endless + Padded("Home", 64))), 0x43297u);
    EXPECT_EQ(ConvertCountedNameArray({135, 132}, names, Counted(2, Utf16(endless + Padded("Office", 64)))), 0x43297u);
    ASSERT_EQ(names.Size(), 2u);
    EXPECT_STREQ(names.GetAt(0), "Home");
    EXPECT_STREQ(names.GetAt(1), "Office");
}

TEST(ProfileConversions, ListsAreCopiedOnlyAsFarAsTheyReach) {
    const std::string entries = Letters(1, 2 * 1344);
    Bytes out;
    ASSERT_EQ(CopyEntryList2668({135, 4}, out, Counted(1, entries)), 0x43297u);
    EXPECT_EQ(out, Counted(1, entries.substr(0, 2668)));
    ASSERT_EQ(CopyEntryList1344({135, 4}, out, Counted(2, entries)), 0x43297u);
    EXPECT_EQ(out, Counted(2, entries));

    // Times any entry size, the second count is 0 in 32 bits.
    for (const uint32_t count : {43u, 0x40000000u, 0xFFFFFFFFu}) {
        const Bytes list = Counted(count, entries);
        CProfileNameArray names;
        EXPECT_EQ(CopyEntryList1344({135, 4}, out, list), 0x800432B2u);
        EXPECT_EQ(ConvertProfileListToWide(out, list), 0x800432B2u);
        EXPECT_EQ(ConvertCountedNameArray({135, 4}, names, list), 0x800432B2u);
    }
    EXPECT_EQ(out, Counted(2, entries));
}

TEST(ProfileConversions, ADataRecordIsConvertedIntoItsOwnBlockOrCopiedWithItsPointer) {
    Bytes source{1, 2, 3, 4}, target(4);
    const ProfileDataRecord in{{42}, 3, source.data()};
    ProfileDataRecord out{{}, 0, target.data()};
    ASSERT_EQ(ConvertDataRecord({135, 104}, &out, &in), 0x43297u);
    EXPECT_TRUE(SameBytes(BytesOf(out).first(96), BytesOf(in).first(96)));
    EXPECT_EQ(out.data, target.data());
    EXPECT_EQ(target, (Bytes{1, 2, 3, 0}));

    ASSERT_EQ(CopyDataRecord({135, 104}, &out, &in), 0x43297u);
    EXPECT_EQ(out.data, source.data());
    EXPECT_EQ(ConvertDataRecord({135, 104}, nullptr, &in), 0x800432B1u);
    EXPECT_EQ(CopyDataRecord({135, 104}, &out, nullptr), 0x800432B2u);
    EXPECT_EQ(ConvertDataRecord({136, 104}, &out, &in), 0x800432CBu);
}

}  // namespace
}  // namespace tarnex::test
