#include "firmware/KD6Lists.h"

#include <algorithm>
#include <utility>

#include "firmware/KD6Log.h"
#include "firmware/KD6Util.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr int32_t kLastSlot = kListCapacity - 1;
constexpr int32_t kPriorities = 32;
constexpr DWORD kHistorySlots = 3;

std::span<const KD6ProfileEntry> FirstSlots(const KD6ProfileList& list, int32_t count) {
    return std::span(list.entries).first(std::clamp(count, 0, kListCapacity));
}

std::string HistoryValue(DWORD slot) { return Format("iZMGp%d", slot); }

std::string ReadHistory(DWORD slot) {
    std::string name;
    g_KD6Util.QueryString(HKEY_LOCAL_MACHINE, kKD6Key, HistoryValue(slot), name, sizeof KD6ProfileEntry::name);
    return name;
}

bool DB_UserProfileExists(const KD6ProfileList& userDatabase, const std::string& name) {
    return !IsNewInList(userDatabase, name);
}

}  // namespace

void BoundCounts(KD6ProfileListPair& lists) {
    for (KD6ProfileList* list : {&lists.user, &lists.admin}) list->count = std::clamp(list->count, 0, kListCapacity);
}

std::span<const KD6ProfileEntry> EntriesOf(const KD6ProfileList& list) { return FirstSlots(list, list.count); }

std::optional<int32_t> IndexOf(std::span<const KD6ProfileEntry> entries, const std::string& name) {
    const auto found = std::ranges::find_if(entries, [&](const auto& entry) { return FieldText(entry.name) == name; });
    if (found == entries.end()) return std::nullopt;
    return static_cast<int32_t>(found - entries.begin());
}

bool IsNewInList(const KD6ProfileList& list, const std::string& name) { return !IndexOf(EntriesOf(list), name); }

StoreComparison SW_StorageCompare(KD6ProfileList& list, KD6ProfileKind kind, const KD6ProfileEntry& profile) {
    SyncLog("KD6Eng - SW_StorageCompare");
    const auto found = IndexOf(FirstSlots(list, list.count + 1), FieldText(profile.name));
    StoreComparison comparison{.place = found.value_or(list.count)};
    // The pushed-out entry counts again when it returns, or it would push a live one off a list that has room.
    if (comparison.place == list.count) ++list.count;

    if (!found) {
        SyncLog("KD6Eng - SW_StorageCompare --- PR_IS_NEW Count %d", list.count);
    } else if (uint32_t& checksum = list.entries[*found].checksum; checksum == profile.checksum) {
        comparison.result = PR_DUPLICATE;
        SyncLog("KD6Eng - SW_StorageCompare --- PR_DUPLICATE");
    } else {
        comparison.result = PR_UPDATED;
        SyncLog("KD6Eng - SW_StorageCompare --- PR_UPDATED %04x != %04x", checksum, profile.checksum);
        checksum = profile.checksum;
    }

    comparison.full = found.value_or(list.count) >= PROFILE_MAX(kind);
    if (comparison.full) {
        list.count = PROFILE_MAX(kind);
        SyncLog("KD6Eng - SW_StorageCompare --- PROFILE_MAX Count %d", list.count);
    }
    return comparison;
}

void SW_StorageReorder(KD6ProfileList& list, int32_t index, const KD6ProfileEntry& profile) {
    SyncLog("KD6Eng - SW_StorageReorder - From %d", index);
    SW_StorageShift(list, 0, index);
    list.entries[0] = profile;
}

void SW_StorageShift(KD6ProfileList& list, int32_t from, int32_t to) {
    from = std::clamp(from, 0, kLastSlot);
    to = std::clamp(to, 0, kLastSlot);
    SyncLog("KD6Eng - SW_StorageShift - From %d to %d", from, to);
    const int32_t step = from < to ? -1 : 1;
    for (int32_t i = to; i != from; i += step) list.entries[i] = std::exchange(list.entries[i + step], {});
}

