#define TRACE_SOURCE "netmon/AcmHandler.cpp"

#include "netmon/ProfileGuard.h"

#include <mutex>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "netmon/AcmHandler.h"
#include "netmon/EapConfig.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "security/SSLEncrypter.h"
#include "suite/ProfileStore.h"

namespace tarnex {

namespace {

// The latest guard thread. Only the schedule, under its lock, touches it: the notification thread replaces it while
// others wait on it.
Thread g_hProfileCheckThread;

using Profile = _QUELT_WLAN_PROFILE_V120;

constexpr DWORD kGroupPolicyFlag = 1;
constexpr DWORD kPerUserFlag = 2;
constexpr size_t kLongestName = sizeof Profile::szProfileName - 1;

// A correction is notified like any other change, so one that does not help would bring the guard back for ever.
// After this many, the guard lets their notifications die away unanswered.
constexpr int kFutileRunLimit = 3;
constexpr DWORD kEchoMs = 1000;

// The custom user data that the profile library leaves with a native profile.
struct ProfileDigest {
    uint32_t length;
    uint8_t bytes[16];

    bool operator==(const ProfileDigest&) const = default;
};
static_assert(sizeof(ProfileDigest) == 20);

struct NativeEntry {
    std::wstring name;
    DWORD flags;
};
using NativeList = std::vector<NativeEntry>;

void FreeWlanMemory(void* memory) {
    if (g_pfWlanFreeMemory) g_pfWlanFreeMemory(memory);
}

template <class T>
using WlanMemory = Owned<T*, FreeWlanMemory>;

std::optional<NativeList> ReadNativeList() {
    WlanMemory<WLAN_PROFILE_INFO_LIST> list;
    if (!g_pFirstWlanInterfaceGuid ||
        g_pfWlanGetProfileList(g_hWlanClient, g_pFirstWlanInterfaceGuid, nullptr, list.Put()) != ERROR_SUCCESS ||
        !list) {
        return std::nullopt;
    }
    NativeList entries;
    for (const WLAN_PROFILE_INFO& info : std::span(+list->ProfileInfo, list->dwNumberOfItems)) {
        entries.push_back({FieldText(info.strProfileName), info.dwFlags});
    }
    return entries;
}

std::wstring NativeNameOf(const Profile& profile) { return ToWide(FieldText(profile.szProfileName)); }

void MoveNativeProfile(const std::wstring& name, size_t position) {
    g_pfWlanSetProfilePosition(g_hWlanClient, g_pFirstWlanInterfaceGuid, name.c_str(), static_cast<DWORD>(position),
                               nullptr);
}

void AddProfileAt(const Profile& profile, size_t position) {
    WifiAddProfile(&kHeaderOf<Profile>, &profile, 0, profile.dwProfileType);
    MoveNativeProfile(NativeNameOf(profile), position);
}

bool IsListed(const Profile& profile, const NativeList& native) {
    return std::ranges::count(native, NativeNameOf(profile), &NativeEntry::name) > 0;
}

bool AllListed(std::span<const Profile> stored, const NativeList& native) {
    return std::ranges::all_of(stored, [&](const Profile& profile) { return IsListed(profile, native); });
}

bool RestoreMissing(std::span<const Profile> stored, const NativeList& native) {
    const ProfileStoreGroup group;
    if (!group) return false;
    for (size_t index = 0; index < stored.size(); ++index) {
        if (!IsListed(stored[index], native)) AddProfileAt(stored[index], index);
    }
    return true;
}

struct Move {
    std::wstring name;
    size_t position;

