#include <thread>

#include "common/AppMessage.h"
#include "package/ProfileDbUpgrade.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/QosProfiles.h"
#include "sim/state/Sessions.h"
#include "tests/package/Heap.h"
#include "tests/package/ImportFixture.h"

namespace tarnex::test {
namespace {

using sim::LegacyPackage;
using sim::Package;
using sim::PackageValues;

constexpr char kAutoImportKey[] = "Software\\Quelt\\Dadavavu\\AutoImport";
constexpr char kSetAsideValue[] = "ITProfilSetAside";
constexpr char kSetAsideFileValue[] = "ITProfilSetAsideFile";

// Records, as an import does before it moves the store, that the file at `path` is set aside: its volume's serial
// number and its index, little-endian.
void RecordSetAside(const std::string& path, DWORD stage) {
    BY_HANDLE_FILE_INFORMATION information{};
    ASSERT_TRUE(GetFileInformationByHandle(File::OpenRead(path).Get(), &information));
    Bytes identity = Hex("00000000 0000000000000000");
    for (size_t at = 0; at < 4; ++at) {
        identity[at] = static_cast<uint8_t>(information.dwVolumeSerialNumber >> 8 * at);
        identity[4 + at] = static_cast<uint8_t>(information.nFileIndexLow >> 8 * at);
        identity[8 + at] = static_cast<uint8_t>(information.nFileIndexHigh >> 8 * at);
    }
    CRegApi key;
    ASSERT_EQ(key.CreateKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_WRITE), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(kSetAsideFileValue, REG_BINARY, identity), ERROR_SUCCESS);
    SetMachineValue(kAutoImportKey, kSetAsideValue, stage);
}

bool HasSetAsideRecord() {
    CRegApi key;
    Bytes data;
    return ReadMachineDword(kAutoImportKey, kSetAsideValue) ||
           (key.OpenKey(HKEY_LOCAL_MACHINE, kAutoImportKey, KEY_READ) == ERROR_SUCCESS &&
            key.QueryValue(kSetAsideFileValue, data) == ERROR_SUCCESS);
}

Package FullPackage() {
    return {.settings = PackageValues{{"Prelogon", 1}},
            .profileStore = PreLogonStore({"A", "B", "C"}),
            .adapter = PackageValues{{"PowerMode", 3}},
            .qosProfiles = sim::QosProfileFile({"Voice"}),
            .aidGroup = AsBytes("new group")};
}

// What the import log says of it, in the order of application, when `failed` names the item that failed and `why`
// is what that item logged first.
Names FullPackageLog(const std::string& failed = "", const Names& why = {}) {
    Names lines;
    for (const char* item : {"IT settings", "IT profiles", "IT VoIP profiles", "IT adapter settings", "IT AID group"}) {
        if (item != failed) {
            lines.push_back(ItemApplied(item));
            continue;
        }
        lines.insert(lines.end(), why.begin(), why.end());
        lines.push_back(ItemFailed(item));
    }
    lines.push_back(failed.empty() ? kApplied : kNotApplied);
    return lines;
}

// Every setting holds its position in the package: a number 100 more, a text with a "t" before it.
Package NumberedSettings() {
    Package package{.settings = PackageValues()};
    int position = 0;
    for (const auto& [key, isText] : sim::SettingKeys(package.version)) {
        ++position;
        auto& value = (*package.settings)[key] = 100 + position;
        if (isText) value = "t" + std::to_string(position);
    }
    return package;
}

// The journal's writes as "ID OVERLOAD VALUE,".
std::string SettingWrites(const std::string& journal) {
    std::string writes;
    const std::string start = "SetSetting ";
    for (size_t at = 0; (at = journal.find(start, at)) != journal.npos;) {
        at += start.size();
        const std::string write = journal.substr(at, journal.find_first_of("\r\n", at) - at);
        writes += write + (write.ends_with("text") ? " " + sim::Settings().Text(write.substr(0, 3)).value() : "") + ",";
    }
    return writes;
}

std::string ExpectedWrites(int userXpEnable, const char* platformBlock, int zcsCoexistence) {
    return Format(
        "430 int 101,412 int 117,414 int %d,415 int 111,416 int 112,417 int 143,431 int 102,432 int 104,428 int 105,"
        "429 int 106,433 int 107,434 int 108,457 int 129,459 int 131,460 int 132,461 int 133,458 int 130,436 int 113,"
        "466 int 141,467 u32 142,%s441 int 119,438 int 120,225 u32 121,603 int 152,444 int 123,445 int 124,446 int 125,"
        "440 int %d,465 text t34,464 text t35,468 text t36,470 text t37,471 int 138,472 text t39,473 text t40,"
        "474 text t51,475 int 144,476 int 145,477 int 146,478 text t47,479 text t48,611 int 153,612 text t54,"
        "613 text t55,614 u32 156,615 u32 157,616 text t58,617 u32 159,618 u32 160,619 u32 161,620 u32 162,"
        "623 int 163,624 u32 164,",
        userXpEnable, platformBlock, zcsCoexistence);
}

bool HasInstallerEntry() {
    CRegApi key;
    return key.OpenKey(HKEY_LOCAL_MACHINE,
                       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes\\"
                       "7D3A91C45E08B6F4A92C1B07E6D5F381",
                       KEY_READ) == ERROR_SUCCESS;
}

// What was moved out of the way of a name: the files and folders beside it that carry the name and an ending of their
// own.
Names MovedFrom(const std::string& path) {
    Names moved;
    const std::string prefix = FileNameOf(path) + ".";
    for (const FolderEntry& entry : FindFiles(path + ".*")) {
        if (entry.name.starts_with(prefix) && IsUniqueName(entry.name.substr(prefix.size()))) {
            moved.push_back(FolderOf(path) + entry.name);
        }
    }
    return moved;
}

const LegacyPackage kLegacy{
    "CacheCredentials=2\nUserXpEnable=3\nPersistent=4\nPrelogon=5\nAllowUserCreation=6\nLockedDown=1\n",
    PreLogonStore({"Old"})};

using SettingsItem = ImportFixture;

TEST_F(SettingsItem, IsWrittenInOrderWithTheValuesThatNt6Forces) {
    EXPECT_EQ(SettingWrites(JournalOf(NumberedSettings())),
              ExpectedWrites(0,
                             "435 int 1,209 u32 0,210 u32 0,208 u32 1,437 u32 0,428 int 1,429 int 1,480 int 149,"
                             "602 int 150,",
                             1));
    EXPECT_EQ(Heard(), (Broadcasts{{440, 122}, {999, 0}}));
    EXPECT_TRUE(HasInstallerEntry());

    Apply(Package{.settings = PackageValues{{"ZCSCoexistence", -1}}});
    EXPECT_EQ(Heard(), (Broadcasts{{440, -1}, {999, 0}}));
    EXPECT_FALSE(HasInstallerEntry());
    EXPECT_EQ(Occurrences(TraceLog(), "Pivex.exe"), 0u);
}

TEST_F(SettingsItem, RefusedWritesAreLoggedAndFailTheItemButNotTheOtherWritesOrItems) {
    Package package = NumberedSettings();
    package.aidGroup = AsBytes("new group");
    sim::Fail("SetSetting", E_FAIL, 2);
    const std::string journal = JournalOf(package);
    EXPECT_EQ(LoggedTexts(), (Names{"Failed to set IT setting 430, status 0x80004005.",
                                    "Failed to set IT setting 412, status 0x80004005.", ItemFailed("IT settings"),
                                    ItemApplied("IT AID group"), kNotApplied}));
    EXPECT_TRUE(ContainsInOrder(journal, {"SetSetting 414 int 0", "SetSetting 624 u32 164"}));
    EXPECT_EQ(Heard(), (Broadcasts{{440, 122}, {999, 0}}));
    EXPECT_EQ(ReadFileText(AidGroupPath()), "new group");

    // Of a legacy package only the profiles count.
    sim::Fail("SetSetting", 0x8007007E, 1);
    EXPECT_EQ(Apply(kLegacy),
              (Names{"Failed to set IT setting 412, status 0x8007007E.",
                     "Error occurred while applying kovra 9.0 setting INI", ItemApplied("IT profiles"), kApplied}));
}

TEST_F(SettingsItem, LongTextsAreCut) {
    const std::string text(600, 'x');
    Apply(Package{.settings = PackageValues{{"SupportURL", text}, {"KD6Data", text}, {"CertUpdateURL", text}}});
    for (const auto& [id, length] : {std::pair{"465", 255}, {"474", 63}, {"479", 511}}) {
        EXPECT_EQ(sim::Settings().Text(id), std::string(length, 'x'));
    }
}

TEST_F(SettingsItem, VoiceAdapterForcesTwoValuesAndTakesNoQosProfiles) {
    Package package = NumberedSettings();
    package.qosProfiles = sim::QosProfileFile({"Voice"});
    // The last adapter of the list counts.
    for (const DWORD type : {2, 3}) {
        sim::WirelessAdapter(2).Set("Type", type);
        EXPECT_TRUE(ContainsInOrder(JournalOf(package), {"431 int 1\n", "444 int 0\n"}));
        EXPECT_EQ(LoggedTexts(), (Names{ItemApplied("IT settings"), kApplied}));
    }
    EXPECT_EQ(sim::InstalledQosProfiles(), Names{});
}

TEST_F(SettingsItem, LegacyPackageNeedsNoAdapterAndCountsByItsProfiles) {
    sim::WirelessAdapter().Erase();
    EXPECT_EQ(SettingWrites(JournalOf(kLegacy)), "412 int 2,414 int 0,415 int 4,416 int 5,417 int 6,209 int 0,");
    EXPECT_EQ(Heard(), (Broadcasts{{999, 0}}));

    EXPECT_EQ(Apply(LegacyPackage{"", PreLogonStore({"New"})}),
              (Names{"Kovra 9.0 it setting file length is 0", "Error occurred while applying kovra 9.0 setting INI",
                     ItemApplied("IT profiles"), kApplied}));
    EXPECT_EQ(Apply(LegacyPackage{"Prelogon=1\n", AsBytes("no store")}),
              (Names{ItemApplied("IT settings"), "Failed to import Kovra 9.0 profile.",
                     "Error occurred while applying kovra 9.0 profile", kNotApplied}));
    sim::Fail("WifiOpenProfileStore", 5);
    EXPECT_EQ(Apply(kLegacy).back(), kNotApplied);
    EXPECT_EQ(PreLogonNames(), Names{"New"});
    EXPECT_EQ(FilesIn(m_temp), Names{});
}

using SettingsItemNt52 = ImportFixture;

TEST_F(SettingsItemNt52, IsWrittenAsThePackageHasItAndRelayedToTheUser) {
    EXPECT_EQ(SettingWrites(JournalOf(NumberedSettings())),
              ExpectedWrites(110,
                             "208 u32 103,435 int 109,209 u32 114,210 u32 115,437 int 126,455 int 127,456 u32 128,"
                             "428 int 105,429 int 106,",
                             122));
    EXPECT_FALSE(HasInstallerEntry());
    EXPECT_TRUE(AwaitJournal("/CMD:32 3e7 0"));

    EXPECT_EQ(SettingWrites(JournalOf(kLegacy)), "412 int 2,414 int 3,415 int 4,416 int 5,417 int 6,209 int 2,");
    sim::SetSetting(436, 0);
    EXPECT_EQ(Import(Drop("a.p50", ProfileFile("Home"))), Names{"Failed to auto-import a.p50. Import is disabled."});
}

TEST_F(SettingsItemNt52, RelayNamesTheHelperExactlyAndNeverRunsAsTheService) {
    const auto relayFrom = [](const std::string& folder) {
        SetMachineValue("Software\\Quelt\\Dadavavu", "MarloxBinDir", folder);
        return BroadcastAppMessage(440, 255);
    };
    const std::string bin = "C:\\Program Files\\Quelt\\WiFi\\bin";
    for (const char* end : {"", "\\", "\\\\"}) EXPECT_TRUE(relayFrom(bin + end));
    EXPECT_TRUE(AwaitJournal("Pivex: \"" + bin + "\\Pivex.exe\" /CMD:32 1b8 ff", 3));

    EXPECT_FALSE(relayFrom(""));
    EXPECT_FALSE(relayFrom("C:\\sim"));
    sim::Sessions().Unset("User");
    EXPECT_FALSE(relayFrom(bin));
    EXPECT_TRUE(ContainsInOrder(TraceLog(), {"CreateProcessAsUser failed - 2", "DuplicateTokenEx - Failed"}));
}

using AdapterItem = ImportFixture;

TEST_F(AdapterItem, ValuesAreTranslatedOrRejected) {
    struct Row {
        const char* key;
        const char* call;
        // The call's last arguments for the package's values 0, 1, 2 and so on; null for one that is not allowed.
        std::vector<const char*> written;
        const char* rejection = "";
    };
    const Row rows[] = {
        {"DadavavuMode",
         "SetDadavavuMode 1",
         {"8", "1", "2", "3", "4", "5", "8", nullptr},
         "Dadavavu mode for adapter setting undefined by ITAdmin"},
        {"PowerMode",
         "SetPowerMode 1",
         {"7", "1", "2", "3", "4", "5", "6", "7", nullptr},
         "PowerMode for adapter setting undefined by ITAdmin"},
        {"TransmitPower",
         "SetTransmitPower 1",
         {"5", "1", "2", "3", "4", "5", nullptr},
         "TransmitPower for adapter setting undefined by ITAdmin"},
        // Each channel leaves the other as it was.
        {"AdhocChannel24", "SetAdhocChannel 1", {"11 40", "1 40", "2 40"}},
        {"AdhocChannel52", "SetAdhocChannel 1", {"2 36", "2 1"}},
        {"Throughput", "SetThroughputEnhancement 1", {"0", "0", "1", "2"}},
        {"MixedMode", "SetMixedMode 1", {"1", "1", "0", "2"}},
        {"RadioMeasurement", "SetRadioMeasurement 1", {"0", "1", "2"}},
        {"Preamble", "SetPreamble 1", {"0", "1", nullptr}, "Unkown preamble value"},
        {"DataRate", "SetDataRates 1", {"0", "1", "2"}},
        {"ATIMWindow", "SetAdhocPowerManagement 1", {"0", "0", "1", "2", "0"}},
        {"QosAdhocMode", "SetAdhocQosMode 1", {"0", "1", "1"}},
        {"RoamingAggressiveness", "SetRoamingAggressiveness 1", {"0", "1", "2", "3", "4", "2"}},
        {"11nMode", "Set80211nMode 1", {"1 -1", "0 0", "1 1", nullptr}, "Unknown 802.11n Mode:2"},
        {"11nChannelWidth", "SetChannelWidth 1 2", {"0", "1", nullptr}, "Unknown 802.11n Channel Widthe:2"},
        {"11nChannelWidth24", "SetChannelWidth 1 1", {"0", "1", nullptr}, "Unknown 802.11n Channel Width (2.4 GHz):2"},
        {"FatChannelIntolerant",
         "SetFatChannelIntolerance 1",
         {"0", "0", "1", nullptr},
         "Unknown 802.11n Fat Channel Intolerance:2"},
    };
    for (const auto& [key, call, written, rejection] : rows) {
        for (int value = 0; value < std::ssize(written); ++value) {
            SCOPED_TRACE(Format("%s=%d", key, value));
            std::string calls = JournalOf(Package{.adapter = PackageValues{{key, value}}});
            // The package's trace channel comes and goes around them.
            calls = calls.substr(std::min(calls.size(), calls.find("\nSet") + 1));
            if (written[value]) {
                EXPECT_TRUE(Contains(calls, Format("%s %s\n", call, written[value])));
                EXPECT_EQ(LoggedTexts(), (Names{ItemApplied("IT adapter settings"), kApplied}));
            } else {
                EXPECT_EQ(LoggedTexts(), (Names{rejection, ItemApplied("IT adapter settings"), kApplied}));
            }
            EXPECT_EQ(Occurrences("\n" + calls, "\nSet"), written[value] ? 1u : 0u);
        }
    }
}

TEST_F(AdapterItem, RefusalsAreLoggedInOrderExceptForOptionalFeatures) {
    Package package{.adapter = PackageValues()};
    for (const auto& key : sim::AdapterKeys(package.version)) (*package.adapter)[key.name] = 1;
    const auto refuseAll = [](DWORD status) {
        for (const char* setting :
             {"DadavavuMode", "PowerMode", "TransmitPower", "AdhocChannel", "ThroughputEnhancement", "MixedMode",
              "RadioMeasurement", "Preamble", "DataRates", "AdhocPowerManagement", "AdhocQosMode",
              "RoamingAggressiveness", "80211nMode", "ChannelWidth", "FatChannelIntolerance"}) {
            sim::Fail(std::string("Set") + setting, status);
        }
    };
    refuseAll(0x80046224);
    EXPECT_EQ(
        Apply(package),
        (Names{"Failed to set Dadavavu mode for adapter setting",
               "Failed to set PowerMode for adapter setting undefined",
               "Failed to set TransmitPower for adapter setting", "Failed to set AdhocChannel for adapter setting",
               "Failed to set throughput enhancement for adapter setting",
               "Failed to set MixedMode for adapter setting", "Failed to set preamble", "Failed to Set Data Rates",
               "Failed to Set Roaming Aggressiveness", ItemApplied("IT adapter settings"), kApplied}));
    refuseAll(E_FAIL);
    EXPECT_EQ(Apply(package).size(), 16u + 2);

    sim::Fail("GetAdhocChannel", E_FAIL);
    EXPECT_EQ(
        Apply(Package{.adapter = PackageValues()}),
        (Names{"AdhocChannel for adapter setting undefined by ITAdmin", ItemApplied("IT adapter settings"), kApplied}));
}

class PackageImport : public ImportFixture {
protected:
    // Applies the package with the profile library's import held, and does `meanwhile` before it goes on. Gives what
    // was logged.
    static Names ApplyWhileTheImportIsHeld(const Package& package, const std::function<void()>& meanwhile) {
        const size_t before = Occurrences(JournalLog(), "held WifiImportItProfiles");
        sim::Hold("WifiImportItProfiles");
        Names logged;
        const Thread import = Thread::Start([&]() -> DWORD {
            logged = Apply(package);
            return 0;
        });
        EXPECT_TRUE(AwaitJournal("held WifiImportItProfiles", before + 1));
        meanwhile();
        sim::Mend("WifiImportItProfiles");
        import.Join();
        return logged;
    }
};

TEST_F(PackageImport, ItemsAreAppliedInOrderAndOnePreLogonProfileIsAddedBack) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    sim::Fail("WifiAddProfile", 5, 1);
    EXPECT_TRUE(ContainsInOrder(JournalOf(FullPackage()),
                                {"SetSetting 624", "WifiDeleteProfile Old 0x80", "WifiImportItProfiles",
                                 "NotifyProfilesImported 1", "WifiAddProfile B", "ImportQoSProfiles", "SetPowerMode"}));
    EXPECT_EQ(sim::NativeProfileNames(), Names{"B"});
    EXPECT_EQ(PreLogonNames(), (Names{"A", "B", "C"}));
    EXPECT_EQ(FilesIn(FolderOf(AidGroupPath())), (Names{"AidGroup.enc", "ITProfil.enc"}));
}

