// The suite's library of VoIP QoS profiles. Every operation gives a status, 0 for success.
#pragma once

#include <cstdint>

extern "C" {

uint32_t Wlan_VoIP_ImportQoSProfiles_Internal(const char* path);
uint32_t Wlan_VoIP_ExportQoSProfiles_Internal(const char* path);

}  // extern "C"
