#include "package/ProfileDbUpgrade.h"

#include <algorithm>

#include "package/TemporaryFile.h"
#include "platform/Text.h"
#include "security/ProfileConversions.h"
#include "suite/ProfileStore.h"

namespace tarnex {
namespace {

using Store = CITProfileDbController;

constexpr uint32_t kOldStoreVersion = 100;
constexpr uint16_t kOrderedListKinds[] = {5, 6, 7, 10, 8};

struct ProfileList {
    uint32_t (Store::*first)(CPreferredProfile&);
    uint32_t (Store::*next)(CPreferredProfile&);
};

constexpr ProfileList kProfileLists[] = {
    {&Store::GetFirstPersistentProfile, &Store::GetNextPersistentProfile},
    {&Store::GetFirstPreLogonProfile, &Store::GetNextPreLogonProfile},
    {&Store::GetFirstPostLogonProfile, &Store::GetNextPostLogonProfile},
};

bool CopyProfiles(Store& from, Store& to) {
    QUELT_WLAN_PROFILE oldRecord{};
    _QUELT_WLAN_PROFILE_V120 newRecord{};
    const WipeOnExit wipeOld(oldRecord);
    const WipeOnExit wipeNew(newRecord);
    for (const auto& [first, next] : kProfileLists) {
        CPreferredProfile entry;
        for (uint32_t status = (from.*first)(entry); status == kCardexOk; status = (from.*next)(entry)) {
            if (from.Get(entry.Name(), oldRecord, nullptr) != kCardexOk) continue;
            ConvertProfileFromOldLayout(newRecord, oldRecord);
            if (to.Save(entry.Name(), newRecord, 0) != kCardexOk) return false;
        }
    }
    return true;
}

bool CopyExcludeList(Store& from, Store& to) {
    char name[33] = {};
    uint32_t status = from.GetFirstExcludeEntry(name, sizeof name);
    for (; status == kCardexOk; status = from.GetNextExcludeEntry(name, sizeof name)) {
        if (to.AddToExcludeList(FieldText(name).c_str()) != kCardexOk) return false;
        std::ranges::fill(name, '\0');
    }
    return status == kCardexEndOfList;
}

bool CopyOrderedLists(Store& from, Store& to) {
    CProfileNameArray names;
    for (const uint16_t kind : kOrderedListKinds) {
        if (from.GetOrderedList(names, kind) == kCardexOk && to.SaveOrderedList(names, kind) != kCardexOk) return false;
        names.Clear();
    }
    return true;
}

bool Convert(Store& from, const char* storePath, const char* workingPath) {
    Store to(nullptr, nullptr);
    if (to.ItAdminToolCreateEmptyDb(workingPath) != kCardexOk || to.ItAdminToolImportDbTemp(workingPath) != kCardexOk ||
        to.Open(kProfileDbTimeoutMs) != kCardexOk || from.ItAdminToolImportDb(storePath) != kCardexOk ||
        from.Open(kProfileDbTimeoutMs) != kCardexOk) {
        return false;
    }
    const bool complete = CopyProfiles(from, to) && CopyExcludeList(from, to) && CopyOrderedLists(from, to) &&
                          to.ItAdminToolExportDbTemp(workingPath) == kCardexOk;
    from.Close();
    to.Close();
    return complete;
}

}  // namespace

bool CProfileDbUpgrade::UpgradeProfileDb(const std::string& storePath, const std::string& workingPath) const {
    Store old(nullptr, nullptr);
    uint32_t version = 0;
    old.GetProfileVersionNumber(storePath.c_str(), version);
    if (version != kOldStoreVersion) return false;

    TemporaryFile working(workingPath);
    if (working.Fill({}) && Convert(old, storePath.c_str(), working.Path())) working.MoveOver(storePath);
    return true;
}

}  // namespace tarnex