TEST_F(PackageImport, DamagedPackageChangesNothing) {
    const Bytes content = FullPackage().Content();
    Package unknown = FullPackage();
    unknown.version = "kovra 13.2";
    Bytes wrongClass = content;
    wrongClass[6] = 'X';
    for (const Bytes& file : {Package::Pack(ByteView(content).first(content.size() - 1)), Package::Pack(wrongClass),
                              unknown.Build(), AsBytes("no package at all")}) {
        EXPECT_EQ(Import(Drop("a.sso", BytesText(file))), (Names{"Invalid SSO file!", kNotApplied}));
        EXPECT_EQ(FilesIn(kWatchedFolder), Names{});
    }
    EXPECT_EQ(Occurrences(JournalLog(), "SetSetting"), 0u);
    EXPECT_EQ(FilesIn(FolderOf(AidGroupPath())), Names{});
}

TEST_F(PackageImport, OneFailedItemFailsThePackageButNotTheLaterItems) {
    for (const auto& [operation, item, text] :
         {std::tuple{"WifiImportItProfiles", "IT profiles", "Failed to import IT profile."},
          {"Wlan_VoIP_ImportQoSProfiles_Internal", "IT VoIP profiles", "Failed to import IT VoIP profile."}}) {
        DeleteFileA(AidGroupPath().c_str());
        sim::Fail(operation, 5, 1);
        EXPECT_EQ(Apply(FullPackage()), FullPackageLog(item, {text}));
        EXPECT_EQ(ReadFileText(AidGroupPath()), "new group");
        EXPECT_EQ(FilesIn(Working()), Names{});
    }
    EXPECT_EQ(Apply(Package()), Names{kNotApplied});
}

