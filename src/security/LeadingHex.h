#pragma once

#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnex {

// The number that the hexadecimal digits at the start of a short text spell; 0 when it starts with none.
inline uint32_t LeadingHex(std::string_view text) {
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// Fills `out` from pairs of digits, an odd last digit standing alone, for as long as there are digits. A pair that is
// not hexadecimal gives the number its leading digit spells, or 0.
inline void LeadingHexPairs(std::string_view digits, std::span<uint8_t> out) {
    for (size_t i = 0; i < out.size() && 2 * i < digits.size(); ++i) {
        out[i] = static_cast<uint8_t>(LeadingHex(digits.substr(2 * i, 2)));
    }
}

}  // namespace tarnex
