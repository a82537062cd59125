// From a profile of the host to the firmware's record of it.
#pragma once

#include <string>

#include "suite/WlanProfile.h"
#include "suite/Zmglink.h"

namespace tarnex {

enum class KeyMaterial {
    // The profile's key is in the clear now, or there was no protected one.
    Ready,
    // It was unprotected, but its field cannot hold it.
    DoesNotFit,
    Unreadable,
};

// Puts the key that Windows keeps protected for the profile into the profile's own field for it.
KeyMaterial UnprotectKeyMaterial(QUELT_WLAN_PROFILE& profile);

// Whether the firmware takes the profile's authentication and cipher in a profile of this kind.
bool IsProfileValid(const QUELT_WLAN_PROFILE& profile, KD6ProfileKind kind);

// Fills the record, with priority 0. False when the SSID or the key cannot be carried whole; the record is then good
// for its name alone.
bool ConvertToFirmwareProfile(const QUELT_WLAN_PROFILE& profile, KD6FirmwareProfile& record);

// KD6.dat holds these sums, each taken while the priority was 0.
uint32_t ChecksumOf(const KD6FirmwareProfile& record);

}  // namespace tarnex
