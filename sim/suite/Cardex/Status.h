#pragma once

#include <cstdint>

namespace sim {

// The failures that the library's callers do not tell apart.
constexpr uint32_t kCardexBadArgument = 0x80043299;
constexpr uint32_t kCardexNotOpen = 0x8004329A;
constexpr uint32_t kCardexNotFound = 0x8004329B;
constexpr uint32_t kCardexWriteFailed = 0x8004329C;

}  // namespace sim
