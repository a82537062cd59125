#include <sstream>

#include "tests/package/Heap.h"
#include "tests/package/PackageFiles.h"
#include "tests/support/Footprint.h"

namespace tarnex::test {
namespace {

using Texts = std::map<std::string, std::string>;

// The INI form shows every value of an item, also those without an accessor.
Texts SavedValues(CITData& item, const std::string& path) {
    EXPECT_TRUE(item.Save());
    Texts values;
    std::istringstream lines(ReadFileText(path));
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) line.pop_back();
        if (const size_t sign = line.find('='); sign != line.npos) values[line.substr(0, sign)] = line.substr(sign + 1);
    }
    return values;
}

// The carried values as they were given; of the others, those in `absent` as it says and the rest 0 or empty.
Texts ExpectedValues(decltype(sim::SettingKeys) keysOf, const std::string& version, const sim::PackageValues& given,
                     Texts absent) {
    for (const auto& key : keysOf(sim::kPackageVersions.back())) absent.emplace(key.name, key.isText ? "" : "0");
    for (const auto& [name, isText] : keysOf(version)) {
        const auto& value = given.at(name);
        absent[name] = isText ? std::get<std::string>(value) : std::to_string(std::get<int64_t>(value));
    }
    return absent;
}

testing::AssertionResult HasNoContent(const std::unique_ptr<CZipSso>& package) {
    if (!package) return testing::AssertionFailure() << "there is no package at all";
    CKovraSso& content = package->GetKovraSso();
    if (content.GetVersion().empty() && content.GetItSso().GetItemMask() == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "accepted as " << content.GetVersion();
}

Bytes WithDword(Bytes bytes, size_t offset, uint32_t value) {
    PutDword(bytes, offset, value);
    return bytes;
}

Bytes WithByte(Bytes bytes, size_t offset, uint8_t value) {
    bytes.at(offset) = value;
    return bytes;
}

}  // namespace

TEST(PackageReader, EachOfTheTenVersionsCarriesItsOwnValues) {
    const std::string admin = NewAdminFolder();
    const struct {
        const char* version;
        size_t settings, adapterValues;
    } cases[] = {{"Kovra 10.0", 22, 13}, {"Kovra 10.1", 25, 13}, {"Kovra 10.5", 28, 13}, {"Kovra 11.0", 42, 15},
                 {"Kovra 11.5", 43, 15}, {"Kovra 11.6", 45, 15}, {"Kovra 12.0", 49, 17}, {"Kovra 12.4", 50, 17},
                 {"Kovra 13.0", 63, 17}, {"Kovra 13.2", 64, 17}};
    for (const auto& [version, settings, adapterValues] : cases) {
        SCOPED_TRACE(version);
        ASSERT_EQ(sim::SettingKeys(version).size(), settings);
        ASSERT_EQ(sim::AdapterKeys(version).size(), adapterValues);
        const sim::Package built = FullPackage(version);
        const auto package = ReadPackage(built.Build());
        ASSERT_TRUE(package);
        EXPECT_EQ(package->GetKovraSso().GetVersion(), version);

        CITSso& items = package->GetKovraSso().GetItSso();
        EXPECT_EQ(items.GetItemMask(), 31u);
        EXPECT_EQ(SavedValues(items.GetSetting(), admin + "ITSttngs.ini"),
                  ExpectedValues(sim::SettingKeys, version, *built.settings,
                                 {{"WSCRegistrar", "1"}, {"AAANotify", "1"}, {"SharedNotify", "3"}}));
        EXPECT_EQ(
            SavedValues(items.GetAdapter(), admin + "AdSttngs.ini"),
            ExpectedValues(sim::AdapterKeys, version, *built.adapter, {{"11nMode", "1"}, {"11nChannelWidth24", "1"}}));
        EXPECT_EQ(BytesText(items.GetProfile().GetBytes()), "the store");
        EXPECT_EQ(BytesText(items.GetCodec().GetBytes()), "the QoS profiles");
        EXPECT_EQ(BytesText(items.GetAid().GetBytes()), "the AID group");
    }
}

TEST(PackageReader, ReadsBytesWrittenByHand) {
    // The stream is one stored block. The mask has an unknown bit, the store is empty, and a byte trails each layer.
    const auto package =
        ReadPackage(Hex("ffff 0100 0700 435a697053736f 312e322e330000000000 7c000000 71000000 7801 01 7100 8eff"
                        "ffff 0100 0900 434b6f76726153736f 4b6f7672612031312e35" +
                        std::string(80, '0') +
                        "01000000 00000000 00000000 00000000 92000000"
                        "01000000 00000000 00000000  01000000 02000000 03000000 616263 ee 73fe0b1a ee"));
    ASSERT_TRUE(package);
    CITSso& items = package->GetKovraSso().GetItSso();
    EXPECT_EQ(items.GetItemMask(), 0x92u);
    EXPECT_EQ(items.GetProfile().GetData(), nullptr);
    EXPECT_EQ(BytesText(items.GetAid().GetBytes()), "abc");
}