TEST_F(PackageImport, AdapterIsLookedForAgainUntilThereIsOne) {
    sim::Fail("GetAdapter", E_FAIL, 2);
    CItImport import(g_uImportSettingsChangedMsg);
    const std::string path = Drop("a.sso", FileOf(FullPackage()));
    EXPECT_FALSE(import.ImportPackageFile(path));
    EXPECT_TRUE(Contains(TraceLog(), "Failed to get the adapter during apply IT SSO package."));
    EXPECT_EQ(Occurrences(JournalLog(), "SetSetting"), 0u);
    EXPECT_TRUE(import.ImportPackageFile(path));
}

TEST_F(PackageImport, FailedItemsLeaveTheMachinesFilesAndProfiles) {
    for (const char* name : {"Second", "First"}) sim::StoreProfile(sim::MakeProfileOfType(name, sim::kPreLogonType));
    sim::MoveNativeProfile("Second", 0);
    const std::string store = ReadFileText(sim::AdministratorStorePath());
    WriteFileText(AidGroupPath(), "old group");
    const auto expectUnchanged = [&] {
        EXPECT_EQ(ReadFileText(sim::AdministratorStorePath()), store);
        EXPECT_EQ(sim::NativeProfileNames(), (Names{"Second", "First"}));
        EXPECT_EQ(ReadFileText(AidGroupPath()), "old group");
        EXPECT_EQ(FilesIn(FolderOf(AidGroupPath())), (Names{"AidGroup.enc", "ITProfil.enc"}));
    };

    EXPECT_EQ(Apply(Package{.profileStore = AsBytes("no store")}),
              (Names{"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}));
    expectUnchanged();

    for (const std::string& path :
         {Working() + "ITProfiles.enc", Working() + "ITQOSProfiles.enc", AidGroupPath() + ".new"}) {
        CreateDirectoryA(path.c_str(), nullptr);
    }
    EXPECT_EQ(Apply(FullPackage()),
              (Names{ItemApplied("IT settings"), "Failed to create temprary ITProfile.enc!", ItemFailed("IT profiles"),
                     "Failed to create temprary ITQOSProfiles.enc!", ItemFailed("IT VoIP profiles"),
                     ItemApplied("IT adapter settings"), "Failed to create Aid.enc under Alluser WLANProfiles folder!",
                     ItemFailed("IT AID group"), kNotApplied}));
    expectUnchanged();
}

TEST_F(PackageImport, AStoreThatWasLeftAsideSurvivesTheNextFailedImport) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    ASSERT_TRUE(MoveFileA(store.c_str(), (store + ".old").c_str()));
    SetMachineValue(kAutoImportKey, kSetAsideValue, 1);
    sim::Fail("WifiImportItProfiles", 5);
    Apply(sim::Package{.profileStore = PreLogonStore({"New"})});
    EXPECT_EQ(PreLogonNames(), Names{"Old"});
    EXPECT_FALSE(ReadMachineDword(kAutoImportKey, kSetAsideValue));
}

// Anyone may leave a file under the set-aside name. It never becomes the machine's store.
TEST_F(PackageImport, OnlyAStoreThatTheServiceSetAsideIsEverPutBack) {
    const std::string store = sim::AdministratorStorePath();
    const std::string aside = store + ".old";
    const auto plant = [&] {
        WriteFileText(aside, BytesText(PreLogonStore({"Planted"})));
        SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_READONLY);
    };
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string old = ReadFileText(store);

    plant();
    sim::Fail("WifiImportItProfiles", 5, 1);
    EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({"New"})}),
              (Names{"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}));
    EXPECT_EQ(ReadFileText(store), old);
    EXPECT_FALSE(PathExists(aside));

    // What resists deletion is moved out of the way and left to its owner. Only a handle that shares no deletion ends
    // the import, before anything is deleted.
    const std::string secondName = ScratchFolder() + "second name";
    const std::function<File()> resisting[] = {
        [&] {
            plant();
            EXPECT_TRUE(CreateHardLinkA(secondName.c_str(), aside.c_str(), nullptr));
            return File();
        },
        [&] {
            EXPECT_TRUE(CreateDirectoryA(aside.c_str(), nullptr));
            WriteFileText(aside + "\\inside", "theirs");
            return File();
        },
        [&] {
            plant();
            return File::Open(aside, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        },
    };
    size_t movedAside = 0;
    for (const auto& resist : resisting) {
        const File held = resist();
        const std::string before = ReadFileText(store);
        const size_t journal = JournalLog().size();
        const Names logged = Apply(sim::Package{.profileStore = PreLogonStore({"New"})});
        if (held) {
            EXPECT_EQ(logged,
                      (Names{"Failed to set the IT profile store aside.", ItemFailed("IT profiles"), kNotApplied}));
            EXPECT_FALSE(Contains(JournalLog().substr(journal), "WifiDeleteProfile"));
            EXPECT_EQ(ReadFileText(store), before);
            continue;
        }
        EXPECT_EQ(logged, (Names{ItemApplied("IT profiles"), kApplied}));
        EXPECT_EQ(PreLogonNames(), Names{"New"});
        EXPECT_EQ(MovedFrom(aside).size(), ++movedAside);
    }
    EXPECT_EQ(ReadFileText(secondName), BytesText(PreLogonStore({"Planted"})));
    SetFileAttributesA(secondName.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_NORMAL);

    // At the start, with no store in place.
    for (const bool recorded : {false, true}) {
        DeleteFileA(store.c_str());
        WriteFileText(aside, old);
        if (recorded) SetMachineValue(kAutoImportKey, kSetAsideValue, 1);
        CItImport::RecoverProfileStore();
        EXPECT_EQ(ReadFileText(store), recorded ? old : "");
        EXPECT_FALSE(PathExists(aside));
        EXPECT_FALSE(ReadMachineDword(kAutoImportKey, kSetAsideValue));
    }
}

// A kill between the record and the move, or between the put-back and clearing the record, leaves the record with the
// store in place and the set-aside name free for anyone. A record of an earlier version names no file.
TEST_F(PackageImport, ARecordWithTheStoreInPlaceKeepsItThereWhateverLiesAtTheSetAsideName) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    const std::string aside = store + ".old";
    const std::string old = ReadFileText(store);
    const std::string theirs(BytesText(PreLogonStore({"Theirs"})));
    const struct {
        DWORD stage;
        bool named, folder;
    } rows[] = {{1, false, false}, {1, true, false}, {2, true, false},
                {1, false, true},  {1, true, true},  {2, true, true}};
    for (const auto& [stage, named, folder] : rows) {
        SCOPED_TRACE(Format("stage %lu, %s, their %s", stage, named ? "file named" : "older record",
                            folder ? "folder" : "file"));
        if (folder) {
            ASSERT_TRUE(CreateDirectoryA(aside.c_str(), nullptr));
        } else {
            WriteFileText(aside, theirs);
        }
        ASSERT_NO_FATAL_FAILURE(GiveToAnotherUser(aside));
        if (named) {
            ASSERT_NO_FATAL_FAILURE(RecordSetAside(store, stage));
        } else {
            SetMachineValue(kAutoImportKey, kSetAsideValue, stage);
        }
        EXPECT_TRUE(CItImport::RecoverProfileStore());
        EXPECT_TRUE(ReadFileText(store) == old);
        EXPECT_FALSE(PathExists(aside));
        EXPECT_FALSE(HasSetAsideRecord());
    }
    EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({"New"})}),
              (Names{ItemApplied("IT profiles"), kApplied}));
    EXPECT_EQ(PreLogonNames(), Names{"New"});
    EXPECT_FALSE(HasSetAsideRecord());
}

