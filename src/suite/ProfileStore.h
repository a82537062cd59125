#pragma once

#include "platform/Bytes.h"
#include "suite/Cardex.h"

namespace tarnex {

// How long a controller waits for its store.
constexpr uint32_t kProfileDbTimeoutMs = 3000;

// Keeps the profile store open for a group of calls.
class ProfileStoreGroup {
public:
    ProfileStoreGroup() : m_open(WifiOpenProfileStore(0, 0, 0, 1, 0) == kCardexOk) {}
    ProfileStoreGroup(const ProfileStoreGroup&) = delete;
    ProfileStoreGroup& operator=(const ProfileStoreGroup&) = delete;
    ~ProfileStoreGroup() {
        if (m_open) WifiCloseProfileStore();
    }

    explicit operator bool() const { return m_open; }

private:
    bool m_open;
};

// Replaces `profiles` with the administrator store's pre-logon profiles, in the store's order. One that cannot be read
// is left out.
void LoadPreLogonProfiles(SecretVector<_QUELT_WLAN_PROFILE_V120>& profiles);

}  // namespace tarnex