TEST(PackageReader, OnlyAnExactVersionTextYieldsItems) {
    for (const std::string& version : {std::string("kovra 13.2"), {"Kovra 13.2 "}, {"1.0"}, std::string(50, 'v')}) {
        sim::Package built{.version = version, .aidGroup = AsBytes("aid")};
        const auto package = ReadPackage(built.Build());
        ASSERT_TRUE(package);
        EXPECT_EQ(package->GetKovraSso().GetVersion(), version);
        EXPECT_EQ(package->GetKovraSso().GetItSso().GetItemMask(), 0u);
    }

    // The records themselves are read without regard to case.
    CArchive archive(SharedBytes::CopyOf(FullPackage("KOVRA 12.4").Content()));
    std::unique_ptr<CKovraSso> content;
    archive >> content;
    EXPECT_FALSE(archive.Failed());
    EXPECT_EQ(BytesText(content->GetItSso().GetAid().GetBytes()), "the AID group");
}

TEST(PackageReader, ReadsTheLegacyForm) {
    const sim::LegacyPackage built{"LockedDown=2\r\nPrelogon=1\n", AsBytes("the store")};
    const auto package = ReadPackage(built.Build());
    ASSERT_TRUE(package);
    CKovraSso& content = package->GetKovraSso();
    EXPECT_EQ(content.GetVersion(), "1.0");
    EXPECT_EQ(content.GetKovraItSetting().GetLockedDown(), 2);
    EXPECT_EQ(content.GetKovraItSetting().GetLength(), built.settingsText.size());
    EXPECT_EQ(BytesText(content.GetKovraProfile().GetBytes()), "the store");
    EXPECT_EQ(content.GetItSso().GetItemMask(), 0u);
    EXPECT_EQ(TraceLog(), "");

    CKovraSso copy = content;
    EXPECT_EQ(copy.GetKovraItSetting().GetPrelogon(), 1);
    EXPECT_EQ(BytesText(copy.GetKovraProfile().GetBytes()), "the store");
}

TEST(PackageReader, ADamagedPackageHasNoContent) {
    using sim::LegacyPackage, sim::Package;
    const Bytes file = FullPackage().Build();
    const Bytes content = FullPackage().Content();
    const Bytes legacy = LegacyPackage{"Prelogon=1\n", AsBytes("store")}.Content();
    const auto cut = [&](size_t length) { return Package::Pack(ByteView(content).first(length)); };
    const auto lying = [](const Package& one) { return Package::Pack(WithDword(one.Content(), 93, 0xFFFFFFFF)); };
    const Bytes adapter = Package{.adapter = sim::PackageValues()}.Content();

    const std::pair<Bytes, const char*> cases[] = {
        {WithDword(file, 23, 0), "UnpackKovraSsoData got invalid data length!"},
        {WithDword(file, 23, 0xFFFFFFFF), "CITSso serilizing:An attempt"},
        {WithDword(file, 27, content.size() - 1), "UmcompressData failed!"},
        {WithDword(file, 27, 200 << 20), "CITSso serilizing:The package's lengths"},
        {WithByte(file, file.size() - 1, file.back() ^ 1), "UmcompressData failed!"},
        {Package::Pack(WithByte(content, 2, 2)), "CKovraSso serializing:The archive holds an incorrect schema."},
        {Package::Pack(file), "CKovraSso serializing:The archive holds an unexpected object."},
        {cut(70), "CKovraSso serializing:An attempt"},
        {cut(83), "CITSso serilizing:An attempt"},
        {cut(86), "ItData serilizing:"},
        {cut(90), "CITIniData serilizing:"},
        {cut(200), "CItSetting serilizing error:"},
        {cut(content.size() - 18), "CITProfileData serilizing:"},
        {Package::Pack(ByteView(adapter).first(adapter.size() - 1)), "CKovraSso serializing:An attempt"},
        {lying({.profileStore = Bytes(9)}), "CITProfile serilizing error:"},
        {lying({.qosProfiles = Bytes(9)}), "CITCodec serilizing error:"},
        {lying({.aidGroup = Bytes(9)}), "CITAid serilizing error:"},
        {LegacyPackage::Pack(ByteView(legacy).first(67)), "Reading SSO file error"},
        {LegacyPackage::Pack(WithDword(legacy, 60, 6)), "Reading SSO file error"},
        {LegacyPackage::Pack(WithDword(legacy, 64, 0xFFFFFFFF)), "Reading SSO file error"},
    };
    for (const auto& [damaged, text] : cases) {
        SCOPED_TRACE(text);
        const size_t before = TraceLog().size();
        EXPECT_TRUE(HasNoContent(ReadPackage(damaged)));
        EXPECT_TRUE(Contains(TraceLog().substr(before), text));
    }
}