// Administrators may make their store read-only. It is set aside, put back and deleted like any other, and keeps its
// attributes wherever it comes back.
TEST_F(PackageImport, AReadOnlyStoreIsSetAsideAndSettledLikeAnyOther) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    const std::string old = ReadFileText(store);
    ASSERT_TRUE(SetFileAttributesA(store.c_str(), FILE_ATTRIBUTE_READONLY));

    // The undo adds the profiles to a copy of its own, and the store comes back over it.
    sim::Fail("WifiImportItProfiles", 5, 1);
    EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({"New"})}),
              (Names{"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}));
    EXPECT_TRUE(ReadFileText(store) == old);
    EXPECT_TRUE(GetFileAttributesA(store.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(sim::NativeProfileNames(), Names{"Old"});
    EXPECT_FALSE(HasSetAsideRecord());

    for (const char* name : {"New", "Newer"}) {
        EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({name})}),
                  (Names{ItemApplied("IT profiles"), kApplied}));
        EXPECT_EQ(PreLogonNames(), Names{name});
        EXPECT_FALSE(PathExists(store + ".old"));
        EXPECT_FALSE(HasSetAsideRecord());
        ASSERT_TRUE(SetFileAttributesA(store.c_str(), FILE_ATTRIBUTE_READONLY));
    }

    // At a start, after a kill before and after the new store was checked.
    SetFileAttributesA(store.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string newest = ReadFileText(store);
    for (const DWORD stage : {1, 2}) {
        WriteFileText(store, newest);
        WriteFileText(store + ".old", old);
        ASSERT_TRUE(SetFileAttributesA((store + ".old").c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_NO_FATAL_FAILURE(RecordSetAside(store + ".old", stage));
        EXPECT_TRUE(CItImport::RecoverProfileStore());
        EXPECT_FALSE(PathExists(store + ".old"));
        EXPECT_TRUE(ReadFileText(store) == (stage == 1 ? old : newest)) << ReadFileText(store).size();
        EXPECT_FALSE(HasSetAsideRecord());
        SetFileAttributesA(store.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Refuses the call once, after it has passed `passes` times: a later call waits at the hold until the refusal is set.
class RefusedOnce {
public:
    RefusedOnce(const std::string& call, DWORD passes, DWORD status) : m_call(call) {
        if (passes == 0) {
            sim::Fail(call, status, 1);
            return;
        }
        const size_t before = Occurrences(JournalLog(), "held " + call);
        sim::Hold(call, passes);
        m_thread = std::jthread([=](const std::stop_token& stop) {
            while (!stop.stop_requested() && Occurrences(JournalLog(), "held " + call) == before) Sleep(10);
            sim::Fail(call, status, 1);
            sim::Node("Faults").Child(call).Unset("Held");
        });
    }
    ~RefusedOnce() {
        m_thread = {};
        sim::Mend(m_call);
    }

private:
    std::string m_call;
    std::jthread m_thread;
};

// Each call on the way of the store refused once: the store that the import reported is the one that stays, at once and
// after the next start, which leaves no record; and the next import applies.
TEST_F(PackageImport, OneRefusedCallOnTheWayOfTheStoreLeavesTheStoreThatTheImportReported) {
    const Names notSetAside{"Failed to set the IT profile store aside.", ItemFailed("IT profiles"), kNotApplied};
    const Names applied{ItemApplied("IT profiles"), kApplied};
    const struct {
        const char* call;
        DWORD passes;
        DWORD status;
        Names logged;
        bool newStoreKept;
    } rows[] = {
        {"SecurityInfo", 0, ERROR_NOT_ENOUGH_MEMORY, notSetAside, false},
        {"RegSetValueEx ITProfilSetAsideFile", 0, ERROR_ACCESS_DENIED, notSetAside, false},
        {"RegSetValueEx ITProfilSetAside", 0, ERROR_ACCESS_DENIED, notSetAside, false},
        {"NtSetInformationFile FileRenameInformation", 0, 0xC0000043, notSetAside, false},
        {"WifiImportItProfiles", 0, 5, {"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}, false},
        {"RegSetValueEx ITProfilSetAside", 1, ERROR_ACCESS_DENIED, applied, true},
        {"NtSetInformationFile FileDispositionInformation", 0, 0xC0000022, applied, true},
        {"RegDeleteValue ITProfilSetAside", 0, ERROR_ACCESS_DENIED, applied, true},
        {"RegDeleteValue ITProfilSetAsideFile", 0, ERROR_ACCESS_DENIED, applied, true},
    };
    const std::string store = sim::AdministratorStorePath();
    for (const auto& row : rows) {
        SCOPED_TRACE(Format("%s refused after %lu passes", row.call, row.passes));
        SetFileAttributesA(store.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFolderContents(FolderInfo().GetWlanProfilesFolder());
        ASSERT_TRUE(sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType)));
        {
            const RefusedOnce refused(row.call, row.passes, row.status);
            EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({"New"})}), row.logged);
        }
        const Names kept{row.newStoreKept ? "New" : "Old"};
        EXPECT_EQ(PreLogonNames(), kept);
        EXPECT_TRUE(CItImport::RecoverProfileStore());
        EXPECT_EQ(PreLogonNames(), kept);
        EXPECT_FALSE(PathExists(store + ".old"));
        EXPECT_FALSE(HasSetAsideRecord());
        EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({"Next"})}), applied);
        EXPECT_EQ(PreLogonNames(), Names{"Next"});
        EXPECT_FALSE(HasSetAsideRecord());
    }
}

// What cannot be read of the file at the set-aside name, because a call is refused once, tells nothing of whose it is:
// the store waits, and the next start puts it back.
TEST_F(PackageImport, ARefusalWhileTheStoreSetAsideIsJudgedLosesItNot) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    const std::string aside = store + ".old";
    const std::string old = ReadFileText(store);
    for (const auto& [call, passes] : {std::pair{"SecurityInfo", 0ul},
                                       {"GetFileInformationByHandle", 0ul},
                                       {"GetFileInformationByHandle", 1ul},
                                       {"GetFileInformationByHandle", 2ul}}) {
        SCOPED_TRACE(Format("%s refused after %lu passes", call, passes));
        DeleteFileA(store.c_str());
        WriteFileText(aside, old);
        ASSERT_NO_FATAL_FAILURE(RecordSetAside(aside, 1));
        {
            const RefusedOnce refused(call, passes, ERROR_NOT_ENOUGH_MEMORY);
            CItImport::RecoverProfileStore();
        }
        EXPECT_TRUE(ReadFileText(store) == old || ReadFileText(aside) == old);
        EXPECT_TRUE(CItImport::RecoverProfileStore());
        EXPECT_TRUE(ReadFileText(store) == old);
        EXPECT_FALSE(PathExists(aside));
        EXPECT_FALSE(HasSetAsideRecord());
    }
}

