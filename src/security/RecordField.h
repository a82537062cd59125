// Describes the fields of fixed records, so that the mappings between records can be tables.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/Bytes.h"
#include "suite/WlanProfile.h"

// A member, with the form that its type implies.
#define RECORD_FIELD(Record, name) \
    ::tarnex::RecordField { offsetof(Record, name), sizeof(Record::name), ::tarnex::kFormOf<decltype(Record::name)> }
#define PROFILE_FIELD(name) RECORD_FIELD(QUELT_WLAN_PROFILE, name)

namespace tarnex {

enum class FieldForm { Raw, Text, WideText };

template <class Member>
constexpr FieldForm kFormOf = std::is_same_v<std::remove_extent_t<Member>, char>      ? FieldForm::Text
                              : std::is_same_v<std::remove_extent_t<Member>, wchar_t> ? FieldForm::WideText
                                                                                      : FieldForm::Raw;

struct RecordField {
    size_t offset;
    size_t size;
    FieldForm form;

    // For a text field that may hold ciphertext, in which a zero byte ends nothing.
    constexpr RecordField AsRaw() const { return {offset, size, FieldForm::Raw}; }
    // The same field at its place in another record.
    constexpr RecordField At(size_t otherOffset) const { return {otherOffset, size, form}; }

    ByteView In(ByteView record) const { return record.subspan(offset, size); }
    ByteSpan In(ByteSpan record) const { return record.subspan(offset, size); }
};

// Copies one field over the whole of its counterpart. A text arrives terminated, converted with the calling thread's
// code page where only one side is wide.
void CopyField(ByteSpan to, const RecordField& toField, ByteView from, const RecordField& fromField);

}  // namespace tarnex
