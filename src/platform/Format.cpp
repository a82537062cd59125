#include "platform/Format.h"

#include <algorithm>
#include <cstdio>

namespace tarnex {

// Microsoft's formatter and not MinGW's, which gets "%ws" and "%S" wrong.
std::string FormatList(const char* format, va_list arguments) {
    va_list measured;
    va_copy(measured, arguments);
    std::string text(std::max(_vscprintf(format, measured), 0), '\0');
    va_end(measured);
    _vsnprintf(text.data(), text.size(), format, arguments);
    return text;
}

std::string FormatUnchecked(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatList(format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace tarnex