    bool operator==(const Move&) const = default;
};

std::optional<Move> FirstMisplaced(std::span<const Profile> stored, const NativeList& native) {
    const size_t first =
        std::ranges::count_if(native, [](const auto& entry) { return entry.flags & kGroupPolicyFlag; });
    for (size_t index = 0; index < stored.size() && first + index < native.size(); ++index) {
        const Move wanted{NativeNameOf(stored[index]), first + index};
        const NativeEntry& entry = native[wanted.position];
        if (entry.name != wanted.name || entry.flags & kPerUserFlag) return wanted;
    }
    return std::nullopt;
}

ProfileDigest DigestOf(const wchar_t* xml, const Profile& profile) {
    std::string text = ToAnsi(xml);
    const WipeOnExit wipe(text);  // the normal form can hold the password
    NormalizeEapConfig(text, profile);

    ProfileDigest digest{sizeof digest.bytes, {}};
    CSSLEncrypter::ComputeHash(eHashSha1, TextBytes(text).data(), static_cast<uint32_t>(text.size()), digest.bytes,
                               &digest.length);
    return digest;
}

// A profile that cannot be read is given the benefit of the doubt; one that has lost its digest is not.
bool IsAltered(const Profile& profile) {
    const std::wstring name = NativeNameOf(profile);
    WlanMemory<wchar_t> xml;
    DWORD status = g_pfWlanGetProfile(g_hWlanClient, g_pFirstWlanInterfaceGuid, name.c_str(), nullptr, xml.Put(),
                                      nullptr, nullptr);
    if (status != ERROR_SUCCESS || !xml) return false;

    WlanMemory<uint8_t> data;
    DWORD size = 0;
    status = g_pfWlanGetProfileCustomUserData(g_hWlanClient, g_pFirstWlanInterfaceGuid, name.c_str(), nullptr, &size,
                                              data.Put());
    if (status != ERROR_SUCCESS || !data) return status == ERROR_FILE_NOT_FOUND;

    if (ReadRecord<ProfileDigest>({data.Get(), size}) == DigestOf(xml.Get(), profile)) {
        TRACE(kTraceNormal, "Profiles are same");
        return false;
    }
    TRACE(kTraceNormal, "Profiles are different!");
    return true;
}

bool RewriteAll(std::span<const Profile> stored) {
    const ProfileStoreGroup group;
    if (!group) return false;
    for (const Profile& profile : stored) WifiSaveProfile(&kHeaderOf<Profile>, &profile, 0, 1, 1);
    return true;
}

GuardOutcome CorrectFirstFault(std::span<const Profile> stored, const NativeList& native) {
    const auto verdict = [](bool persists) { return persists ? GuardOutcome::Futile : GuardOutcome::Corrected; };

    if (!AllListed(stored, native)) {
        if (!RestoreMissing(stored, native)) return GuardOutcome::Unchanged;
        return verdict(!AllListed(stored, ReadNativeList().value_or(native)));
    }
    if (const auto move = FirstMisplaced(stored, native)) {
        MoveNativeProfile(move->name, move->position);
        return verdict(FirstMisplaced(stored, ReadNativeList().value_or(native)) == move);
    }
    for (const Profile& profile : stored) {
        if (IsAltered(profile) && RewriteAll(stored)) return verdict(IsAltered(profile));
    }
    return GuardOutcome::Unchanged;
}

// Decides when the guard runs. Order is restored one move at a time, and each move relies on its own notification to
// bring the next run, so a notification that arrives during a run must not be lost.
class GuardSchedule {
public:
    void Request() {
        const std::lock_guard lock(m_lock);
        m_requested = true;
        if (m_running || g_serviceStopping.Wait(0)) return;
        g_hProfileCheckThread.Join();
        g_hProfileCheckThread = Thread::Start([this] { return RunWhileRequested(); });
        m_running = static_cast<bool>(g_hProfileCheckThread);
    }

    Thread Latest() {
        const std::lock_guard lock(m_lock);
        return g_hProfileCheckThread.Duplicate();
    }

private:
    DWORD RunWhileRequested() {
        DWORD result = 0;
        while (TakeRequest()) {
            GuardOutcome outcome;
            result = CheckAndCorrectProfileUpdates(outcome);
            if (outcome == GuardOutcome::Unchanged) m_futileRuns = 0;
            if (outcome == GuardOutcome::Futile && ++m_futileRuns == kFutileRunLimit) IgnoreEchoes();
        }
        return result;
    }

    bool TakeRequest() {
        const std::lock_guard lock(m_lock);
        m_running = std::exchange(m_requested, false) && !g_serviceStopping.Wait(0);
        return m_running;
    }

    void IgnoreEchoes() {
        m_futileRuns = 0;
        Clock::PauseUnless(g_serviceStopping.Get(), kEchoMs);
        const std::lock_guard lock(m_lock);
        m_requested = false;
    }

