/*
 * Builds the bytes of a package file in two steps: Content lays out the items one after another,
 * and Pack compresses them behind a header of its own. The tables of runs decide which keys a
 * version's record has and in what order; the record itself holds bare values without names, so a
 * reader needs the same order to make sense of it. The legacy form has no such record and carries
 * its settings as plain text.
 */
#include "sim/state/Package.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/Library.h"

namespace sim {
namespace {

// A record is a series of runs, each of which some release added: 124 stands for "Kovra 12.4". A key that ends in "$"
// holds a text.
struct Run {
    int release;
    const char* keys;
};

// The order here is the order in the record, not that of the releases: the last run belongs to 130
// but follows the one of 132. A 13.0 package thus goes from KD6Data straight to HRBITLogEnabled,
// while 13.2 has PreferredProfile in between. Moving a run shifts every value behind it. The space
// that ends a line of keys keeps the literals from joining two keys into one.
constexpr Run kSettingRuns[] = {
    {100,
     "AppAutoLaunch VOIP 1xAuthType ITAdminTool RadioAppLaunch RadioMsgLaunch AdhocNetworking "
     "OpenAdhocNetworking Quelt11aRadio UserXpEnable Persistent Prelogon UserExportImport ProfileConnectivity "
     "SecurityLevel DisableRfControl CacheCredentials DisableAllUI ShowUserAdhocSettings SsoCiscoMode "
     "CCXv4EapFastDisable ZCSCoexistence"},
    {101, "CCXv4FeaturesEnabled GlobalWiFiManager XpInControl"},
    {105, "PolicyRefreshOnBoot HideMaintainConnection WSCRegistrar"},
    {110,
     "Quelt11aRadioDisable RadioDisable ControlRFState 11aRadioOff RadioOff SupportURL$ SupportPhoneNumber$ "
     "FolderPath$ FileSize$ CopyFile DestPath$ Frequency$ AAANotify SharedNotify"},
    {115, "AllowUserCreation"},
    {116, "SmartCardMaintainConnection AdapterSwitching"},
    {120, "CertExpWarn CertExpNumDays$ CertUpdateURL$ IPANCellForward"},
    {124, "IPANFeature"},
    {130, "KD6Data$"},
    {132, "PreferredProfile"},
    {130,
     "HRBITLogEnabled HRBLogFilePath$ HRBLogFileName$ HRBLogFileSize HRBCopyOptions HRBCopyFilePath$ "
     "HRBCopyFrequency HRBDeleteOptions HRBDeleteFrequency HRBDeleteSize DriverHRBITLogEnabled "
     "DriverHRBLoglevel"},
};

constexpr Run kAdapterRuns[] = {
    {100,
     "AdhocChannel52 AdhocChannel24 Throughput MixedMode PowerMode TransmitPower DadavavuMode RadioMeasurement "
     "Preamble DataRate ATIMWindow QosAdhocMode RoamingAggressiveness"},
    {110, "11nMode 11nChannelWidth"},
    {120, "11nChannelWidth24 FatChannelIntolerant"},
};

// An adapter value that the administrator left undefined.
constexpr uint32_t kUndefined = 99;

// Skips the first word and turns "Kovra 12.4" into 124. A text that does not fit the pattern
// leaves the defaults and counts as 100. The minor number must be a single digit for releases to
// compare correctly.
int ReleaseOf(const std::string& version) {
    int major = 10;
    int minor = 0;
    std::sscanf(version.c_str(), "%*s %d.%d", &major, &minor);
    return major * 10 + minor;
}

std::vector<PackageKey> KeysOf(std::span<const Run> runs, const std::string& version) {
    std::vector<PackageKey> keys;
    for (const Run& run : runs) {
        if (run.release > ReleaseOf(version)) continue;
        std::istringstream words(run.keys);
        for (std::string word; words >> word;) keys.push_back({word.substr(0, word.find('$')), word.ends_with('$')});
    }
    return keys;
}

void Put(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Lowest byte first: 300 in two bytes is 2C 01. Bits beyond the width are dropped, so -1 in four
// bytes becomes FF FF FF FF.
void PutNumber(Bytes& out, size_t number, int width = 4) {
    for (int byte = 0; byte < width; ++byte) out.push_back(static_cast<uint8_t>(number >> (8 * byte)));
}

// Pads with zero bytes or cuts, so a text that fills the whole width has no terminator.
void PutField(Bytes& out, std::string text, size_t width) {
    text.resize(width);
    Put(out, TextBytes(text));
}

// The length takes one byte below 255; otherwise FF announces two bytes, and FFFF in those
// announces four more. A length of 300 is written as FF 2C 01, and 70000 as FF FF FF 70 11 01 00.
void PutText(Bytes& out, const std::string& text) {
    const size_t length = text.size();
    PutNumber(out, std::min<size_t>(length, 0xFF), 1);
    if (length >= 0xFF) PutNumber(out, length < 0xFFFE ? length : 0xFFFF, 2);
    if (length >= 0xFFFE) PutNumber(out, length);
    Put(out, TextBytes(text));
}

void PutClassHeader(Bytes& out, const std::string& name) {
    for (const size_t word : {size_t{0xFFFF}, size_t{1}, name.size()}) PutNumber(out, word, 2);
    Put(out, TextBytes(name));
}

void PutValues(Bytes& out, uint32_t iniType, std::span<const Run> runs, const std::string& version,
               const PackageValues& values, uint32_t missing) {
    // Checked against the newest version, not the package's own: a key that only a later release
    // has is left out silently, while a misspelled one throws.
    const auto known = KeysOf(runs, kPackageVersions.back());
    for (const auto& [name, value] : values) {
        if (std::ranges::count(known, name, &PackageKey::name) == 0) throw std::runtime_error("unknown key " + name);
    }
    PutNumber(out, 0);
    PutNumber(out, iniType);
    for (const PackageKey& key : KeysOf(runs, version)) {
        const auto given = values.find(key.name);
        if (key.isText) {
            // std::get throws when the value is of the other kind. `missing` stands in for numbers
            // only; a text that was not given is empty.
            PutText(out, given == values.end() ? "" : std::get<std::string>(given->second));
        } else {
            PutNumber(out, given == values.end() ? missing : std::get<int64_t>(given->second));
        }
    }
}

void PutFile(Bytes& out, uint32_t fileKind, const std::optional<Bytes>& file) {
    // An absent file leaves no trace here, only a clear bit in the mask that Content writes. A
    // file that is set but empty still gets its three numbers, with size 0.
    if (!file) return;
    for (const size_t word : {size_t{1}, size_t{fileKind}, file->size()}) PutNumber(out, word);
    Put(out, *file);
}

void PutCompressed(Bytes& out, ByteView data) {
    static CachedEntryPoint<int(uint8_t*, unsigned long*, const uint8_t*, unsigned long)> s_compress("zlib1.dll",
                                                                                                     "compress");
    // Data that cannot be compressed grows a little, so the buffer has room to spare: 1000 bytes
    // get 1074. `length` goes in as that capacity and comes back as the size of the stream, which
    // is all that is written.
    Bytes stream(data.size() + data.size() / 100 + 64);
    unsigned long length = stream.size();
    if (!s_compress.Get() || s_compress.Get()(stream.data(), &length, data.data(), data.size()) != 0) {
        throw std::runtime_error("zlib1.dll cannot compress");
    }
    PutNumber(out, length);
    PutNumber(out, data.size());
    Put(out, ByteView(stream).first(length));
}

}  // namespace

std::vector<PackageKey> SettingKeys(const std::string& version) { return KeysOf(kSettingRuns, version); }

std::vector<PackageKey> AdapterKeys(const std::string& version) { return KeysOf(kAdapterRuns, version); }

Bytes Package::Content() const {
    Bytes out;
    PutClassHeader(out, "CKovraSso");
    PutField(out, version, 50);
    for (const uint32_t word : {1, 0, 0, 0}) PutNumber(out, word);
    // The mask tells a reader which items follow, so the bits must agree with the writes below:
    // settings and adapter values alone give 1 + 4 = 5.
    PutNumber(out, (settings ? 1 : 0) | (profileStore ? 2 : 0) | (adapter ? 4 : 0) | (qosProfiles ? 8 : 0) |
                       (aidGroup ? 16 : 0));
    if (settings) PutValues(out, 0, kSettingRuns, version, *settings, 0);
    PutFile(out, 0, profileStore);
    if (adapter) PutValues(out, 1, kAdapterRuns, version, *adapter, kUndefined);
    PutFile(out, 1, qosProfiles);
    PutFile(out, 2, aidGroup);
    return out;
}

Bytes Package::Pack(ByteView content) {
    Bytes out;
    PutClassHeader(out, "CZipSso");
    PutField(out, "1.2.3", 10);
    PutCompressed(out, content);
    return out;
}

Bytes LegacyPackage::Content() const {
    Bytes out(52);
    // An empty item counts as absent. The store's size comes before the text's, though the text
    // itself comes first: a text of 10 bytes and a store of 20 give the numbers 3, 0, 20, 10.
    PutNumber(out, (settingsText.empty() ? 0 : 1) | (profileStore.empty() ? 0 : 2));
    for (const size_t word : {size_t{0}, profileStore.size(), settingsText.size()}) PutNumber(out, word);
    Put(out, TextBytes(settingsText));
    Put(out, profileStore);
    return out;
}

Bytes LegacyPackage::Pack(ByteView content) {
    Bytes out;
    // Unlike the newer form, this one has no class header, and its version field is 12 bytes wide
    // instead of 10.
    PutField(out, "1.2.1", 12);
    PutCompressed(out, content);
    return out;
}

}  // namespace sim