TEST(PackageReader, RefusesToUnpackMoreThanTheLimit) {
    // The stream is long enough to yield that much, and the length is only a capacity.
    const Bytes group = RandomBytes(300 << 10);
    const Bytes file = sim::Package{.aidGroup = group}.Build();
    const auto atTheLimit = ReadPackage(WithDword(file, 27, 256 << 20));
    ASSERT_TRUE(atTheLimit);
    EXPECT_TRUE(std::ranges::equal(atTheLimit->GetKovraSso().GetItSso().GetAid().GetBytes(), group));

    const std::string path = ScratchFolder() + "package.sso";
    const Bytes legacy = sim::LegacyPackage{"", RandomBytes(300 << 10)}.Build();
    for (const Bytes& oversized : {WithDword(file, 27, (256 << 20) + 1), WithDword(legacy, 16, (256 << 20) + 1)}) {
        WriteFileText(path, BytesText(oversized));
        g_largestAllocation = 0;
        std::unique_ptr<CZipSso> package;
        EXPECT_TRUE(CITSettingMgr().ReadSsoFile(path, package));
        EXPECT_TRUE(HasNoContent(package));
        EXPECT_LT(g_largestAllocation, 100u << 10) << "the compressed bytes were read";
    }
}

TEST(PackageReader, AnErrorOfTheFileDoesNotPassForDamage) {
    const std::string path = ScratchFolder() + "package.sso";
    WriteFileText(path, BytesText(FullPackage().Build()));
    const File unreadable = File::Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
    CArchive archive(unreadable);
    EXPECT_THROW(CZipSso().Serialize(archive), CFileException);
}

TEST(PackageReader, ALargePackageIsReadWholeAndLetsGoOfItsFile) {
    const Bytes store = RandomBytes(1 << 20);
    const std::string path = ScratchFolder() + "large.sso";
    WriteFileText(path, BytesText(sim::Package{.profileStore = store}.Build()));
    std::unique_ptr<CZipSso> package;
    ASSERT_TRUE(CITSettingMgr().ReadSsoFile(path, package) && package);
    EXPECT_TRUE(File::Create(path));
    EXPECT_TRUE(std::ranges::equal(package->GetKovraSso().GetItSso().GetProfile().GetBytes(), store));
}

TEST(PackageFootprint, DoesNotGrowOverAThousandReads) {
    const Bytes whole = FullPackage().Build();
    Bytes damaged = whole;
    damaged[damaged.size() / 2] ^= 0x55;
    const Bytes legacy = sim::LegacyPackage{"Prelogon=1\n", RandomBytes(1000)}.Build();
    const std::string folder = ScratchFolder();
    const struct {
        std::string path;
        ByteView content;
        bool readable;
    } files[] = {{folder + "whole.sso", whole, true},
                 {folder + "legacy.sso", legacy, true},
                 {folder + "damaged.sso", damaged, false},
                 {folder + "cut.sso", ByteView(whole).first(10), false}};
    for (const auto& file : files) WriteFileText(file.path, BytesText(file.content));

    ExpectNoGrowth(GetCurrentProcess(), [&] {
        for (const auto& file : files) {
            std::unique_ptr<CZipSso> package;
            EXPECT_TRUE(CITSettingMgr().ReadSsoFile(file.path, package));
            EXPECT_EQ(package && !package->GetKovraSso().GetVersion().empty(), file.readable) << file.path;
        }
    });
}

TEST(PackageReader, AFileThatIsNoPackageGivesNone) {
    const Bytes file = FullPackage().Build();
    const Bytes legacy = sim::LegacyPackage{"Prelogon=1\n"}.Build();
    const std::pair<Bytes, std::vector<std::string>> cases[] = {
        {Bytes(19), {}},
        {WithByte(file, 2, 2), {"Unknown SSO file format"}},
        {WithByte(file, 12, 'x'), {"Unknown SSO file format"}},
        {FullPackage().Content(), {"Unknown SSO file format"}},
        {Bytes(legacy.begin(), legacy.end() - 1), {"Reading SSO file error"}},
    };
    for (auto [bytes, texts] : cases) {
        const size_t before = TraceLog().size();
        EXPECT_FALSE(ReadPackage(bytes));
        texts.push_back("ZipSso serialization error");
        const std::string lines = TraceLog().substr(before);
        EXPECT_TRUE(ContainsInOrder(lines, texts));
        EXPECT_EQ(Occurrences(lines, "\n"), texts.size());
    }
}

TEST(PackageReader, TellsWhyAFileCannotBeOpened) {
    const std::string path = ScratchFolder() + "package.sso";
    const CITSettingMgr manager;
    std::unique_ptr<CZipSso> package;
    const auto errorOfRead = [&] { return manager.ReadSsoFile(path, package) ? 0 : GetLastError(); };
    EXPECT_EQ(errorOfRead(), DWORD{ERROR_FILE_NOT_FOUND});
    const File beingCopied = File::Create(path);
    EXPECT_EQ(errorOfRead(), DWORD{ERROR_SHARING_VIOLATION});
}

TEST(PackageReader, TheChannelIsRegisteredForEveryPackage) {
    CEventLog::GetInstance()->UnregisterChannel();
    const size_t before = JournalLog().size();
    for (int package = 0; package < 3; ++package) ReadPackage(Bytes(20));
    EXPECT_EQ(Occurrences(TraceLog(), "ITSettings 64 0x00046BFC: Unknown SSO file format"), 3u);
    EXPECT_EQ(Occurrences(JournalLog().substr(before), "UnRegisterEvTrace ITSettings"), 3u);
}

}  // namespace tarnex::test