// While the store is set aside its name is free, in a folder where anyone may create files.
TEST_F(PackageImport, AFileAtTheStoresFreeNameNeverBecomesTheStore) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    const std::string old = ReadFileText(store);
    const std::string theirs = ScratchFolder() + "theirs";
    // The library writes the new store into what it finds there.
    const std::function<void()> plants[] = {
        [&] {
            WriteFileText(store, "mine");
            ASSERT_NO_FATAL_FAILURE(GiveToAnotherUser(store));
        },
        [&] {
            WriteFileText(theirs, "mine");
            ASSERT_TRUE(CreateHardLinkA(store.c_str(), theirs.c_str(), nullptr));
        },
    };
    for (const auto& plant : plants) {
        const Names logged = ApplyWhileTheImportIsHeld(Package{.profileStore = PreLogonStore({"New"})}, plant);
        EXPECT_EQ(logged, (Names{"The IT profile store was not imported: its name is held by a link, a file with a "
                                 "second name or a file of another owner.",
                                 ItemFailed("IT profiles"), kNotApplied}));
        EXPECT_TRUE(ReadFileText(store) == old);
        EXPECT_FALSE(ReadMachineDword(kAutoImportKey, kSetAsideValue));
        EXPECT_EQ(sim::NativeProfileNames(), Names{"Old"});
    }
    // Each is left to its owner.
    EXPECT_EQ(MovedFrom(store).size(), 2u);
}

