#include "security/ZipLibrary.h"

#include <zlib.h>

#include <random>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "sim/state/Wireless.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

// "Tarnex " twenty times, compressed by Python.
constexpr char kStream[] = "78da0b492cca4bad5008190c1400331e3369";

std::string PlainText() {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "Tarnex ";
    return text;
}

std::string PackedFile(std::string version, const std::string& lengths, const std::string& stream = kStream) {
    version.resize(12);
    return version + std::string(BytesText(Hex(lengths + stream)));
}

class ZipLibrary : public testing::Test {
protected:
    int32_t Convert(int32_t (CZipLibrary::*operation)(const char*, const char*) const, const std::string& content) {
        WriteFileText(m_source, content);
        return (CZipLibrary().*operation)(m_source.c_str(), m_dest.c_str());
    }

    const std::string m_folder = ScratchFolder();
    const std::string m_source = m_folder + "source";
    const std::string m_dest = m_folder + "dest";
};

TEST_F(ZipLibrary, ExpandsAnotherToolsStreamAndLeavesTheRestOfTheBufferAlone) {
    const CZipLibrary zip;
    const Bytes stream = Hex(kStream);
    Bytes plain(141, '#');
    uint32_t length = 141;
    ASSERT_EQ(zip.Uncompress(plain.data(), &length, stream.data(), 18), 0);
    EXPECT_EQ(length, 140u);
    EXPECT_EQ(BytesText(plain), PlainText() + "#");
}

TEST_F(ZipLibrary, WritesTheHeaderAndReadsBackEvenTheBestRatio) {
    const std::string zeros(32 << 20, '\0');
    ASSERT_EQ(Convert(&CZipLibrary::CompressFile, zeros), 0);
    const std::string packed = ReadFileText(m_dest);
    const auto streamLength = static_cast<uint32_t>(packed.size() - 20);
    EXPECT_EQ(packed.substr(0, 22),
              PackedFile(ZLIB_VERSION, ToHex(BytesOf(streamLength), HexCase::Upper) + "00000002", "789c"));

    ASSERT_EQ(Convert(&CZipLibrary::UncompressFile, packed), 0);
    EXPECT_TRUE(ReadFileText(m_dest) == zeros);
}

TEST_F(ZipLibrary, RefusesSourcesThatAreMissingEmptyOrDoNotShrink) {
    EXPECT_EQ(CZipLibrary().CompressFile(m_source.c_str(), m_dest.c_str()), -1);
    EXPECT_EQ(CZipLibrary().CompressFile(nullptr, m_dest.c_str()), -1);
    EXPECT_FALSE(PathExists(m_dest));
    EXPECT_EQ(Convert(&CZipLibrary::CompressFile, ""), -1);
    EXPECT_TRUE(PathExists(m_dest));

    std::string noise(4096, '\0');
    std::ranges::generate(noise, std::mt19937());
    EXPECT_EQ(Convert(&CZipLibrary::CompressFile, noise), -5);
}

TEST_F(ZipLibrary, ExpandsOnlyFilesThatAgreeWithTheirHeader) {
    const std::string good = PackedFile(ZLIB_VERSION, "12000000 8C000000");
    const std::tuple<const char*, std::string, int32_t> cases[] = {
        {"sound", good, 0},
        {"one byte too few announced", PackedFile(ZLIB_VERSION, "12000000 8B000000"), 0},
        {"too many announced", PackedFile(ZLIB_VERSION, "12000000 00100000"), 0},
        {"two bytes too few announced", PackedFile(ZLIB_VERSION, "12000000 8A000000"), -5},
        {"more than the stream can yield", PackedFile(ZLIB_VERSION, "12000000 00000100"), -1},
        {"a length that wraps", PackedFile(ZLIB_VERSION, "12000000 FFFFFFFF"), -1},
        {"a byte more", good + "x", -1},
        {"a byte less", good.substr(0, good.size() - 1), -1},
        {"half a header", good.substr(0, 10), -1},
        {"another version", PackedFile("1.2.1", "12000000 8C000000"), -1},
        {"an endless version", PackedFile("111111111111", "12000000 8C000000"), -1},
        {"a wrong checksum", good.substr(0, good.size() - 1) + "x", -3},
    };
    for (const auto& [what, file, status] : cases) {
        EXPECT_EQ(Convert(&CZipLibrary::UncompressFile, file), status) << what;
        EXPECT_EQ(ReadFileText(m_dest), status == 0 ? PlainText() : "") << what;
    }
}

// The product folder holds a library of zlib's name that has none of its entry points.
TEST_F(ZipLibrary, ComesFromTheProductFolderOrElseTheProgramsOwnAndNeverFromTheCurrentOne) {
    const std::string impostor = m_folder + "bin\\zlib1.dll";
    ASSERT_TRUE(CreateDirectoryA((m_folder + "bin").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((ProgramFolder().value() + "Prefdex.dll").c_str(), impostor.c_str(), TRUE));
    ASSERT_TRUE(SetCurrentDirectoryA(m_folder.c_str()));

    const std::pair<std::string, bool> cases[] = {
        {m_folder, false}, {m_folder.substr(0, m_folder.size() - 1), false}, {"C:\\nowhere", true}, {"", true}};
    for (const auto& [productFolder, works] : cases) {
        SCOPED_TRACE(productFolder);
        sim::SetSetting(0, productFolder);
        const CZipLibrary zip;
        std::string version = "stale";
        EXPECT_EQ(zip.GetZlibVersion(version), works);
        EXPECT_EQ(version, works ? ZLIB_VERSION : "");

        uint8_t packed[32];
        uint8_t plain[8] = {};
        uint32_t packedLength = sizeof packed;
        uint32_t plainLength = sizeof plain;
        EXPECT_EQ(zip.Compress(packed, &packedLength, plain, plainLength), works ? 0 : -1);
        EXPECT_EQ(zip.Uncompress(plain, &plainLength, packed, packedLength), works ? 0 : -1);
    }
    EXPECT_FALSE(GetModuleHandleA(impostor.c_str()));
}

}  // namespace
}  // namespace tarnex::test
