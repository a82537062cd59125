#include "package/UnpackItPackage.h"

#include <regex>

#include "security/ZipLibrary.h"
#include "tests/package/ImportFixture.h"

namespace tarnex::test {
namespace {

class OlderUnpacker : public ImportFixture {
protected:
    OlderUnpacker() { DeleteFileA(m_ini.c_str()); }

    bool Unpack(ByteView content) const {
        // Only the files of the machine's own zlib are read.
        std::string version;
        CZipLibrary().GetZlibVersion(version);
        Bytes file = sim::LegacyPackage::Pack(content);
        std::copy_n(version.c_str(), version.size() + 1, file.begin());
        const bool unpacked = UnpackItPackage(Drop("a.sso", BytesText(file)).c_str());
        EXPECT_EQ(FilesIn(Working()), Names{});
        return unpacked;
    }

    const std::string m_ini = FolderInfo().GetItSettingsIniPath();
    const sim::LegacyPackage m_both{"Prelogon=1\n", PreLogonStore({"Campus"})};
};

TEST_F(OlderUnpacker, HandsOnWhatTheKindNames) {
    WriteFileText(m_ini, "old");
    Bytes content = m_both.Content();
    const auto unpackAs = [&](uint8_t kind) {
        content[52] = kind;
        return Unpack(content);
    };
    EXPECT_TRUE(unpackAs(0));
    EXPECT_TRUE(unpackAs(2));
    EXPECT_EQ(ReadFileText(m_ini), "old");
    EXPECT_EQ(PreLogonNames(), Names{"Campus"});

    EXPECT_TRUE(unpackAs(1));
    EXPECT_EQ(ReadFileText(m_ini), "Prelogon=1\n");
    EXPECT_EQ(Occurrences(JournalLog(), "WifiImportItProfiles"), 1u);
    EXPECT_TRUE(unpackAs(3));
    EXPECT_EQ(Occurrences(JournalLog(), "WifiImportItProfiles"), 2u);
    EXPECT_EQ(Heard(), (Broadcasts{{999, 0}, {999, 0}}));
}

TEST_F(OlderUnpacker, ReportsEveryFailure) {
    const Bytes content = m_both.Content();
    EXPECT_FALSE(Unpack(content));
    EXPECT_FALSE(PathExists(m_ini));

    WriteFileText(m_ini, "old");
    EXPECT_FALSE(Unpack(ByteView(content).first(67)));
    EXPECT_FALSE(Unpack(ByteView(content).first(content.size() - 1)));
    EXPECT_EQ(Occurrences(TraceLog(), "Preferences a.sso. File may be corrupt."), 2u);
    EXPECT_FALSE(UnpackItPackage(Drop("b.sso", "not compressed").c_str()));
    EXPECT_TRUE(Contains(TraceLog(), "Preferences b.sso. Uncompress failed."));
    EXPECT_FALSE(UnpackItPackage(""));
    EXPECT_EQ(ReadFileText(m_ini), "old");
    EXPECT_EQ(PreLogonNames(), Names{});

    EXPECT_FALSE(Unpack(sim::LegacyPackage{"", AsBytes("no store")}.Content()));
}

TEST_F(OlderUnpacker, NamesItsFileAfterANewGuid) {
    std::string first = m_temp, second = m_temp;
    ASSERT_TRUE(MakeGuidTempFileName(first, "bin"));
    ASSERT_TRUE(MakeGuidTempFileName(second, "bin"));
    const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.bin");
    EXPECT_TRUE(first.starts_with(m_temp) && std::regex_match(first.substr(m_temp.size()), guid)) << first;
    EXPECT_NE(first, second);
    EXPECT_FALSE(PathExists(first));
}

}  // namespace
}  // namespace tarnex::test