// While there is no store, anyone may put something at its name. An import sets only the administrators' own file
// aside: anything else is moved out of the way and left to its owner, and neither the profiles that it lists nor, when
// the undo copies the store to where others may read, another file of the system's come into a store.
TEST_F(PackageImport, WhatHoldsTheStoresNameIsSetAsideOnlyWhenItIsTheAdministratorsFile) {
    const std::string store = sim::AdministratorStorePath();
    const std::string secret = ScratchFolder() + "secret";
    WriteFileText(secret, "secret");
    const std::string theirs(BytesText(PreLogonStore({"Theirs"})));
    const std::function<void()> plants[] = {
        [&] {
            ASSERT_TRUE(CreateDirectoryA(store.c_str(), nullptr));
            WriteFileText(store + "\\inside", theirs);
        },
        [&] {
            WriteFileText(store, theirs);
            ASSERT_NO_FATAL_FAILURE(GiveToAnotherUser(store));
        },
        [&] { ASSERT_TRUE(CreateHardLinkA(store.c_str(), secret.c_str(), nullptr)); },
    };
    size_t undone = 0;
    for (const auto& plant : plants) {
        DeleteFileA(store.c_str());
        ASSERT_NO_FATAL_FAILURE(plant());

        // The undo opens the profile library's store after it has made its working copy.
        sim::Fail("WifiImportItProfiles", 5, 1);
        sim::Hold("WifiOpenProfileStore", 2);
        Names logged;
        const Thread import = Thread::Start([&]() -> DWORD {
            logged = Apply(sim::Package{.profileStore = PreLogonStore({"New"})});
            return 0;
        });
        EXPECT_TRUE(AwaitJournal("held WifiOpenProfileStore", ++undone));
        EXPECT_NE(ReadFileText(store), "secret");
        sim::Mend("WifiOpenProfileStore");
        import.Join();
        EXPECT_EQ(logged, (Names{"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}));
        EXPECT_EQ(std::ranges::count(sim::NativeProfileNames(), "Theirs"), 0);

        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({"New"})}),
                      (Names{ItemApplied("IT profiles"), kApplied}));
        }
        EXPECT_EQ(PreLogonNames(), Names{"New"});
        EXPECT_FALSE(ReadMachineDword(kAutoImportKey, kSetAsideValue));
    }
    // The folder and the file, each with what it held.
    std::string left;
    for (const std::string& path : MovedFrom(store)) left += ReadFileText(path) + ReadFileText(path + "\\inside");
    EXPECT_EQ(left, theirs + theirs);
    EXPECT_EQ(ReadFileText(secret), "secret");
}

