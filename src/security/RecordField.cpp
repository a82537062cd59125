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

}  // namespace

void CopyField(ByteSpan to, const RecordField& toField, ByteView from, const RecordField& fromField) {
    const ByteSpan target = toField.In(to);
    const ByteView source = fromField.In(from);
    if (toField.form == FieldForm::Raw || fromField.form == FieldForm::Raw) {
        std::fill(std::copy_n(source.begin(), std::min(source.size(), target.size()), target.begin()), target.end(), 0);
    } else if (toField.form == FieldForm::WideText) {
        const bool wide = fromField.form == FieldForm::WideText;
        SetFieldCut(target, wide ? WideFieldText(source) : ToWide(FieldView(source), CP_THREAD_ACP));
    } else if (fromField.form == FieldForm::WideText) {
        SetFieldCut(target, NarrowToFit(WideFieldText(source), target.size()));
    } else {
        SetFieldCut(target, FieldView(source));
    }
}

}  // namespace tarnex
