#include "security/RecordField.h"

#include "platform/Text.h"

namespace tarnex {
namespace {

// Drops whole characters, so that no half of a double-byte one is left at the end.
std::string NarrowToFit(std::wstring_view text, size_t capacity) {
    std::string narrow = ToAnsi(text, CP_THREAD_ACP);
    while (!text.empty() && narrow.size() >= capacity) {
        text.remove_suffix(1);
        narrow = ToAnsi(text, CP_THREAD_ACP);
    }
    return narrow;
}

void StorePadded(ByteSpan field, ByteView content) {
    std::fill(std::copy(content.begin(), content.end(), field.begin()), field.end(), 0);
}

}  // namespace

std::string_view TextIn(ByteView field) {
    const std::string_view text = BytesText(field);
    return text.substr(0, text.find('\0'));
}

std::wstring WideTextIn(ByteView field) {
    std::wstring text;
    while (const wchar_t next = ReadRecord<wchar_t>(field, text.size() * sizeof(wchar_t)).value_or(0)) text += next;
    return text;
}

size_t StoreText(ByteSpan field, std::string_view text) {
    if (field.empty()) return 0;
    text = text.substr(0, field.size() - 1);
    StorePadded(field, TextBytes(text));
    return text.size();
}

size_t StoreText(char* buffer, size_t size, std::string_view text) {
    return buffer ? StoreText({reinterpret_cast<uint8_t*>(buffer), size}, text) : 0;
}

void StoreWideText(ByteSpan field, std::wstring_view text) {
    if (field.size() < sizeof(wchar_t)) return;
    text = text.substr(0, field.size() / sizeof(wchar_t) - 1);
    StorePadded(field, {reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(wchar_t)});
}

void CopyField(ByteSpan to, const RecordField& toField, ByteView from, const RecordField& fromField) {
    const ByteSpan target = toField.In(to);
    const ByteView source = fromField.In(from);
    if (toField.form == FieldForm::Raw || fromField.form == FieldForm::Raw) {
        StorePadded(target, source.first(std::min(source.size(), target.size())));
    } else if (toField.form == FieldForm::WideText) {
        const bool wide = fromField.form == FieldForm::WideText;
        StoreWideText(target, wide ? WideTextIn(source) : ToWide(TextIn(source), CP_THREAD_ACP));
    } else if (fromField.form == FieldForm::WideText) {
        StoreText(target, NarrowToFit(WideTextIn(source), target.size()));
    } else {
        StoreText(target, TextIn(source));
    }
}

}  // namespace tarnex
