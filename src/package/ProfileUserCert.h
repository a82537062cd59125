#pragma once

#include "suite/WlanProfile.h"

namespace tarnex {

// Fills the profile's client-certificate fields from the logged-on user's best certificate, if there is one.
void SetProfileUserCert(_QUELT_WLAN_PROFILE_V120& profile);

}  // namespace tarnex
