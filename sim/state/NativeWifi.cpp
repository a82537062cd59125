/*
 * Keeps each adapter's profile list as one packed registry value that is read whole, changed in
 * memory and written back whole. The functions that change it hold the machine lock from the read
 * through the notification, so that no change from another process is lost in between. Write
 * restores the group-policy order before it stores the list, and subscribers then learn of the
 * change through a published message.
 */
#include "sim/state/NativeWifi.h"

#include "platform/Text.h"
#include "sim/state/Packing.h"

namespace sim {
namespace {

using ProfileList = std::vector<NativeProfile>;

ProfileList::iterator Find(ProfileList& list, const std::string& name) {
    return std::ranges::find(list, name, &NativeProfile::name);
}

// Works on a copy, since the partition reorders it; being stable, it keeps the order within both
// groups. NativeProfiles takes the fields back in this order, so the two must change together.
void Write(ProfileList list, const Node& adapter) {
    std::ranges::stable_partition(list, [](const auto& profile) { return profile.flags == kGroupPolicyProfile; });
    Packer out;
    for (const NativeProfile& profile : list) {
        out.Text(profile.name);
        out.Number(profile.flags);
        out.Text(profile.xml);
        out.Text(BytesText(profile.customData));
    }
    NativeInterface(adapter).SetData("Profiles", TextBytes(out.bytes));
}

void WriteAndNotify(const ProfileList& list, const Node& adapter) {
    Write(list, adapter);
    NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_profile_change, {}, adapter);
}

}  // namespace

void NotifyWlan(DWORD source, DWORD code, ByteView data, const Node& adapter) {
    const GUID guid = AdapterRecordOf(adapter).interfaceGuid;
    // The pointer stays null because an address means nothing in another process. The data follows
    // the header directly, and its size is in the header.
    const WLAN_NOTIFICATION_DATA header{source, code, guid, static_cast<DWORD>(data.size()), nullptr};
    Publish(kWlanChannel, std::string(BytesText(BytesOf(header))) + std::string(BytesText(data)));
}

ProfileList NativeProfiles(const Node& adapter) {
    const MachineLock lock;
    const Bytes stored = NativeInterface(adapter).Data("Profiles").value_or(Bytes());
    ProfileList list;
    // The unpacker only views `stored`, which must outlive the loop. The braces below guarantee
    // that the three fields are read from left to right.
    for (Unpacker in{BytesText(stored)}; in.ok && !in.rest.empty();) {
        list.push_back({in.Text(), in.Number(), in.Text()});
        const std::string data = in.Text();
        list.back().customData.assign(data.begin(), data.end());
    }
    return list;
}

std::vector<std::string> NativeProfileNames(const Node& adapter) {
    std::vector<std::string> names;
    for (const NativeProfile& profile : NativeProfiles(adapter)) names.push_back(profile.name);
    return names;
}

std::optional<NativeProfile> FindNativeProfile(const std::string& name, const Node& adapter) {
    ProfileList list = NativeProfiles(adapter);
    const auto found = Find(list, name);
    return found == list.end() ? std::nullopt : std::optional(*found);
}

void SetNativeProfile(const NativeProfile& profile, const Node& adapter) {
    const MachineLock lock;
    ProfileList list = NativeProfiles(adapter);
    if (const auto found = Find(list, profile.name); found != list.end()) {
        *found = profile;
    } else {
        // With G from group policy, adding B to the list G, A gives B, G, A here, which Write then
        // stores as G, B, A.
        list.insert(list.begin(), profile);
    }
    WriteAndNotify(list, adapter);
}

bool DeleteNativeProfile(const std::string& name, const Node& adapter) {
    const MachineLock lock;
    ProfileList list = NativeProfiles(adapter);
    if (std::erase_if(list, [&](const auto& profile) { return profile.name == name; }) == 0) return false;
    WriteAndNotify(list, adapter);
    return true;
}

bool MoveNativeProfile(const std::string& name, size_t position, const Node& adapter) {
    const MachineLock lock;
    ProfileList list = NativeProfiles(adapter);
    const auto found = Find(list, name);
    if (found == list.end()) return false;
    // Copied first, since the erasure invalidates the iterator. The position counts in the list
    // without the profile: in A, B, C, moving A to 1 gives B, A, C, and moving it to 9 puts it
    // last.
    const NativeProfile moved = *found;
    list.erase(found);
    list.insert(list.begin() + std::min(position, list.size()), moved);
    WriteAndNotify(list, adapter);
    return true;
}

bool RenameNativeProfile(const std::string& name, const std::string& newName, const Node& adapter) {
    const MachineLock lock;
    ProfileList list = NativeProfiles(adapter);
    const auto found = Find(list, name);
    // Renaming a profile to its own name fails too, as the second search finds the profile itself.
    if (found == list.end() || Find(list, newName) != list.end()) return false;
    found->name = newName;
    Write(list, adapter);

    const std::wstring names = ToWide(name) + L'\0' + ToWide(newName) + L'\0';
    NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_profile_name_change,
               {reinterpret_cast<const uint8_t*>(names.data()), names.size() * sizeof(wchar_t)}, adapter);
    return true;
}

}  // namespace sim
