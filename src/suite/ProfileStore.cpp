#include "suite/ProfileStore.h"

namespace tarnex {

void LoadPreLogonProfiles(std::vector<_QUELT_WLAN_PROFILE_V120>& profiles) {
    profiles.clear();
    CITProfileDbController store(nullptr, nullptr);
    if (store.Initialize() != kCardexOk || store.Open(kProfileDbTimeoutMs) != kCardexOk) return;

    CPreferredProfile entry;
    for (uint32_t status = store.GetFirstPreLogonProfile(entry); status == kCardexOk;
         status = store.GetNextPreLogonProfile(entry)) {
        _QUELT_WLAN_PROFILE_V120 profile{};
        if (store.Get(entry.Name(), profile, nullptr) == kCardexOk) profiles.push_back(profile);
    }
}

}  // namespace tarnex
