// The profile library's failure codes that the record conversions and the user-data functions answer with.
#pragma once

#include "suite/Cardex.h"

namespace tarnex {

constexpr uint32_t kProfileBufferTooSmall = 0x8004329C;
constexpr uint32_t kProfileNullPointer = 0x800432B1;
constexpr uint32_t kProfileCopyFailed = 0x800432B2;
constexpr uint32_t kProfileNoMemory = 0x800432B4;
constexpr uint32_t kProfileHashFailed = 0x800432C4;
constexpr uint32_t kProfileBadHeader = 0x800432CB;

}  // namespace tarnex