    CriticalSection m_lock;
    bool m_requested = false;
    bool m_running = false;
    int m_futileRuns = 0;  // only the guard's thread uses it
};

GuardSchedule g_schedule;

// Takes a terminated wide text off the front of the data.
std::optional<std::wstring> TakeName(ByteView& data) {
    std::wstring name;
    while (const auto character = ReadRecord<wchar_t>(data)) {
        data = data.subspan(sizeof(wchar_t));
        if (*character == L'\0') return name;
        name += *character;
    }
    return std::nullopt;
}

// Nothing for a name that is cut or approximated on its way to ANSI: it would name some other profile, of the user's
// choosing.
std::optional<std::string> StoreNameOf(const std::wstring& nativeName) {
    const std::string name = ToAnsi(nativeName).substr(0, kLongestName);
    return ToWide(name) == nativeName ? std::optional(name) : std::nullopt;
}

bool ReadStored(CITProfileDbController& store, const std::wstring& nativeName, Profile& profile) {
    const auto name = StoreNameOf(nativeName);
    return name && store.Get(name->c_str(), profile, nullptr) == kCardexOk;
}

size_t LastPositionOf(const std::wstring& name, const NativeList& native) {
    for (size_t position = native.size(); position-- > 0;) {
        if (native[position].name == name) return position;
    }
    return 0;
}

}  // namespace

void RequestProfileCheck() { g_schedule.Request(); }

Thread ProfileCheckThread() { return g_schedule.Latest(); }

DWORD CheckAndCorrectProfileUpdates(GuardOutcome& outcome) {
    outcome = GuardOutcome::Unchanged;
    // The import holds the lock while a dropped program runs, which may be for ever.
    const auto lock = LockUnlessStopping(g_csProfiles);
    if (!lock) return 1;
    TRACE(kTraceNormal, ">CheckAndCorrectProfileUpdates");
    if (!g_pfWlanGetProfileCustomUserData || !g_pfWlanGetProfile || !g_pfWlanGetProfileList || !g_pfWlanFreeMemory ||
        !g_pfWlanSetProfilePosition) {
        TRACE(kTraceNormal, "<CheckAndCorrectProfileUpdates 0");
        return 0;
    }

    SecretVector<Profile> stored;
    LoadPreLogonProfiles(stored);
    if (stored.empty()) {
        TRACE(kTraceNormal, "<CheckAndCorrectProfileUpdates 1");
    } else if (const auto native = ReadNativeList(); !native) {
        TRACE(kTraceNormal, "<CheckAndCorrectProfileUpdates empty profile list!");
    } else {
        outcome = CorrectFirstFault(stored, *native);
        TRACE(kTraceNormal, "<CheckAndCorrectProfileUpdates 3");
    }
    return 1;
}

void OnProfileNameChange(ByteView data) {
    const auto oldName = TakeName(data);
    const auto newName = TakeName(data);
    if (!oldName || !newName || !g_pfWlanGetProfileList || !g_pfWlanSetProfilePosition) return;

    // The record is read under the lock too: an import that ran meanwhile may have replaced or removed it.
    const auto lock = LockUnlessStopping(g_csProfiles);
    if (!lock) return;

    Profile profile{}, namesake{};
    const WipeOnExit wipeProfile(profile), wipeNamesake(namesake);
    bool hasNamesake = false;
    std::optional<NativeList> native;
    {
        CITProfileDbController store(nullptr, nullptr);
        if (store.Initialize() != kCardexOk || store.Open(kProfileDbTimeoutMs) != kCardexOk) return;
        native = ReadNativeList();
        if (!native || !ReadStored(store, *oldName, profile)) return;
        hasNamesake = ReadStored(store, *newName, namesake);
    }

    const ProfileStoreGroup group;
    if (!group) return;
    if (hasNamesake) {
        // Deleting the copy would take the stored profile of that name with it, so that profile overwrites the copy.
        WifiSaveProfile(&kHeaderOf<Profile>, &namesake, 0, 1, 1);
    } else if (const auto copy = StoreNameOf(*newName)) {
        WifiDeleteProfile(copy->c_str(), 0, PROFILE_TYPE_INTERFACE);
    }
    AddProfileAt(profile, LastPositionOf(*newName, *native));
}

}  // namespace tarnex
