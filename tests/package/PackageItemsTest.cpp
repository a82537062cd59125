#include <optional>
#include <regex>
#include <thread>

#include "platform/Path.h"
#include "sim/state/Profiles.h"
#include "sim/state/QosProfiles.h"
#include "tests/package/PackageFiles.h"

namespace tarnex::test {
namespace {

std::string KeysIn(const std::string& iniText) { return std::regex_replace(iniText, std::regex("(=[^\n]*)?\n"), " "); }

Bytes Unpacked(const std::string& file) {
    const ByteView bytes = TextBytes(file);
    uint32_t length = ReadRecord<uint32_t>(bytes, 27).value();
    Bytes content(length);
    EXPECT_EQ(ReadRecord<uint32_t>(bytes, 23), file.size() - 31);
    EXPECT_EQ(CZipLibrary().Uncompress(content.data(), &length, bytes.data() + 31, file.size() - 31), 0);
    return content;
}

}  // namespace

TEST(PackageItems, TheLegacyTextEndsAtAnEmptyOrUnfinishedLine) {
    using namespace std::string_literals;
    const std::pair<std::string, std::array<int, 6>> cases[] = {
        {"CacheCredentials=1\nUserXpEnable=2\nPersistent=3\nPrelogon=4\nAllowUserCreation=5\nLockedDown=6\n",
         {1, 2, 3, 4, 5, 6}},
        {"CacheCredentials=1\nLockedDown=1", {1}},
        {"Persistent=1\n\nPrelogon=1\n", {0, 0, 1}},
        {"Persistent=1\r\n\r\nPrelogon=1\r\n", {0, 0, 1, 1}},
        {"Persistent=1\nPrelogon=1\0\nLockedDown=1\n"s, {0, 0, 1}},
        {"[Section]\npersistent=1\nPrelogon =1\nUserXpEnable=7\nUserXpEnable=\nLockedDown= -2x\n", {0, 7, 0, 0, 0, -2}},
        {"Prelogon=1\nPrelogon=none\n", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        CKovraItSetting holder;
        holder.SetData(SharedBytes::CopyOf(TextBytes(text)));
        EXPECT_EQ((std::array{holder.GetCacheCredentials(), holder.GetUserXpEnable(), holder.GetPersistent(),
                              holder.GetPrelogon(), holder.GetAllowUserCreation(), holder.GetLockedDown()}),
                  expected)
            << text;
    }
    EXPECT_EQ(Occurrences(TraceLog(), "Invalid data length for Kovra 9.0 format profile!"), 1u);
}

TEST(PackageItems, TheSettingsIniHasThreeSectionsInAFixedOrder) {
    const std::string path = NewAdminFolder() + "ITSttngs.ini";
    CITSetting setting;
    EXPECT_TRUE(setting.Export());
    WriteFileText(path,
                  "[ANY]\r\nVOIP=1\r\nVOIP= -7x\r\ncachecredentials=1\r\nPrelogon =1\r\nAAANotify=\r\nOther=1\r\n"
                  "SupportURL= http://help?a=b\r\nHRBDeleteSize=9");
    ASSERT_TRUE(setting.Export());
    ASSERT_TRUE(setting.Save());

    const std::string text = ReadFileText(path);
    EXPECT_TRUE(ContainsInOrder(
        text, {"\nSupportURL= http://help?a=b\n", "CacheCredentials=0\n", "Prelogon=0\n", "VOIP=-7\n",
               "WSCRegistrar=1\n", "AAANotify=1\nSharedNotify=3\n", "HRBLogFileSize=1\n", "HRBDeleteSize=9\n"}));
    // A file that cannot be made gives false, and nothing to log.
    sim::SetSetting(0, ScratchFolder() + "missing\\");
    const size_t before = TraceLog().size();
    EXPECT_FALSE(setting.Save());
    EXPECT_EQ(TraceLog().substr(before), "");

    EXPECT_EQ(KeysIn(text),
              "[IT_SETTINGS] DisableRfControl DisableAllUI XpInControl SupportURL SupportPhoneNumber FolderPath "
              "FileSize CopyFile DestPath Frequency CertExpNumDays CertUpdateURL "
              "[CHICKEN_BITS] CacheCredentials UserXpEnable Persistent Prelogon AllowUserCreation AppAutoLaunch "
              "VOIP 1xAuthType ITAdminTool RadioAppLaunch RadioMsgLaunch AdhocNetworking OpenAdhocNetworking "
              "Quelt11aRadio UserExportImport ProfileConnectivity SecurityLevel ShowUserAdhocSettings SsoCiscoMode "
              "CCXv4EapFastDisable ZCSCoexistence CCXv4FeaturesEnabled GlobalWiFiManager PolicyRefreshOnBoot "
              "HideMaintainConnection WSCRegistrar Quelt11aRadioDisable RadioDisable ControlRFState 11aRadioOff "
              "RadioOff AAANotify SharedNotify SmartCardMaintainConnection KD6Data AdapterSwitching CertExpWarn "
              "IPANCellForward IPANFeature PreferredProfile "
              "[HRB_SETTINGS] HRBITLogEnabled HRBLogFilePath HRBLogFileName HRBLogFileSize HRBCopyOptions "
              "HRBCopyFilePath HRBCopyFrequency HRBDeleteOptions HRBDeleteFrequency HRBDeleteSize "
              "DriverHRBITLogEnabled DriverHRBLoglevel ");
}

TEST(PackageItems, TheAdapterIniStartsAsACopyOfTheDefault) {
    const std::string path = NewAdminFolder() + "AdSttngs.ini";
    const std::string bin = ScratchFolder();
    sim::SetSetting(1, bin);
    CITAdapter adapter;
    EXPECT_FALSE(adapter.Export());
    EXPECT_TRUE(Contains(TraceLog(), "Can't copy adstng.ini from bin path to working folder:2."));

    WriteFileText(bin + "AdSttngs.ini", "[ADAPTER_SETTINGS]\r\nPowerMode=-1\r\nAdhocChannel52=36\r\nPreamble = 1\r\n");
    ASSERT_TRUE(adapter.Export());
    ASSERT_TRUE(adapter.Save());
    EXPECT_EQ(ReadFileText(path),
              "[ADAPTER_SETTINGS]\r\nDadavavuMode=0\r\nThroughput=0\r\nMixedMode=0\r\nPowerMode=-1\r\n"
              "TransmitPower=0\r\nAdhocChannel24=0\r\nAdhocChannel52=36\r\nRadioMeasurement=0\r\nPreamble=0\r\n"
              "DataRate=0\r\nATIMWindow=0\r\nQosAdhocMode=0\r\nRoamingAggressiveness=0\r\n11nMode=1\r\n"
              "11nChannelWidth=0\r\n11nChannelWidth24=0\r\nFatChannelIntolerant=0\r\n");

    const File inUse = File::OpenRead(path, 0);
    EXPECT_FALSE(adapter.Export());
    EXPECT_TRUE(Contains(TraceLog(), "Can't open adstng.ini, err:32"));
}

TEST(PackageItems, ACopyTakesTheContentButNotTheFile) {
    const auto package = ReadPackage(FullPackage().Build());
    CITSso& items = package->GetKovraSso().GetItSso();
    const CITSetting setting = items.GetSetting();
    EXPECT_EQ(setting.GetKD6Data(), "text of KD6Data");
    EXPECT_EQ(setting.GetIniType(), 3u);

    CITAid aid = items.GetAid();
    EXPECT_EQ(BytesText(aid.GetBytes()), "the AID group");
    EXPECT_EQ(aid.GetItemKind(), 3u);
    aid = CITAid();
    EXPECT_EQ(aid.GetLength(), 0u);

    CITCodec disabled(false);
    disabled = items.GetCodec();
    EXPECT_EQ(disabled.ImportQoSProfiles("any"), 0x80004005);
}

TEST(PackageItems, TheStoreAndTheAidGroupKeepTheirMutexesAndComWhileTheyLive) {
    const auto exists = [](const char* name) {
        return static_cast<bool>(Handle(OpenMutexA(SYNCHRONIZE, FALSE, name)));
    };
    const char* const storeLock = "Global\\KOVRA_IT_PROFILE_LOCK";
    const char* const aidLock = "Global\\KOVRA_IT_AID_LOCK";
    auto package = ReadPackage(FullPackage().Build());
    EXPECT_TRUE(exists(storeLock) && exists(aidLock));
    std::optional<CITAid> copy(std::in_place);
    *copy = package->GetKovraSso().GetItSso().GetAid();
    package.reset();
    EXPECT_FALSE(exists(storeLock));
    EXPECT_TRUE(exists(aidLock));
    copy.reset();
    EXPECT_FALSE(exists(aidLock));

    std::thread([&] {
        std::optional<CITProfile> store(std::in_place);
        EXPECT_TRUE(exists(storeLock));
        EXPECT_EQ(ComApartment(COINIT_MULTITHREADED).Result(), RPC_E_CHANGED_MODE);
        store.reset();
        EXPECT_EQ(ComApartment(COINIT_MULTITHREADED).Result(), S_OK);
    }).join();
}

TEST(PackageWriter, WritesBackWhatAPackagePutOnTheMachine) {
    const std::string admin = NewAdminFolder();
    sim::Package built = FullPackage();
    built.profileStore = AsBytes(sim::EncodeStore({.profiles = {sim::MakeProfileOfType("Lab", sim::kPreLogonType)}}));
    built.qosProfiles = sim::QosProfileFile({"Phone", "Video"});
    built.aidGroup = RandomBytes(1 << 20);
    ASSERT_TRUE(ReadPackage(built.Build())->GetKovraSso().GetItSso().ImportAll());
    EXPECT_EQ(sim::InstalledQosProfiles(), (sim::QosProfiles{"Phone", "Video"}));

    ASSERT_TRUE(CITSettingMgr().WriteSsoFile(31, admin + "all.sso"));
    const std::string file = ReadFileText(admin + "all.sso");
    EXPECT_EQ(AsBytes(file.substr(0, 15)), Hex("ffff 0100 0700 435a697053736f 312e"));
    EXPECT_TRUE(Unpacked(file) == built.Content());

    // Alone, the random bytes grow when they are compressed.
    ASSERT_TRUE(CITSettingMgr().WriteSsoFile(kAidItem, admin + "aid.sso"));
    EXPECT_TRUE(Unpacked(ReadFileText(admin + "aid.sso")) == sim::Package{.aidGroup = built.aidGroup}.Content());
}

TEST(PackageWriter, AFailedItemFailsTheWholeButNotTheOthers) {
    const std::string admin = NewAdminFolder();
    // Neither library takes these bytes for one of its files.
    EXPECT_FALSE(ReadPackage(FullPackage().Build())->GetKovraSso().GetItSso().ImportAll());
    EXPECT_TRUE(ContainsInOrder(
        TraceLog(), {"Save IT files, ItAdminToolImportDb failed!", "Failed to import the IT VoIP database!"}));
    EXPECT_EQ(ReadFileText(admin + "AidGroup.enc"), "the AID group");

    WriteFileText(admin + "out.sso", "earlier");
    sim::Fail("Wlan_VoIP_ExportQoSProfiles_Internal", 1);
    EXPECT_FALSE(CITSettingMgr().WriteSsoFile(kCodecItem | kAidItem, admin + "out.sso"));
    EXPECT_TRUE(Contains(TraceLog(), "Failed to export the IT VoIP database!"));
    EXPECT_EQ(ReadFileText(admin + "out.sso"), "earlier");

    // A missing file is an empty item, and no failure.
    EXPECT_TRUE(CITSettingMgr().WriteSsoFile(kProfileItem, admin + "out.sso"));
    EXPECT_TRUE(Contains(TraceLog(), "Exporting IT profile, Failed to open transient database file!"));
}

TEST(PackageWriter, ReportsAFileOrACompressorThatFails) {
    const std::string admin = NewAdminFolder();
    EXPECT_FALSE(CITSettingMgr().WriteSsoFile(kSettingItem, admin + "missing\\out.sso"));
    EXPECT_TRUE(Contains(TraceLog(), "CITSettingMgr file accessing error:"));

    // Under zlib's name the product gets a library that cannot compress, and Wine is told not to prefer its own.
    CRegApi overrides;
    overrides.CreateKey(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", KEY_ALL_ACCESS);
    overrides.SetValue("zlib1", std::string("native"));
    EnsureFolder(admin + "..\\bin");
    ASSERT_TRUE(CopyFileA((*ProgramFolder() + "Vocwell.dll").c_str(), (admin + "..\\bin\\zlib1.dll").c_str(), TRUE));
    EXPECT_FALSE(CITSettingMgr().WriteSsoFile(kSettingItem, admin + "out.sso"));
    EXPECT_TRUE(Contains(TraceLog(), "CompressData failed!"));
    EXPECT_FALSE(PathExists(admin + "out.sso"));
}

}  // namespace tarnex::test
