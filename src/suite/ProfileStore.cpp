#include "suite/ProfileStore.h"

namespace tarnex {

void LoadPreLogonProfiles(SecretVector<_QUELT_WLAN_PROFILE_V120>& profiles) {
    profiles.clear();
    CITProfileDbController store(nullptr, nullptr);
    if (store.Initialize() != kCardexOk || store.Open(kProfileDbTimeoutMs) != kCardexOk) return;

    CPreferredProfile entry;
    for (uint32_t status = store.GetFirstPreLogonProfile(entry); status == kCardexOk;
         status = store.GetNextPreLogonProfile(entry)) {
        if (store.Get(entry.Name(), profiles.emplace_back(), nullptr) != kCardexOk) profiles.pop_back();
    }
}

}  // namespace tarnex
