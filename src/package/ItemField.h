// The table of an INI-backed item, and what is done by walking it. The rows are in the order of the archive record.
#pragma once

#include <string>
#include <variant>

#include "package/FormatVersion.h"
#include "package/KeyValue.h"
#include "platform/Archive.h"

namespace tarnex {

template <class Values>
struct ItemField {
    const char* key;
    std::variant<uint32_t Values::*, std::string Values::*> member;
    // The first version whose record holds the value.
    FormatVersion since;
    // A number's value in a new item, and in one read from a record that lacks it. A text is empty in both.
    uint32_t initial = 0;
    uint32_t absent = 0;

    void Reset(Values& values, uint32_t number) const {
        if (member.index() == 0) {
            Number(values) = number;
        } else {
            Text(values).clear();
        }
    }

    void Parse(Values& values, const std::string& text) const {
        if (member.index() == 0) {
            Number(values) = LeadingDecimal(text);
        } else {
            Text(values) = text;
        }
    }

    std::string ToText(Values& values) const {
        return member.index() == 0 ? std::to_string(static_cast<int32_t>(Number(values))) : Text(values);
    }

    // All values are written, whatever the version.
    void Serialize(Values& values, CArchive& archive, FormatVersion version) const {
        if (archive.IsLoading() && version < since) return Reset(values, absent);
        std::visit([&](auto field) { archive.Transfer(values.*field); }, member);
    }

private:
    uint32_t& Number(Values& values) const { return values.*std::get<0>(member); }
    std::string& Text(Values& values) const { return values.*std::get<1>(member); }
};

// Takes over the INI entries whose keys are in the table, letter case included.
template <class Fields, class Values, class Entries>
void ParseFields(const Fields& fields, Values& values, const Entries& entries) {
    for (const auto& [key, text] : entries) {
        const auto field = std::ranges::find_if(fields, [&](const auto& row) { return key == row.key; });
        if (field != std::end(fields)) field->Parse(values, text);
    }
}

}  // namespace tarnex
