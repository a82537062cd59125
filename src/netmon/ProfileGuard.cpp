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
// After this many in a row, the guard gives up on that fault and lets their notifications come in for a while.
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

// What a run found wrong, told apart from any other fault: the stored profiles missing from the native list, a profile
// out of its place, or the stored profiles whose native copies are altered.
struct Fault {
    enum class Kind { Missing, Misplaced, Altered } kind;
    std::vector<std::wstring> names;
    size_t position = 0;

    bool operator==(const Fault&) const = default;
};

std::optional<Fault> MissingFault(std::span<const Profile> stored, const NativeList& native) {
    Fault fault{Fault::Kind::Missing, {}};
    for (const Profile& profile : stored) {
        if (!IsListed(profile, native)) fault.names.push_back(NativeNameOf(profile));
    }
    return fault.names.empty() ? std::nullopt : std::optional(fault);
}

std::optional<Fault> MisplacedFault(std::span<const Profile> stored, const NativeList& native) {
    const auto move = FirstMisplaced(stored, native);
    return move ? std::optional(Fault{Fault::Kind::Misplaced, {move->name}, move->position}) : std::nullopt;
}

// Reads every native copy, where a run stops at the first altered one.
Fault AlteredFault(std::span<const Profile> stored) {
    Fault fault{Fault::Kind::Altered, {}};
    for (const Profile& profile : stored) {
        if (IsAltered(profile)) fault.names.push_back(NativeNameOf(profile));
    }
    return fault;
}

// True when the run is to leave the fault that it found alone, because the guard has given up on it. Finding any
// other fault ends that.
bool IsGivenUp(const Fault& found, std::optional<Fault>& givenUp) {
    if (found == givenUp) return true;
    givenUp.reset();
    return false;
}

// `givenUp` is the fault that the guard has given up on, kept until a run finds another or none; a correction that did
// not help leaves in `persisting` the fault as it still stands.
GuardOutcome CorrectFirstFault(std::span<const Profile> stored, const NativeList& native, std::optional<Fault>& givenUp,
                               std::optional<Fault>& persisting) {
    const auto verdict = [&](std::optional<Fault> remaining) {
        persisting = std::move(remaining);
        return persisting ? GuardOutcome::Futile : GuardOutcome::Corrected;
    };

    if (const auto missing = MissingFault(stored, native)) {
        if (IsGivenUp(*missing, givenUp) || !RestoreMissing(stored, native)) return GuardOutcome::Unchanged;
        return verdict(MissingFault(stored, ReadNativeList().value_or(native)));
    }
    if (const auto misplaced = MisplacedFault(stored, native)) {
        if (IsGivenUp(*misplaced, givenUp)) return GuardOutcome::Unchanged;
        MoveNativeProfile(misplaced->names.front(), misplaced->position);
        const auto after = MisplacedFault(stored, ReadNativeList().value_or(native));
        return verdict(after == misplaced ? after : std::nullopt);
    }
    for (const Profile& profile : stored) {
        if (!IsAltered(profile)) continue;
        // Every copy is read only when the fault given up on is of this kind too.
        if (givenUp && givenUp->kind == Fault::Kind::Altered && IsGivenUp(AlteredFault(stored), givenUp)) {
            return GuardOutcome::Unchanged;
        }
        givenUp.reset();
        if (RewriteAll(stored)) return verdict(IsAltered(profile) ? std::optional(AlteredFault(stored)) : std::nullopt);
    }
    givenUp.reset();
    return GuardOutcome::Unchanged;
}

// A run that cannot read the native list leaves the fault given up on as it is.
DWORD RunGuard(GuardOutcome& outcome, std::optional<Fault>& givenUp, std::optional<Fault>& persisting) {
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
        givenUp.reset();
        TRACE(kTraceNormal, "<CheckAndCorrectProfileUpdates 1");
    } else if (const auto native = ReadNativeList(); !native) {
        TRACE(kTraceNormal, "<CheckAndCorrectProfileUpdates empty profile list!");
    } else {
        outcome = CorrectFirstFault(stored, *native, givenUp, persisting);
        TRACE(kTraceNormal, "<CheckAndCorrectProfileUpdates 3");
    }
    return 1;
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
            std::optional<Fault> persisting;
            result = RunGuard(outcome, m_givenUp, persisting);
            if (m_futileRuns.GiveUpAfter(outcome)) {
                // The futile corrections' own notifications arrive meanwhile, or later, after this thread has ended.
                // Every run leaves this fault alone from now on, until one finds another fault, such as a deleted or a
                // new profile, or none. What the checks reach only past this fault waits, as in every run while the
                // fault stands.
                m_givenUp = std::move(persisting);
                Clock::PauseUnless(g_serviceStopping.Get(), kEchoMs);
            }
        }
        return result;
    }

    bool TakeRequest() {
        const std::lock_guard lock(m_lock);
        m_running = std::exchange(m_requested, false) && !g_serviceStopping.Wait(0);
        return m_running;
    }

    CriticalSection m_lock;
    bool m_requested = false;
    bool m_running = false;
    // Only the guard's thread uses these, and they outlive it.
    FutileRuns m_futileRuns;
    std::optional<Fault> m_givenUp;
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

bool FutileRuns::GiveUpAfter(GuardOutcome outcome) {
    m_inARow = outcome == GuardOutcome::Futile ? m_inARow + 1 : 0;
    if (m_inARow < kFutileRunLimit) return false;
    m_inARow = 0;
    return true;
}

DWORD CheckAndCorrectProfileUpdates(GuardOutcome& outcome) {
    std::optional<Fault> givenUp, persisting;
    return RunGuard(outcome, givenUp, persisting);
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