// Older systems let anyone give a file that they may not write a second name. One at the free name, given to the store
// that waits set aside, is where the profile library writes the new store.
TEST_F(PackageImport, NothingIsWrittenIntoTheStoreThatWaitsSetAside) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    const std::string old = ReadFileText(store);
    const Names logged = ApplyWhileTheImportIsHeld(Package{.profileStore = PreLogonStore({"New"})}, [&] {
        EXPECT_TRUE(CreateHardLinkA(store.c_str(), (store + ".old").c_str(), nullptr));
    });
    EXPECT_EQ(logged, (Names{"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}));
    EXPECT_TRUE(ReadFileText(store) == old);
    EXPECT_FALSE(ReadMachineDword(kAutoImportKey, kSetAsideValue));
}

// Someone who holds a file of theirs open at the free name, sharing reading only, keeps the store from coming back; it
// waits, recorded, until it can.
TEST_F(PackageImport, AStoreSetAsideWaitsWhileItsNameIsHeld) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    const std::string old = ReadFileText(store);
    File held;
    const Names logged = ApplyWhileTheImportIsHeld(Package{.profileStore = PreLogonStore({"New"})}, [&] {
        WriteFileText(store, "mine");
        ASSERT_NO_FATAL_FAILURE(GiveToAnotherUser(store));
        held = File::Open(store, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    });
    ASSERT_TRUE(held);
    EXPECT_EQ(logged, (Names{"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}));

    // The next starts find it so too, and an import meanwhile sets nothing aside.
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(ReadMachineDword(kAutoImportKey, kSetAsideValue), 1u);
        EXPECT_TRUE(ReadFileText(store + ".old") == old);
        EXPECT_EQ(ReadFileText(store), "mine");
        CItImport::RecoverProfileStore();
    }
    EXPECT_EQ(Apply(sim::Package{.profileStore = PreLogonStore({"Newer"})}),
              (Names{"Failed to set the IT profile store aside.", ItemFailed("IT profiles"), kNotApplied}));
    EXPECT_TRUE(ReadFileText(store + ".old") == old);
    EXPECT_EQ(ReadMachineDword(kAutoImportKey, kSetAsideValue), 1u);
    held.Close();
    CItImport::RecoverProfileStore();
    EXPECT_TRUE(ReadFileText(store) == old);
    EXPECT_FALSE(ReadMachineDword(kAutoImportKey, kSetAsideValue));
    const Names moved = MovedFrom(store);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(ReadFileText(moved.front()), "mine");
}

// An import whose new store passed, but whose old one could not yet be deleted, records that; the next start keeps the
// new store and deletes the old one.
TEST_F(PackageImport, AStoreSetAsideGoesOnceTheNewOneWasChecked) {
    sim::StoreProfile(sim::MakeProfileOfType("Old", sim::kPreLogonType));
    const std::string store = sim::AdministratorStorePath();
    const std::string old = ReadFileText(store);
    sim::Hold("WifiImportItProfiles");
    Names logged;
    const Thread import = Thread::Start([&]() -> DWORD {
        logged = Apply(sim::Package{.profileStore = PreLogonStore({"New"})});
        return 0;
    });
    ASSERT_TRUE(AwaitJournal("held WifiImportItProfiles"));
    File held = File::Open(store + ".old", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_TRUE(held);
    sim::Mend("WifiImportItProfiles");
    import.Join();
    EXPECT_EQ(logged, (Names{ItemApplied("IT profiles"), kApplied}));
    EXPECT_EQ(ReadMachineDword(kAutoImportKey, kSetAsideValue), 2u);
    const std::string imported = ReadFileText(store);
    EXPECT_FALSE(imported == old);

    held.Close();
    CItImport::RecoverProfileStore();
    EXPECT_TRUE(ReadFileText(store) == imported);
    EXPECT_FALSE(PathExists(store + ".old"));
    EXPECT_FALSE(ReadMachineDword(kAutoImportKey, kSetAsideValue));
    EXPECT_EQ(PreLogonNames(), Names{"New"});
}

// With no store in place an import sets none aside, and its undo has nothing to put back: not even a store that someone
// puts at the set-aside name meanwhile.
TEST_F(PackageImport, AFailedImportPutsBackOnlyWhatItSetAside) {
    const std::string aside = sim::AdministratorStorePath() + ".old";
    const Names logged = ApplyWhileTheImportIsHeld(Package{.profileStore = AsBytes("no store")}, [&] {
        WriteFileText(aside, BytesText(PreLogonStore({"Planted"})));
    });
    EXPECT_EQ(logged, (Names{"Failed to import IT profile.", ItemFailed("IT profiles"), kNotApplied}));
    EXPECT_FALSE(PathExists(sim::AdministratorStorePath()));
    EXPECT_EQ(PreLogonNames(), Names{});
}

// Someone who gives the name to another file of theirs while the service looks at the planted one gets no file's
// attributes changed through it.
TEST_F(PackageImport, AForeignSetAsideStoreIsMadeWritableOnlyAsTheFileThatWasLookedAt) {
    const std::string aside = sim::AdministratorStorePath() + ".old";
    const std::string victim = ScratchFolder() + "victim";
    WriteFileText(victim, "precious");
    SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFileText(aside, "planted");
    SetFileAttributesA(aside.c_str(), FILE_ATTRIBUTE_READONLY);

    sim::Hold("GetFileInformationByHandle");
    const Thread recovery = Thread::Start([] {
        CItImport::RecoverProfileStore();
        return DWORD{0};
    });
    EXPECT_TRUE(AwaitJournal("held GetFileInformationByHandle"));
    if (MoveFileA(aside.c_str(), (aside + ".mine").c_str())) CreateHardLinkA(aside.c_str(), victim.c_str(), nullptr);
    sim::Mend("GetFileInformationByHandle");
    recovery.Join();

    EXPECT_TRUE(GetFileAttributesA(victim.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ReadFileText(victim), "precious");
    SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA((aside + ".mine").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA((aside + ".mine").c_str());
}

TEST_F(PackageImport, ProfileRecordsAreWipedBeforeTheirMemoryIsFreed) {
    static std::atomic<int> wiped, unwiped;
    for (const char* name : {"A", "B", "C"}) sim::StoreProfile(sim::MakeProfileOfType(name, sim::kPreLogonType));
    const std::string path = Drop("a.sso", FileOf(sim::Package{.profileStore = PreLogonStore({"D", "E", "F"})}));
    g_onFree = [](const char* block, size_t size) {
        if (size % sizeof(sim::Profile) != 0) return;
        ++(std::all_of(block, block + size, std::logical_not()) ? wiped : unwiped);
    };
    const Names logged = Import(path);
    g_onFree = nullptr;
    EXPECT_EQ(logged, (Names{ItemApplied("IT profiles"), kApplied}));
    EXPECT_GT(wiped, 0);
    EXPECT_EQ(unwiped, 0);
}

TEST_F(PackageImport, TemporaryFilesAreNotWrittenThroughLinks) {
    const std::string victim = ScratchFolder() + "victim";
    WriteFileText(victim, "precious");
    for (const char* name : {"ITProfiles.enc", "ITDBTemp.enc", "ITQOSProfiles.enc"}) {
        ASSERT_TRUE(CreateHardLinkA((Working() + name).c_str(), victim.c_str(), nullptr));
    }
    Package package = FullPackage();
    package.profileStore = PreLogonStore({"A"}, sim::kOldStoreVersion);
    EXPECT_EQ(Apply(package), FullPackageLog());
    EXPECT_EQ(ReadFileText(victim), "precious");
    EXPECT_EQ(FilesIn(Working()), Names{});
}

// Any user may take these names in the temporary folder; the service's files lie in a folder of its own.
TEST_F(PackageImport, NamesTakenInTheTemporaryFolderChangeNothing) {
    const std::string victim = ScratchFolder() + "victim";
    WriteFileText(victim, "precious");
    ASSERT_TRUE(CreateDirectoryA((m_temp + "ITProfiles.enc").c_str(), nullptr));
    WriteFileText(m_temp + "ITQOSProfiles.enc", "planted");
    SetFileAttributesA((m_temp + "ITQOSProfiles.enc").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CreateHardLinkA((m_temp + "ITDBTemp.enc").c_str(), victim.c_str(), nullptr));
    Package package = FullPackage();
    package.profileStore = PreLogonStore({"A"}, sim::kOldStoreVersion);

    EXPECT_EQ(Apply(package), FullPackageLog());
    EXPECT_EQ(PreLogonNames(), Names{"A"});
    EXPECT_EQ(sim::InstalledQosProfiles(), Names{"Voice"});
    EXPECT_EQ(ReadFileText(victim), "precious");
    EXPECT_EQ(ReadFileText(m_temp + "ITQOSProfiles.enc"), "planted");
    EXPECT_TRUE(GetFileAttributesA((m_temp + "ITProfiles.enc").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

class StoreUpgrade : public ImportFixture {
protected:
    bool Upgrade(const sim::ProfileStore& store) const {
        sim::WriteStoreFile(m_path, store);
        const bool old = CProfileDbUpgrade().UpgradeProfileDb(m_path, m_temp + "work");
        EXPECT_EQ(FilesIn(m_temp), Names{"store"});
        return old;
    }

    const std::string m_path = m_temp + "store";
    sim::ProfileStore m_old{
        sim::kOldStoreVersion,
        {sim::MakeProfileOfType("Post", sim::kPostLogonType), sim::MakeProfileOfType("Pre", sim::kPreLogonType),
         sim::MakeProfileOfType("Always", sim::kPersistentType)},
        {std::string(32, 'x'), "Cafe"},
        {{5, {"Pre"}}, {6, {"Post", "Pre"}}, {7, {"Always"}}, {8, {"Post"}}, {9, {"Dropped"}}, {10, {"Pre", "Post"}}},
    };
};

TEST_F(StoreUpgrade, KeepsProfilesAndLists) {
    EXPECT_TRUE(Upgrade(m_old));
    const sim::ProfileStore store = sim::ReadStoreFile(m_path).value();
    EXPECT_EQ(store.version, sim::kStoreVersion);
    ASSERT_EQ(store.Names(), (Names{"Always", "Pre", "Post"}));
    EXPECT_EQ(store.Find("Pre")->dwProfileType, sim::kPreLogonType);
    EXPECT_STREQ(store.Find("Pre")->szESSID, "Pre");
    EXPECT_EQ(store.excluded, m_old.excluded);
    m_old.orderedLists.erase(9);
    EXPECT_EQ(store.orderedLists, m_old.orderedLists);
}

TEST_F(StoreUpgrade, LeavesAnotherVersionAndAStoreThatWasNotCopiedWhole) {
    for (const char* method : {"ItAdminToolCreateEmptyDb", "Open", "Save", "GetNextExcludeEntry", "AddToExcludeList",
                               "SaveOrderedList", "ItAdminToolExportDbTemp"}) {
        sim::Fail(std::string("ProfileDb::") + method, 5, 1);
        EXPECT_TRUE(Upgrade(m_old));
        EXPECT_TRUE(ReadFileText(m_path) == sim::EncodeStore(m_old)) << method;
    }
    m_old.version = 110;
    EXPECT_FALSE(Upgrade(m_old));
    EXPECT_TRUE(ReadFileText(m_path) == sim::EncodeStore(m_old));
}

}  // namespace
}  // namespace tarnex::test