void SW_ProfileDelete(KD6ProfileList& list, int32_t index) {
    if (index < 0 || index >= list.count) return;
    SyncLog("KD6Eng - SW_ProfileDelete -- [%s]", FieldText(list.entries[index].name));
    list.entries[index] = {};
    SW_StorageShift(list, list.count--, index);
    SyncLog("KD6Eng - SW_ProfileDelete -- Count [%d]", list.count);
}

bool SW_Not_In_DB(const KD6ProfileEntry& entry, const KD6ProfileList& database, const std::string& user) {
    if (database.count == 0) return true;
    if (FieldText(entry.user) != user) {
        SyncLog("KD6Eng - SW_Not_In_DB : Users not Equal - skip");
        return false;
    }
    return std::ranges::none_of(EntriesOf(database), [&](const KD6ProfileEntry& held) {
        return FieldText(held.name) == FieldText(entry.name) && FieldText(held.user) == user;
    });
}

StoreComparison FW_StorageCompare(const KD6ProfileList& list, KD6ProfileKind kind, const std::string& name) {
    StoreComparison comparison{.full = list.count >= PROFILE_MAX(kind)};
    const auto entries = EntriesOf(list);
    if (const auto index = IndexOf(entries, name)) {
        comparison.result = PR_DUPLICATE;
        comparison.place = entries[*index].priority;
        SyncLog("KD6Eng - FW_StorageCompare - PR_DUPLICATE n(%d) p(%d)", *index, comparison.place);
        return comparison;
    }
    for (int32_t priority = 0; priority < kPriorities; ++priority) {
        if (std::ranges::find(entries, priority, &KD6ProfileEntry::priority) != entries.end()) continue;
        comparison.place = priority;
        SyncLog("KD6Eng - FW_StorageCompare - PR_IS_NEW Assigning Priority:(%d)", priority);
        break;
    }
    return comparison;
}

std::optional<std::string> FW_FindOrphan(const KD6ProfileList& firmware, const KD6ProfileList& stored,
                                         KD6ProfileKind kind) {
    for (const KD6ProfileEntry& entry : EntriesOf(firmware)) {
        const std::string name = FieldText(entry.name);
        if (IndexOf(FirstSlots(stored, PROFILE_MAX(kind)), name)) continue;
        SyncLog("KD6Eng - FW_FindOrphan - Found: %s", name);
        return name;
    }
    SyncLog("KD6Eng - FW_FindOrphan - None found");
    return std::nullopt;
}

DismissedProfiles::DismissedProfiles() {
    g_KD6Util.GetDWORD(HKEY_LOCAL_MACHINE, kKD6Key, kHistorySlotValue, &m_nextSlot);
    if (m_nextSlot >= kHistorySlots) m_nextSlot = 0;
}

bool DismissedProfiles::SW_History_Exists(const std::string& name) const {
    for (DWORD slot = 0; slot < kHistorySlots; ++slot) {
        if (ReadHistory(slot) == name) return true;
    }
    SyncLog("KD6Eng - SW_History_Exists - False");
    return false;
}

void DismissedProfiles::SW_History_Add(const std::string& name) {
    const std::string value = HistoryValue(m_nextSlot);
    m_nextSlot = (m_nextSlot + 1) % kHistorySlots;
    SyncLog("KD6Eng - SW_History_Add - %s %s", value, name);
    g_KD6Util.SetString(HKEY_LOCAL_MACHINE, kKD6Key, value, name);
    g_KD6Util.SetDWORD(HKEY_LOCAL_MACHINE, kKD6Key, kHistorySlotValue, m_nextSlot);
}

void DismissedProfiles::SW_History_Purge(const KD6ProfileList& userDatabase) const {
    for (DWORD slot = 0; slot < kHistorySlots; ++slot) {
        const std::string name = ReadHistory(slot);
        if (DB_UserProfileExists(userDatabase, name)) continue;
        g_KD6Util.SetString(HKEY_LOCAL_MACHINE, kKD6Key, HistoryValue(slot), "-Purged-");
        SyncLog("KD6Eng - SW_History_Purge %s", name);
    }
}

}  // namespace tarnex
