// The normal form of a native profile's XML: the same whatever Windows has added to it or protected in it.
#pragma once

#include <string>

#include "suite/WlanProfile.h"

namespace tarnex {

// The result can hold the profile's password.
void NormalizeEapConfig(std::string& xml, const _QUELT_WLAN_PROFILE_V120& profile);

// Removes the reference to a CA certificate that FindCACert does not find, and tells whether it did.
bool RemoveUnknownCaCertificateId(std::string& xml);

// Whether the logged-on user's root store holds a certificate with this hash, in upper-case hexadecimal.
bool FindCACert(const std::string& hashText);

}  // namespace tarnex
