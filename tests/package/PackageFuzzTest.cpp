#include "tests/package/Heap.h"
#include "tests/package/PackageFiles.h"

namespace tarnex::test {
namespace {

class PackageFuzz : public testing::Test {
protected:
    void SetUp() override { g_largestAllocation = 0; }
    // No input is as long as 1 KiB, and zlib cannot make more than a megabyte of that.
    void TearDown() override { EXPECT_LT(g_largestAllocation, 1u << 20); }

    bool AcceptsFile(ByteView bytes) {
        WriteFileText(m_path, BytesText(bytes));
        std::unique_ptr<CZipSso> package;
        EXPECT_TRUE(m_manager.ReadSsoFile(m_path, package));
        return package && !package->GetKovraSso().GetVersion().empty();
    }

    size_t Below(size_t limit) { return m_random() % limit; }

    // One to three changes: a bit, a byte, a length at some edge, or a byte more or less.
    Bytes Mutated(Bytes bytes) {
        constexpr uint32_t kEdges[] = {0, 0xFF, 0xFFFEFF, 0xFFFFFF, 0x10000000, 0x7FFFFFFF, 0xFFFFFFBC, 0xFFFFFFFF};
        for (size_t changes = 1 + Below(3); changes > 0; --changes) {
            const size_t at = Below(bytes.size());
            switch (Below(5)) {
                case 0: bytes[at] ^= 1 << Below(8); break;
                case 1: bytes[at] = Below(256); break;
                case 2: PutDword(bytes, std::min(at, bytes.size() - 4), kEdges[Below(std::size(kEdges))]); break;
                case 3: bytes.insert(bytes.begin() + at, Below(256)); break;
                default: bytes.erase(bytes.begin() + at);
            }
        }
        return bytes;
    }

    // Mutations that are all accepted, or all refused, would not be reaching the code that decides.
    void Fuzz(int inputs, const Bytes& valid, const std::function<bool(const Bytes&)>& accepts) {
        ASSERT_TRUE(accepts(valid));
        int accepted = 0;
        for (int input = 0; input < inputs; ++input) accepted += accepts(Mutated(valid));
        EXPECT_GT(accepted, 0);
        EXPECT_LT(accepted, inputs);
    }

    std::mt19937 m_random{20120};
    const std::string m_path = ScratchFolder() + "input.sso";
    const CITSettingMgr m_manager;
    const sim::LegacyPackage m_legacy{"Persistent=1\nLockedDown=1\n", AsBytes("the store")};
};

// Suites of their own, so that they run side by side.
using PackageCuts = PackageFuzz;
using PackageMutations = PackageFuzz;

// Loads what follows the class header into an object that is used again and again. A file and a new package object,
// which loads zlib, for each input would take minutes here.
bool LoadInto(CObject& object, const Bytes& record) {
    CArchive archive(SharedBytes::CopyOf(record));
    object.Serialize(archive);
    return !archive.Failed();
}

Bytes Without(size_t header, const Bytes& bytes) { return {bytes.begin() + header, bytes.end()}; }

}  // namespace

TEST_F(PackageCuts, NoCutPackageIsAccepted) {
    for (const auto& [content, pack] : {std::pair{FullPackage().Content(), &sim::Package::Pack},
                                        std::pair{m_legacy.Content(), &sim::LegacyPackage::Pack}}) {
        const Bytes file = pack(content);
        ASSERT_TRUE(AcceptsFile(file));
        for (size_t length = 0; length < file.size(); ++length) {
            ASSERT_FALSE(AcceptsFile(ByteView(file).first(length))) << "the file, cut to " << length;
        }
        for (size_t length = 0; length < content.size(); ++length) {
            ASSERT_FALSE(AcceptsFile(pack(ByteView(content).first(length)))) << "the content, cut to " << length;
        }
    }
}

TEST_F(PackageMutations, OfWholeFilesDoNoHarm) {
    const auto acceptsFile = [&](const Bytes& file) { return AcceptsFile(file); };
    Fuzz(400, FullPackage().Build(), acceptsFile);
    Fuzz(300, m_legacy.Build(), acceptsFile);
    Fuzz(300, FullPackage().Content(), [&](const Bytes& content) { return AcceptsFile(sim::Package::Pack(content)); });
}

TEST_F(PackageFuzz, AHundredThousandMutatedRecordsDoNoHarm) {
    CZipSso package;
    Fuzz(30000, Without(13, FullPackage().Build()),
         [&](const Bytes& record) { return LoadInto(package, record) && package.UnpackKovraSsoData(); });

    for (const char* version : sim::kPackageVersions) {
        Fuzz(6000, Without(15, FullPackage(version).Content()),
             [&](const Bytes& record) { return LoadInto(package.GetKovraSso(), record); });
    }

    Fuzz(10000, m_legacy.Content(), [&](const Bytes& content) {
        const Bytes stream = Without(20, sim::LegacyPackage::Pack(content));
        package.SetPackedData("1.2.1", content.size(), SharedBytes::CopyOf(stream));
        return package.UnpackLegacySsoData();
    });
}

}  // namespace tarnex::test
