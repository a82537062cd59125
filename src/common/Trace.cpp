#include "common/Trace.h"

#include <cstring>

#include "platform/Path.h"
#include "platform/Text.h"
#include "suite/Logmux.h"

namespace tarnex {
namespace {

constexpr size_t kFormatLimit = 512;

}  // namespace

constinit std::atomic<uint32_t> g_hEvTrace = 0;

void WriteTrace(const TraceSite* site, uint32_t level, const char* format, ...) {
    if (!site || !site->file || site->line < 1) return;
    const size_t length = strnlen(format, kFormatLimit);
    if (length == kFormatLimit) return;

    // Callers often trace a failure before they look at its reason.
    const DWORD error = GetLastError();
    const char* file = site->file + strnlen(site->file, 2);
    if (std::strchr(format, '%')) {
        va_list arguments;
        va_start(arguments, format);
        EvTraceFormatArgs(g_hEvTrace, level, 0, 0, 0, 0, format, arguments, file, site->line, 0);
        va_end(arguments);
    } else {
        EvTraceCustomLog(g_hEvTrace, level, 0, file, site->line, format, static_cast<uint32_t>(length), 0, 0, 0);
    }
    SetLastError(error);
}

void TraceMessage(uint32_t level, uint32_t messageId, const std::string& text) {
    const DWORD error = GetLastError();
    EvTraceString(g_hEvTrace, level, messageId, text.c_str(), 0, 0, 0);
    SetLastError(error);
}

void TraceStart(uint32_t messageId, const char* text) { EvTraceStart(g_hEvTrace, messageId, text); }

CTraceSwitch::CTraceSwitch() {
    SetFieldCut(name, ToUpper(BaseNameOf(ProgramPath().value_or(""))));
    char value[256] = {};
    GetEnvironmentVariableA(Format("KOVRA_TRACE_%s", name).c_str(), value, sizeof value);
    enabled = FieldText(value) != "0";
}

}  // namespace tarnex
