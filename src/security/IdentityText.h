// What identifies the logged-on user and this machine, as material for keys that are derived and never stored.
#pragma once

#include <windows.h>

#include <ntsecapi.h>

#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace tarnex {

enum IdentityMode : uint32_t { eIdentityLogonSession, eIdentityHardwareProfile, eIdentityUserAndVolume };

using LogonSessionData = Owned<SECURITY_LOGON_SESSION_DATA*, LsaFreeReturnBuffer>;

// The first interactive session of the account that the caller runs as.
LogonSessionData FindInteractiveSession();

// The serial number of the current drive's volume, or a fixed number when it has none.
uint32_t CurrentVolumeSerial();

// Empty for an unknown mode, and when a source fails.
std::string IdentityText(uint32_t mode);

}  // namespace tarnex
