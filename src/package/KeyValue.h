// The "key=value" lines of the INI forms and of a legacy package's settings text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tarnex {

// Splits at the first "=" and trims nothing. False unless there is both a key and a value.
inline bool SplitKeyValue(std::string_view line, std::string& key, std::string& value) {
    const size_t sign = line.find('=');
    key = line.substr(0, sign);
    value = sign == line.npos ? "" : line.substr(sign + 1);
    return !key.empty() && !value.empty();
}

// Blanks and a sign may come first, and whatever follows the digits is ignored. No digits give 0.
inline int32_t LeadingDecimal(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

}  // namespace tarnex
