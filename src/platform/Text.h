#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace tarnex {

// The text of a field ends at its terminator, or at the field's end when it has none. The view copies nothing, so it
// also suits secrets.
inline std::string_view FieldView(ByteView field) {
    const std::string_view text = BytesText(field);
    return text.substr(0, text.find('\0'));
}

// The same for bytes of UTF-16, which need not be aligned.
inline std::wstring WideFieldText(ByteView field) {
    std::wstring text;
    while (const wchar_t next = ReadRecord<wchar_t>(field, text.size() * sizeof(wchar_t)).value_or(0)) text += next;
    return text;
}

// A copy of the text of an array, narrow or wide as its elements are.
template <class Char, size_t N>
auto FieldText(const Char (&field)[N]) {
    if constexpr (std::is_same_v<Char, wchar_t>) {
        return WideFieldText(BytesOf(field));
    } else {
        static_assert(sizeof(Char) == 1);
        return std::string(FieldView(BytesOf(field)));
    }
}

// The text of a buffer that must be whole, such as a path: nothing when the terminator is missing.
std::optional<std::string> TerminatedText(std::span<const char> buffer);

// Fills a field with as much of the text as leaves room for the terminator, zeroes the rest and gives the number of
// characters stored.
template <class Char>
size_t SetFieldCut(ByteSpan field, std::basic_string_view<Char> text) {
    const size_t room = field.size() / sizeof(Char);
    const size_t length = room > 0 ? std::min(text.size(), room - 1) : 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::fill(std::copy_n(bytes, length * sizeof(Char), field.begin()), field.end(), 0);
    return length;
}

inline size_t SetFieldCut(ByteSpan field, std::string_view text) { return SetFieldCut<char>(field, text); }
inline size_t SetFieldCut(ByteSpan field, std::wstring_view text) { return SetFieldCut<wchar_t>(field, text); }

template <class Char, size_t N, class Text>
size_t SetFieldCut(Char (&field)[N], const Text& text) {
    return SetFieldCut<std::conditional_t<sizeof(Char) == 1, char, Char>>(WritableBytesOf(field), text);
}

// For a caller's buffer, which may be null.
inline size_t SetFieldCut(char* buffer, size_t size, std::string_view text) {
    return buffer ? SetFieldCut({reinterpret_cast<uint8_t*>(buffer), size}, text) : 0;
}

// Like SetFieldCut, but a text that does not fit is refused and leaves the field as it was.
template <class Char, size_t N>
[[nodiscard]] bool SetField(Char (&field)[N], std::string_view text) {
    if (text.size() >= N) return false;
    SetFieldCut(field, text);
    return true;
}

// Narrow text is in the system's ANSI code page unless another is given.
std::wstring ToWide(std::string_view text, UINT codePage = CP_ACP);
std::string ToAnsi(std::wstring_view text, UINT codePage = CP_ACP);

std::string ToUpper(std::string text);
std::string ToLower(std::string text);
bool EqualsNoCase(std::string_view left, std::string_view right);

enum class HexCase { Lower, Upper };
std::string ToHex(ByteView bytes, HexCase letters);
// Nothing unless the text is pairs of hexadecimal digits.
std::optional<Bytes> FromHex(std::string_view text);

// Upper case, in braces.
std::string GuidText(const GUID& guid);

// Empty when the program has no such string.
std::string LoadResourceText(HINSTANCE instance, UINT id);

// The system's message for an error code, as it stands (with its line break); empty when there is none.
std::string SystemErrorText(DWORD error);

}  // namespace tarnex
