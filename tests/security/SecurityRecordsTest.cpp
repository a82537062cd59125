#include "security/ProfileMgrUtil.h"
#include "tests/security/RecordBytes.h"

namespace tarnex::test {
namespace {

using Util = CProfileMgrUtil;
using Profile = QUELT_WLAN_PROFILE;

struct Run {
    size_t profile, record, size;
    bool secret = true;
};
using Runs = std::vector<Run>;

Runs operator+(Runs first, const Runs& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// clang-format off
const Runs kBlobHead = {
    {4, 0, 64, false}, {200, 64, 4, false}, {2640, 68, 4, false}, {204, 72, 20, false}, {224, 92, 160},
    {516, 252, 68, false}, {3278, 320, 20, false}, {156, 340, 4, false}, {152, 344, 4, false}, {160, 348, 4, false}};
const Runs kBlobPsk = {{652, 352, 604}};
const Runs kBlobWep = {{164, 352, 29}, {2852, 384, 112}};
const Runs kBlobTunnel = {{584, 352, 4, false}, {588, 356, 64}};
const Runs kBlobKind6 = {{1864, 352, 256}, {588, 608, 64}};
const Runs kBlobKind7 = {
    {2120, 352, 210}, {2332, 564, 4}, {2336, 568, 8, false}, {584, 576, 4, false}, {2344, 580, 4, false},
    {2348, 584, 64}, {2412, 648, 8, false}, {588, 656, 64}};
const Runs kBlobCredentials = {{1256, 956, 608}};
const Runs kBlobCertificates = {{384, 956, 132}};

const Runs kDot1xTexts = {{224, 4, 160}, {516, 164, 64}, {3278, 228, 20}};
const Runs kDot1xModes = {{220, 0, 4}, {204, 248, 4}};
const Runs kDot1xWep = {{164, 288, 29}, {2856, 317, 108}};
const Runs kDot1xTunnel = {{588, 288, 64}};
const Runs kDot1xKind6 = {{1864, 288, 256}, {588, 544, 64}};
const Runs kDot1xKind7 = {{2120, 288, 210}, {2332, 500, 4}, {2348, 504, 64}, {588, 568, 64}};
const Runs kDot1xCredentials = {{1256, 632, 608}};
const Runs kDot1xCertificates = {{384, 632, 132}};
// clang-format on

struct Case {
    ProfileAuthMode auth;
    ProfileCipher cipher;
    uint32_t kind, inner, certSource, options;
    Runs blob, dot1x;
    // A later area has overwritten an earlier one, which therefore cannot be read back.
    bool overlaps = false;
};

const Case kCases[] = {
    {eRsn_Psk, eCcmp, 0, 0, 0, 0, kBlobPsk + kBlobCertificates, {}},
    {eShared, eCkip104bit, 1, 0, 3, 0x20, kBlobWep, kDot1xWep},
    {eWpa_Psk, eWep40bit, 0, 0, 0, 0x20, kBlobPsk + kBlobWep, kDot1xWep, true},
    {eOpen, eWep104bit, 4, 2, 0, 0x20, kBlobWep + kBlobTunnel, kDot1xWep + kDot1xTunnel, true},
    {eWpa, eTkip, 5, 6, 3, 0x20, kBlobTunnel, kDot1xTunnel},
    {eWpa, eTkip, 5, 7, 0, 0x20, kBlobTunnel + kBlobCertificates, kDot1xTunnel + kDot1xCertificates},
    {eRsn, eCcmp, 3, 0, 3, 0, kBlobCredentials + kBlobCertificates, kDot1xCredentials + kDot1xCertificates, true},
    {eRsn, eCcmp, 6, 0, 0, 0x20, kBlobKind6, kDot1xKind6},
    {eRsn, eNoWep, 8, 0, 0, 0x20, kBlobKind6, kDot1xKind6},
    {eCcx, eCcmp, 7, 6, 0, 0x20, kBlobKind7, kDot1xKind7},
};

Profile Modes(const Case& row, Profile profile = {}) {
    profile.eAlgorithm = row.cipher;
    profile.Dot1xAlgorithm = row.kind;
    profile.Dot1xTunAlgorithm = row.inner;
    profile.dwCertSource = row.certSource;
    return profile;
}

// Every field is full, the texts up to their terminators; the keys have a zero byte inside, as ciphertext may.
Profile FullProfile(const Case& row) {
    Profile profile;
    const ByteSpan bytes = WritableBytesOf(profile);
    Put(bytes, 0, Letters(1, bytes.size()));
    for (const size_t end : {68, 284, 580, 652, 1288, 1544, 1864, 2120, 2185, 2314, 2412, 3298}) bytes[end - 1] = 0;
    for (const size_t key : {166, 284, 656, 956, 2856, 2883, 2910, 2937}) bytes[key + 1] = 0;
    profile.eAuthMode = row.auth;
    profile.dwOptions = row.options;
    return Modes(row, profile);
}

Bytes Placed(Bytes record, const Profile& profile, const Runs& runs, bool withSecrets = true) {
    for (const auto& run : runs) {
        if (withSecrets || !run.secret) Put(record, run.record, At(BytesOf(profile), run.profile, run.size));
    }
    return record;
}

Profile Restored(Profile target, const Profile& profile, const Runs& runs) {
    for (const auto& run : runs) Put(WritableBytesOf(target), run.profile, At(BytesOf(profile), run.profile, run.size));
    return target;
}

TEST(SecurityRecords, TheBlobHoldsTheAreasOfItsModes) {
    for (const auto& row : kCases) {
        SCOPED_TRACE(&row - kCases);
        Profile profile = FullProfile(row);
        const Runs runs = kBlobHead + row.blob;
        SecurityBlob blob;
        std::ranges::fill(blob.bytes, 0xCC);
        for (const bool withSecrets : {false, true}) {
            Util::MapProfile2SecurityBlob(profile, &blob, withSecrets);
            EXPECT_TRUE(SameBytes(blob.bytes, Placed(Bytes(1564), profile, runs, withSecrets))) << withSecrets;
        }
        if (row.overlaps) continue;
        Profile back{};
        Util::MapSecurityBlob2Profile(blob, back);
        EXPECT_TRUE(SameBytes(BytesOf(back), BytesOf(Restored({}, profile, runs))));
    }
}

TEST(SecurityRecords, TheDot1xRecordHoldsTheAreasOfItsModes) {
    for (const auto& row : kCases) {
        SCOPED_TRACE(&row - kCases);
        const Profile profile = FullProfile(row);
        const Runs runs = kDot1xTexts + row.dot1x;
        Dot1xSecurityRecord record;
        std::ranges::fill(record.bytes, 0xCC);
        Util::ProfileToDot1xRecord(profile, record);
        EXPECT_TRUE(SameBytes(record.bytes, Placed(Bytes(1240, 0xCC), profile, kDot1xModes + runs)));
        if (row.overlaps) continue;
        Put(record.bytes, 0, 99);
        Profile back = Modes(row);
        Util::Dot1xRecordToProfile(record, back);
        EXPECT_TRUE(SameBytes(BytesOf(back), BytesOf(Restored(Modes(row), profile, runs))));
    }
}

TEST(SecurityRecords, WepPassphrasesTravelAsHexadecimalKeys) {
    Profile profile{};
    profile.eAlgorithm = eWep40bit;
    profile.eUserAlgorithm = ePassphrase;
    SetFieldCut(profile.WepRaw2, "abcde");
    SecurityBlob blob;
    Util::MapProfile2SecurityBlob(profile, &blob, false);
    EXPECT_STREQ(profile.Wep2, "");
    Util::MapProfile2SecurityBlob(profile, &blob, true);
    EXPECT_STREQ(profile.Wep2, "6162636465");
    EXPECT_EQ(At(blob.bytes, 415, 27), Padded("6162636465", 27));

    Profile back{};
    Util::MapSecurityBlob2Profile(blob, back);
    EXPECT_EQ(FieldText(back.WepRaw2), "abcde");
}

TEST(SecurityRecords, TheBlobFlagHides8021xAndOptionsOnlyAddUp) {
    Profile profile{};
    profile.CiscoFeatures = 0x80;
    profile.bDot1xEnabled = 1;
    profile.Dot1xAlgorithm = 4;
    profile.Dot1xTunAlgorithm = 2;
    profile.Dot1xCACertLength = 20;
    profile.dwOptions = 0x80;
    SecurityBlob blob;
    Util::MapProfile2SecurityBlob(profile, &blob, true);
    EXPECT_EQ(At(blob.bytes, 84, 8), Padded("", 8));
    EXPECT_EQ(blob.bytes[352], 2);
    EXPECT_EQ(blob.bytes[1080], 20);

    Profile back{};
    back.dwOptions = 0x20;
    Util::MapSecurityBlob2Profile(blob, back);
    EXPECT_EQ(back.dwOptions, 0xA0u);
    EXPECT_EQ(back.Dot1xCACertLength, 0u);
}

}  // namespace
}  // namespace tarnex::test
