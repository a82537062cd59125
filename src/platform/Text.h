#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace tarnex {

// The text of a fixed field: up to its terminator, or up to the field's end when it has none.
template <class Char, size_t N>
std::basic_string<Char> FieldText(const Char (&field)[N]) {
    return {field, std::find(field, field + N, Char{})};
}

template <size_t N>
std::string FieldText(const uint8_t (&field)[N]) {
    return {field, std::find(field, field + N, 0)};
}

// The text of a buffer that must be whole, such as a path: nothing when the terminator is missing.
std::optional<std::string> TerminatedText(std::span<const char> buffer);

// Fills a fixed field with as much of the text as leaves room for the terminator, and zeroes the rest.
template <class Char, size_t N, class Text>
void SetFieldCut(Char (&field)[N], const Text& text) {
    const std::basic_string_view<std::conditional_t<sizeof(Char) == 1, char, Char>> view = text;
    std::fill(std::copy_n(view.begin(), std::min(view.size(), N - 1), field), field + N, Char{});
}

// The same, but a text that does not fit is refused and leaves the field as it was.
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
