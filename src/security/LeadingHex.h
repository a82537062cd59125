#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace tarnex {

// The number that the hexadecimal digits at the start of a short text spell; 0 when it starts with none.
inline uint32_t LeadingHex(std::string_view text) {
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

}  // namespace tarnex
