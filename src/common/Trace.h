#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/StartOrder.h"
#include "platform/Format.h"

// Writes a trace line. The format must be a constant and is checked against the arguments, which may be std::strings;
// a text known only at run time goes in as TRACE(level, "%s", text).
#define TRACE(level, ...)                                                             \
    do {                                                                              \
        static constexpr auto kTraceFile = ::tarnex::TraceFileOf(TRACE_SOURCE);       \
        static constexpr ::tarnex::TraceSite kTraceSite{kTraceFile.data(), __LINE__}; \
        ::tarnex::WriteCheckedTrace(kTraceSite, level, __VA_ARGS__);                  \
    } while (false)

// A file whose lines are known under another source name defines this, as "folder/Name.cpp", before any include.
#ifndef TRACE_SOURCE
#define TRACE_SOURCE __FILE__
#endif

namespace tarnex {

constexpr uint32_t kTraceNormal = 53;
constexpr uint32_t kTraceWarning = 54;
constexpr uint32_t kTraceFailure = 55;

// The levels of lines that carry a message id.
constexpr uint32_t kMessageLevel = 64;
constexpr uint32_t kReportLevel = 65;

// The trace library's registration of the service; 0 until the trace session has started.
extern std::atomic<uint32_t> g_hEvTrace;

struct TraceSite {
    const char* file;
    int32_t line;
};

void WriteTrace(const TraceSite* site, uint32_t level, const char* format, ...);

// A line with a message id in place of a site. The text is no format.
void TraceMessage(uint32_t level, uint32_t messageId, const std::string& text);
// Marks the beginning of a new trace.
void TraceStart(uint32_t messageId, const char* text);

// A site's file is relative to the service's folder: ".\Run.cpp" or "..\netmon\AcmHandler.cpp".
template <size_t N>
consteval std::array<char, N + 3> TraceFileOf(const char (&source)[N]) {
    const std::string_view path = source;
    const size_t nameStart = path.rfind('/') + 1;
    const std::string_view folderPath = path.substr(0, nameStart - 1);
    const std::string_view folder = folderPath.substr(folderPath.rfind('/') + 1);

    std::array<char, N + 3> file{};
    auto out = file.begin();
    *out++ = '.';
    if (folder != "service") {
        *out++ = '.';
        *out++ = '\\';
        out = std::copy(folder.begin(), folder.end(), out);
    }
    *out++ = '\\';
    std::copy(path.begin() + nameStart, path.end(), out);
    return file;
}

template <class... Args>
void WriteCheckedTrace(const TraceSite& site, uint32_t level, FormatFor<Args...> format, const Args&... arguments) {
    WriteTrace(&site, level, format.Get(), ToFormatArgument(arguments)...);
}

// What the environment says about tracing this module. No trace path reads it.
struct CTraceSwitch {
    CTraceSwitch();

    char name[16];
    bool enabled;
};

// One for every source module that traces.
static const CTraceSwitch s_traceSwitch BUILT_AT(kRankTraceSwitches);

}  // namespace tarnex
