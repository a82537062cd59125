// The version texts of administrator packages.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/Text.h"

namespace tarnex {

// A package that holds a settings text and a profile store in place of items.
constexpr std::string_view kLegacyFormatVersion = "1.0";

// The packages that hold items, oldest first.
enum FormatVersion {
    eKovra10_0,
    eKovra10_1,
    eKovra10_5,
    eKovra11_0,
    eKovra11_5,
    eKovra11_6,
    eKovra12_0,
    eKovra12_4,
    eKovra13_0,
    eKovra13_2,
};

constexpr std::array<std::string_view, eKovra13_2 + 1> kItemFormatVersions = {
    "Kovra 10.0", "Kovra 10.1", "Kovra 10.5", "Kovra 11.0", "Kovra 11.5",
    "Kovra 11.6", "Kovra 12.0", "Kovra 12.4", "Kovra 13.0", "Kovra 13.2",
};

// Whether a package of this version is applied item by item. Letter case counts.
inline bool IsItemFormatVersion(std::string_view text) {
    return std::ranges::find(kItemFormatVersions, text) != kItemFormatVersions.end();
}

// The version by which an item's record is read. Letter case does not count, and an unknown text reads as the oldest.
inline FormatVersion RecordVersionOf(std::string_view text) {
    for (size_t version = 0; version < kItemFormatVersions.size(); ++version) {
        if (EqualsNoCase(kItemFormatVersions[version], text)) return static_cast<FormatVersion>(version);
    }
    return eKovra10_0;
}

}  // namespace tarnex
