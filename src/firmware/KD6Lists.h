// The bookkeeping of the three pairs of profile lists: the host's database (DB), the firmware's own (FW), and what the
// service has put into the firmware (SW). An SW list has its newest profile first, and keeps the entry that was last
// pushed out of it in the slot at index `count`.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>

#include "suite/Zmglink.h"

namespace tarnex {

constexpr int32_t kListCapacity = std::extent_v<decltype(KD6ProfileList::entries)>;

// How many profiles of a kind the firmware holds.
constexpr int32_t PROFILE_MAX(KD6ProfileKind kind) { return kind == eAdminProfiles ? 16 : 8; }

enum CompareResult { PR_IS_NEW, PR_DUPLICATE, PR_UPDATED };

inline KD6ProfileList& ListOf(KD6ProfileListPair& lists, KD6ProfileKind kind) {
    return kind == eAdminProfiles ? lists.admin : lists.user;
}

// For lists that came from a file or a library. Every operation below relies on a count from 0 to kListCapacity.
void BoundCounts(KD6ProfileListPair& lists);

std::span<const KD6ProfileEntry> EntriesOf(const KD6ProfileList& list);
std::optional<int32_t> IndexOf(std::span<const KD6ProfileEntry> entries, const std::string& name);
bool IsNewInList(const KD6ProfileList& list, const std::string& name);

struct StoreComparison {
    CompareResult result = PR_IS_NEW;
    bool full = false;
    // In an SW list the slot to vacate for the profile; in an FW list its priority.
    int32_t place = 0;
};

// Counts a new profile in and stores a changed checksum. SW_StorageReorder must follow.
StoreComparison SW_StorageCompare(KD6ProfileList& list, KD6ProfileKind kind, const KD6ProfileEntry& profile);
// Vacates the slot at `index` and puts the profile first.
void SW_StorageReorder(KD6ProfileList& list, int32_t index, const KD6ProfileEntry& profile);
// Moves the entries from `from` up to `to` one place towards `to`, whose entry is lost, and clears the slot at `from`.
void SW_StorageShift(KD6ProfileList& list, int32_t from, int32_t to);
void SW_ProfileDelete(KD6ProfileList& list, int32_t index);
// Whether the entry's profile has left the database, as far as `user` can tell.
bool SW_Not_In_DB(const KD6ProfileEntry& entry, const KD6ProfileList& database, const std::string& user);

StoreComparison FW_StorageCompare(const KD6ProfileList& list, KD6ProfileKind kind, const std::string& name);
// The first of the firmware's profiles that is not among the newest of the SW list.
std::optional<std::string> FW_FindOrphan(const KD6ProfileList& firmware, const KD6ProfileList& stored,
                                         KD6ProfileKind kind);

// The last three profiles that the user dismissed. They are kept in the registry.
class DismissedProfiles {
public:
    DismissedProfiles();

    bool SW_History_Exists(const std::string& name) const;
    void SW_History_Add(const std::string& name);
    // Forgets the names that are no longer among the user's profiles.
    void SW_History_Purge(const KD6ProfileList& userDatabase) const;

private:
    DWORD m_nextSlot = 0;
};

}  // namespace tarnex
