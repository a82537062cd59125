#include "platform/Text.h"

#include <objbase.h>

#include <charconv>

#include "platform/Handle.h"

namespace tarnex {

std::optional<std::string> TerminatedText(std::span<const char> buffer) {
    const auto end = std::ranges::find(buffer, '\0');
    if (end == buffer.end()) return std::nullopt;
    return std::string(buffer.begin(), end);
}

std::wstring ToWide(std::string_view text, UINT codePage) {
    const int length = static_cast<int>(text.size());
    std::wstring wide(MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string ToAnsi(std::wstring_view text, UINT codePage) {
    const int length = static_cast<int>(text.size());
    std::string ansi(WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr);
    return ansi;
}

std::string ToUpper(std::string text) {
    CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::string ToLower(std::string text) {
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool EqualsNoCase(std::string_view left, std::string_view right) {
    return ToUpper(std::string(left)) == ToUpper(std::string(right));
}

std::string ToHex(ByteView bytes, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::optional<Bytes> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char* pair = text.data() + 2 * i;
        if (std::from_chars(pair, pair + 2, bytes[i], 16).ptr != pair + 2) return std::nullopt;
    }
    return bytes;
}

std::string GuidText(const GUID& guid) {
    wchar_t text[39] = {};
    StringFromGUID2(guid, text, static_cast<int>(std::size(text)));
    return ToAnsi(FieldText(text));
}

std::string LoadResourceText(HINSTANCE instance, UINT id) {
    // With a size of 0 the call hands out the resource itself, so no text is too long.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance, id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? ToAnsi({text, static_cast<size_t>(length)}) : std::string();
}

std::string SystemErrorText(DWORD error) {
    LocalMemory<char> text;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(text.Put()), 0, nullptr);
    return length > 0 ? std::string(text.Get(), length) : std::string();
}

}  // namespace tarnex
