#pragma once

#include <array>
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarnex {

enum class FormatArgument { Int32, Int64, Real, Text, WideText, Pointer };

// What is handed to a printf-like function for `value`.
template <class T>
auto ToFormatArgument(const T& value) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::wstring>) {
        return value.c_str();
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::underlying_type_t<T>>(value);
    } else {
        return +value;
    }
}

template <class T>
consteval FormatArgument FormatArgumentOf() {
    using Passed = decltype(ToFormatArgument(std::declval<T>()));
    if (std::is_integral_v<Passed>) return sizeof(Passed) == 8 ? FormatArgument::Int64 : FormatArgument::Int32;
    if (std::is_floating_point_v<Passed>) return FormatArgument::Real;
    if (std::is_convertible_v<Passed, const char*>) return FormatArgument::Text;
    if (std::is_convertible_v<Passed, const wchar_t*>) return FormatArgument::WideText;
    return FormatArgument::Pointer;
}

// A printf format in Microsoft's dialect that the compiler has checked against its arguments. Only a constant converts
// to it, so a text that is known only at run time can never become a format.
template <FormatArgument... Arguments>
class CheckedFormat {
public:
    consteval CheckedFormat(const char* text) : m_text(text) {
        const std::array<FormatArgument, sizeof...(Arguments)> given{Arguments...};
        size_t next = 0;
        std::string_view rest = text;
        for (size_t percent; (percent = rest.find('%')) != rest.npos;) {
            rest.remove_prefix(percent + 1);
            const size_t letter = rest.find_first_not_of("-+ #.0123456789hlwI");
            const std::string_view conversion = rest.substr(0, letter + 1);
            rest.remove_prefix(letter + 1);
            if (conversion == "%") continue;
            if (next == given.size() || given[next++] != Wanted(conversion)) throw "argument does not match the format";
        }
        if (next != given.size()) throw "more arguments than the format takes";
    }

    constexpr const char* Get() const { return m_text; }

private:
    static consteval FormatArgument Wanted(std::string_view conversion) {
        if (conversion.ends_with('S') || conversion.ends_with("ws") || conversion.ends_with("ls")) {
            return FormatArgument::WideText;
        }
        if (conversion.ends_with('s')) return FormatArgument::Text;
        if (conversion.ends_with('p')) return FormatArgument::Pointer;
        if (std::string_view("efg").find(conversion.back()) != conversion.npos) return FormatArgument::Real;
        if (std::string_view("cdiouxX").find(conversion.back()) == conversion.npos) throw "unknown conversion";
        if (conversion.find("ll") != conversion.npos) throw "NT 5.2 knows only I64";
        return conversion.find("I64") != conversion.npos ? FormatArgument::Int64 : FormatArgument::Int32;
    }

    const char* m_text;
};

// The format for arguments of these types; also the type of a table column that holds formats.
template <class... Args>
using FormatFor = CheckedFormat<FormatArgumentOf<Args>()...>;

std::string FormatList(const char* format, va_list arguments);
std::string FormatUnchecked(const char* format, ...);

template <class... Args>
std::string Format(FormatFor<Args...> format, const Args&... arguments) {
    return FormatUnchecked(format.Get(), ToFormatArgument(arguments)...);
}

}  // namespace tarnex
