// Stand-in for the firmware's web-services library. It is as strict as the firmware: it wants the account, and refuses
// a malformed record, a name or a priority that is taken, and a profile too many.
#include <atomic>

#include "platform/Text.h"
#include "sim/state/Firmware.h"

using namespace sim;

namespace {

using Profiles = std::vector<KD6FirmwareProfile>;

std::atomic<ZmglinkLogFunction> g_log = nullptr;
std::atomic<bool> g_loggedOn = false;

uint32_t Refuse(const char* operation, const char* why, int line = __builtin_LINE()) {
    if (const ZmglinkLogFunction log = g_log) log(operation, line, nullptr, why);
    return E_FAIL;
}

bool IsWellFormed(const KD6FirmwareProfile& profile) {
    const auto terminated = [](const auto& field) { return TerminatedText(field).has_value(); };
    return profile.name[0] && terminated(profile.name) && terminated(profile.ssid) && terminated(profile.passPhrase) &&
           std::ranges::all_of(profile.keys, terminated) && profile.keyIndex <= 4 && profile.priority < 32 &&
           profile.authentication >= 1 && profile.authentication <= 8 && profile.encryption >= 1 &&
           profile.encryption <= 6;
}

Profiles::iterator Find(Profiles& profiles, const std::string& name) {
    return std::ranges::find_if(profiles, [&](const auto& profile) { return FieldText(profile.name) == name; });
}

// `work` takes the list of that kind, and gives null or the reason for a refusal.
template <class Work>
uint32_t ListCall(const char* operation, KD6ProfileKind kind, bool argumentsValid, Work work) {
    if (const auto status = Fault(operation)) return *status;
    if (!g_loggedOn || Firmware().Flag("Absent")) return Refuse(operation, "not connected");
    if (!argumentsValid || (kind != eUserProfiles && kind != eAdminProfiles)) return Refuse(operation, "bad argument");
    const MachineLock lock;
    Profiles profiles = FirmwareProfiles(kind);
    const char* refusal = work(profiles);
    return refusal ? Refuse(operation, refusal) : 0;
}

// Holding "ZmglinkReply" keeps the caller waiting after the firmware has made its change.
template <class Work>
uint32_t ChangeCall(const char* operation, KD6ProfileKind kind, const char* name, Work work) {
    const uint32_t status = ListCall(operation, kind, name, [&](Profiles& profiles) {
        const char* refusal = work(profiles, Find(profiles, name));
        if (!refusal) SetFirmwareProfiles(kind, profiles);
        if (!refusal) Journal("%s %s %s", operation, KindName(kind), name);
        return refusal;
    });
    return Fault("ZmglinkReply").value_or(status);
}

const char* NameOf(const KD6FirmwareProfile* profile) {
    return profile && IsWellFormed(*profile) ? profile->name : nullptr;
}

}  // namespace

uint32_t ZmglinkSetLogCallback(ZmglinkLogFunction callback) {
    g_log = callback;
    Journal("ZmglinkSetLogCallback %s", callback ? "set" : "none");
    return 0;
}

uint32_t ZmglinkGetVersion(uint32_t* version) {
    if (const auto status = Fault(__func__)) return *status;
    if (!version) return E_POINTER;
    *version = Firmware().Number("Version").value_or(3);
    return 0;
}

uint32_t ZmglinkConnect(uint32_t* enableFlags, const char* user, const char* password, const char* host) {
    g_loggedOn = false;
    if (const auto status = Fault(__func__)) return *status;
    if (!enableFlags || !user || !password || !host) return E_POINTER;
    if (Firmware().Flag("Absent") || std::string_view(host) != "127.0.0.1") return Refuse(__func__, "no answer");
    if (Firmware().Text("User") != user || Firmware().Text("Password") != password) {
        return Refuse(__func__, "access denied");
    }
    *enableFlags = Firmware().Number("Enable").value_or(0);
    g_loggedOn = true;
    return 0;
}

uint32_t ZmglinkEnumProfiles(KD6ProfileKind kind, KD6ProfileListPair* lists) {
    return ListCall(__func__, kind, lists, [&](const Profiles& profiles) -> const char* {
        KD6ProfileList& list = kind == eAdminProfiles ? lists->admin : lists->user;
        list = {};
        for (const KD6FirmwareProfile& profile : profiles) {
            KD6ProfileEntry& entry = list.entries[list.count++];
            SetFieldCut(entry.name, FieldText(profile.name));
            SetFieldCut(entry.ssid, FieldText(profile.ssid));
            entry.priority = static_cast<uint16_t>(profile.priority);
        }
        list.count = static_cast<int32_t>(Firmware().Number("ClaimedCount").value_or(list.count));
        return nullptr;
    });
}

uint32_t ZmglinkAddProfile(KD6ProfileKind kind, const KD6FirmwareProfile* profile) {
    return ChangeCall(__func__, kind, NameOf(profile), [&](Profiles& profiles, auto held) -> const char* {
        if (held != profiles.end()) return "the name is taken";
        if (profiles.size() >= (kind == eAdminProfiles ? 16u : 8u)) return "the list is full";
        if (std::ranges::count(profiles, profile->priority, &KD6FirmwareProfile::priority)) {
            return "the priority is taken";
        }
        profiles.push_back(*profile);
        Firmware().Add("Decisions", 1);
        return nullptr;
    });
}

uint32_t ZmglinkUpdateProfile(KD6ProfileKind kind, const KD6FirmwareProfile* profile) {
    return ChangeCall(__func__, kind, NameOf(profile), [&](Profiles& profiles, auto held) -> const char* {
        if (held == profiles.end()) return "no such profile";
        *held = *profile;
        Firmware().Add("Decisions", 1);
        return nullptr;
    });
}

uint32_t ZmglinkDeleteProfile(KD6ProfileKind kind, const char* name) {
    return ChangeCall(__func__, kind, name, [](Profiles& profiles, auto held) -> const char* {
        if (held == profiles.end()) return "no such profile";
        profiles.erase(held);
        return nullptr;
    });
}
