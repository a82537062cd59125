/*
 * Keeps wireless profiles in two sealed files, the administrator's and the user's, and the type
 * bits of a profile choose between them. A change loads the whole store, alters it in memory and
 * writes it back, all under the machine lock. Where Windows has Native Wifi and a wireless adapter
 * exists, the change is then repeated in the adapter's native list. A file opens only if its mark
 * and digest fit its content, and one that does not is treated as unreadable, not as empty.
 */
#include "sim/state/Profiles.h"

#include <shlobj.h>
#include <wincrypt.h>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "sim/state/NativeWifi.h"
#include "sim/state/Packing.h"

namespace sim {
namespace {

constexpr std::string_view kStoreMark = "Cardex store";
constexpr std::string_view kExportMark = "Cardex profile";
// Only the first 16 of SHA-1's 20 bytes are kept.
constexpr size_t kDigestSize = 16;
constexpr size_t kFileLimit = 64 << 20;

std::string Digest(std::string_view text) {
    uint8_t sha1[20] = {};
    DWORD size = sizeof sha1;
    CryptHashCertificate(0, CALG_SHA1, 0, TextBytes(text).data(), static_cast<DWORD>(text.size()), sha1, &size);
    return {sha1, sha1 + kDigestSize};
}

std::string Seal(std::string_view mark, std::string_view body) {
    return std::string(mark) + Digest(body) + std::string(body);
}

// Seals the supposed body again and compares the whole, which checks mark, digest and length at
// once. The std::min keeps substr from throwing on short content: 5 bytes give an empty body,
// whose seal is longer than 5 and so differs. The result views `content`, which must outlive it.
std::optional<std::string_view> Unseal(std::string_view mark, std::string_view content) {
    const std::string_view body = content.substr(std::min(content.size(), mark.size() + kDigestSize));
    return Seal(mark, body) == content ? std::optional(body) : std::nullopt;
}

// A store of the old version holds only the leading part of each Profile. Writer and reader both
// ask here, so that they agree on where a record ends.
size_t RecordSize(uint32_t version) {
    return version == kOldStoreVersion ? sizeof(QUELT_WLAN_PROFILE) : sizeof(Profile);
}

void PackNames(Packer& out, const std::vector<std::string>& names) {
    out.Number(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) out.Text(name);
}

std::vector<std::string> UnpackNames(Unpacker& in) {
    std::vector<std::string> names;
    // Stops once the bytes run out, so a false count cannot keep the loop going.
    for (uint32_t left = in.Number(); in.ok && left > 0; --left) names.push_back(in.Text());
    return names;
}

std::vector<std::string> NamesOf(const std::vector<Profile>& profiles) {
    std::vector<std::string> names;
    for (const Profile& profile : profiles) names.push_back(FieldText(profile.szProfileName));
    return names;
}

// Only a kind with the interface bit narrows the choice; any other kind accepts each profile of
// the store.
bool IsOfKind(const Profile& profile, uint32_t kind) {
    return !(kind & PROFILE_TYPE_INTERFACE) || ListOf(profile) == kPreLogonType;
}

// `lineBreak` and `configAttributes` are what Windows adds to the XML that it was given.
std::string XmlOf(const Profile& profile, const char* lineBreak, const char* configAttributes) {
    const std::string security = profile.bDot1xEnabled ? Format("<OneX><Config%s><eapType>%u</eapType></Config></OneX>",
                                                                configAttributes, profile.Dot1xAlgorithm)
                                                       : "<sharedKey><protected>true</protected></sharedKey>";
    const std::string lines[] = {
        "<?xml version=\"1.0\"?>",
        "<WLANProfile>",
        "<name>" + FieldText(profile.szProfileName) + "</name>",
        "<SSIDConfig><SSID><name>" + FieldText(profile.szESSID) + "</name></SSID></SSIDConfig>",
        "<connectionMode>auto</connectionMode>",
        "<MSM><security>" + security + "</security></MSM>",
        "</WLANProfile>",
    };
    std::string xml;
    for (const std::string& line : lines) xml += line + lineBreak;
    return xml;
}

// The digest is taken from the bare XML, without the line breaks and attributes of the stored
// text, so it does not depend on what Windows adds. Behind its length it makes 4 + 16 = 20 bytes
// of custom data.
NativeProfile NativeFormOf(const Profile& profile) {
    Packer data;
    data.Text(Digest(XmlOf(profile, "", "")));
    return {FieldText(profile.szProfileName), 0, XmlOf(profile, "\r\n\t", " xmlns=\"urn:eap-host-config\""),
            Bytes(data.bytes.begin(), data.bytes.end())};
}

bool HasNativeList() { return UsesNativeWifi() && WirelessAdapter().Exists(); }

}  // namespace

// The interface bit wins over the others. A profile is persistent only if all bits of
// kPersistentType are set, hence the comparison with the whole mask.
uint32_t ListOf(const Profile& profile) {
    if (profile.dwProfileType & PROFILE_TYPE_INTERFACE) return kPreLogonType;
    return (profile.dwProfileType & kPersistentType) == kPersistentType ? kPersistentType : kPostLogonType;
}

Profile MakeProfileOfType(const std::string& name, uint32_t type) {
    Profile profile = MakeProfile(name, name, "correct horse");
    profile.dwProfileType = type;
    return profile;
}

// The pointer leads into `profiles` and holds only until that vector changes.
const Profile* ProfileStore::Find(const std::string& name) const {
    const auto found = std::ranges::find(profiles, name, [](const Profile& p) { return FieldText(p.szProfileName); });
    return found == profiles.end() ? nullptr : &*found;
}

void ProfileStore::Put(const Profile& profile) {
    if (const Profile* old = Find(FieldText(profile.szProfileName))) {
        // Find gives a pointer to const, so its distance from the start serves as the index. The
        // profile keeps its place; a new one goes to the end, whereas the native list takes it at
        // the top.
        profiles[old - profiles.data()] = profile;
    } else {
        profiles.push_back(profile);
    }
}

std::vector<std::string> ProfileStore::Names() const { return NamesOf(profiles); }

// Writes version, profile count, records, excluded names and then the ordered lists, each behind
// its kind. The number of lists is not stored: they run to the end of the body, so nothing can be
// added behind them without changing DecodeStore.
std::string EncodeStore(const ProfileStore& store) {
    Packer out;
    out.Number(store.version);
    out.Number(static_cast<uint32_t>(store.profiles.size()));
    for (const Profile& profile : store.profiles)
        out.bytes += BytesText(BytesOf(profile).first(RecordSize(store.version)));
    PackNames(out, store.excluded);
    for (const auto& [kind, names] : store.orderedLists) {
        out.Number(kind);
        PackNames(out, names);
    }
    return Seal(kStoreMark, out.bytes);
}

std::optional<ProfileStore> DecodeStore(std::string_view content) {
    const auto body = Unseal(kStoreMark, content);
    if (!body) return std::nullopt;
    Unpacker in{*body};
    // The version must be read first, since it decides the size of the records.
    ProfileStore store{in.Number()};
    for (uint32_t left = in.Number(); in.ok && left > 0; --left) {
        // The new element starts out initialized, so whatever an old, shorter record lacks keeps
        // its initial value. When too few bytes are left, Take gives none, nothing is copied and
        // the loop ends.
        std::ranges::copy(in.Take(RecordSize(store.version)), WritableBytesOf(store.profiles.emplace_back()).begin());
    }
    store.excluded = UnpackNames(in);
    while (in.ok && !in.rest.empty()) {
        const auto kind = static_cast<uint16_t>(in.Number());
        store.orderedLists[kind] = UnpackNames(in);
    }
    // A body that ends too early anywhere gives nothing at all instead of part of a store.
    return in.ok ? std::optional(store) : std::nullopt;
}

bool WriteStoreFile(const std::string& path, const ProfileStore& store) {
    // Keeps ReadStoreFile, which takes the same lock, from seeing a file that is half written.
    const MachineLock lock;
    return File::Create(path).Write(EncodeStore(store));
}

std::optional<ProfileStore> ReadStoreFile(const std::string& path) {
    const MachineLock lock;
    const auto content =
        File::OpenRead(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE).ReadToEnd(kFileLimit);
    return content ? DecodeStore(BytesText(*content)) : std::nullopt;
}

std::string EncodeExportedProfile(const Profile& profile) { return Seal(kExportMark, BytesText(BytesOf(profile))); }

std::optional<Profile> DecodeExportedProfile(std::string_view content) {
    // Content that fails the seal goes on as no bytes, too few for a Profile, and so gives
    // nothing.
    return ReadRecord<Profile>(TextBytes(Unseal(kExportMark, content).value_or("")));
}

std::string AdministratorStorePath() {
    return ShellFolder(CSIDL_COMMON_APPDATA).value_or("") + "\\Quelt\\Dadavavu\\WLANProfiles\\ITProfil.enc";
}

std::string UserStorePath() { return ShellFolder(CSIDL_APPDATA).value_or("") + "\\Quelt\\Dadavavu\\Profiles.enc"; }

// A missing file is an empty store, but one that cannot be read or decoded is nothing.
// StoreProfile relies on the difference.
std::optional<ProfileStore> LoadStore(const std::string& path) {
    return PathExists(path) ? ReadStoreFile(path) : ProfileStore();
}

// Deletes the files only; profiles in the native list stay.
void ClearProfileStores() {
    DeleteFileA(AdministratorStorePath().c_str());
    DeleteFileA(UserStorePath().c_str());
}

std::string StorePathOf(uint32_t kind) { return kind & kPreLogonType ? AdministratorStorePath() : UserStorePath(); }

std::vector<Profile> StoredProfiles(uint32_t kind) {
    // Here an unreadable store counts as one without profiles.
    std::vector<Profile> profiles = LoadStore(StorePathOf(kind)).value_or(ProfileStore()).profiles;
    std::erase_if(profiles, [=](const Profile& profile) { return !IsOfKind(profile, kind); });
    return profiles;
}

std::vector<std::string> StoredProfileNames(uint32_t kind) { return NamesOf(StoredProfiles(kind)); }

std::optional<Profile> FindStoredProfile(const std::string& name, uint32_t kind) {
    const ProfileStore ofKind{.profiles = StoredProfiles(kind)};
    const Profile* found = ofKind.Find(name);
    return found ? std::optional(*found) : std::nullopt;
}

bool StoreProfile(const Profile& profile) {
    const std::string path = StorePathOf(profile.dwProfileType);
    // Held from the load to the native update, so that two processes storing at once do not drop
    // each other's profile.
    const MachineLock lock;
    auto store = LoadStore(path);
    // Writing on from an empty store would replace an unreadable file and lose what it holds.
    if (!store) return false;
    store->Put(profile);
    if (!WriteStoreFile(path, *store)) return false;
    if (HasNativeList()) SetNativeProfile(NativeFormOf(profile));
    return true;
}

bool DeleteStoredProfile(const std::string& name, uint32_t kind) {
    const std::string path = StorePathOf(kind);
    const MachineLock lock;
    ProfileStore store = LoadStore(path).value_or(ProfileStore());
    const auto matches = [&](const Profile& p) { return FieldText(p.szProfileName) == name && IsOfKind(p, kind); };
    // The file is written only when a profile was removed, so an unreadable store, taken as empty
    // above, is left as it is. If the write fails, `stored` is false.
    const bool stored = std::erase_if(store.profiles, matches) > 0 && WriteStoreFile(path, store);
    // An interface's profile can be deleted whether or not a store knows it.
    const bool native = HasNativeList() && (stored || kind & PROFILE_TYPE_INTERFACE) && DeleteNativeProfile(name);
    return stored || native;
}

// The lowest byte of GetVersion is the major version: 5 for Windows XP, 6 for Vista.
bool UsesNativeWifi() { return LOBYTE(GetVersion()) >= 6; }

}  // namespace sim
