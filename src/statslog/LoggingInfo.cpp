// The registry values through which the log is configured and in which it keeps its state.
#define TRACE_SOURCE "statslog/LoggingFile.cpp"

#include <charconv>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "statslog/LoggingFile.h"
#include "suite/Names.h"

namespace tarnex {
namespace {

// Passes each setting as text between the registry and the log, with numbers in decimal. The
// readers and WriteInfoNumber all go through QueryLoggingInfoInRegistry, which opens the key anew
// for each call and hands over to GetValue or PutValue. No failure is reported: the readers begin
// with an empty text, so a value that could not be read ends as empty or 0. GetRegistryValues
// refreshes both folders and must run before a log is started or resumed.
constexpr DWORD kKeyRetryPauseMs = 2000;

// 0 when the text does not begin with one.
template <class Number>
Number LeadingNumber(const std::string& text) {
    // A text that does not parse, or a number too large for the type, leaves this 0 in place;
    // "12abc" gives 12.
    Number number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

CRegApi OpenLoggingKey() {
    CRegApi key;
    const auto open = [&] { return key.OpenKey(HKEY_LOCAL_MACHINE, kLoggingInfoKey, KEY_ALL_ACCESS); };
    // A failed open is tried once more after two seconds, unless the service is stopping. The key
    // can still be closed afterwards, so callers test it.
    if (open() != ERROR_SUCCESS && Clock::PauseUnless(g_serviceStopping.Get(), kKeyRetryPauseMs)) open();
    return key;
}

void GetValue(const CRegApi& key, DWORD type, const char* name, std::string& text) {
    TRACE(kTraceNormal, "CLoggingPage::QueryLoggingInfoInRegistry(): GET_LOGINFO\n");
    if (DWORD number = 0; type == REG_DWORD && key.QueryValue(name, number) == ERROR_SUCCESS) {
        TRACE(kTraceNormal, "CLoggingPage::QueryLoggingInfoInRegistry(): SUCCESS REG_DWORD\n");
        // The text is signed because ReadInfoNumber parses it as int32_t: 0xFFFFFFFF becomes "-1",
        // while "4294967295" would be out of range and read as 0.
        text = std::to_string(static_cast<int32_t>(number));
    } else if (type == REG_SZ && key.QueryValue(name, text, MAX_PATH) == ERROR_SUCCESS) {
        TRACE(kTraceNormal, "CLoggingPage::QueryLoggingInfoInRegistry(): SUCCESS REG_SZ\n");
    }
}

void PutValue(const CRegApi& key, DWORD type, const char* name, const std::string& text) {
    TRACE(kTraceNormal, "CLoggingPage::QueryLoggingInfoInRegistry(): SET_LOGINFO\n");
    if (type == REG_DWORD) {
        TRACE(kTraceNormal, "%s", text);
        key.SetValue(name, LeadingNumber<DWORD>(text));
    } else if (type == REG_SZ && key.SetValue(name, text) == ERROR_SUCCESS) {
        TRACE(kTraceNormal, "CLoggingPage::QueryLoggingInfoInRegistry(): SUCCESS REG_SZ\n");
    }
}

}  // namespace

void CLoggingFile::QueryLoggingInfoInRegistry(LogInfoOperation operation, DWORD type, const char* name,
                                              std::string& text) {
    TRACE(kTraceNormal, "Entering CLoggingFile::QueryLoggingInfoInRegistry()");
    if (!name) return;
    const CRegApi key = OpenLoggingKey();
    if (!key) return;
    if (operation == GET_LOGINFO) {
        GetValue(key, type, name, text);
    } else {
        PutValue(key, type, name, text);
    }
    TRACE(kTraceNormal, "Exiting CLoggingFile::QueryLoggingInfoInRegistry()");
}

std::string CLoggingFile::ReadInfoText(const char* name, DWORD type) {
    std::string text;
    QueryLoggingInfoInRegistry(GET_LOGINFO, type, name, text);
    return text;
}

int32_t CLoggingFile::ReadInfoNumber(const char* name) { return LeadingNumber<int32_t>(ReadInfoText(name, REG_DWORD)); }

void CLoggingFile::WriteInfoNumber(const char* name, uint32_t value) {
    // Values above the signed range survive a round trip: 3000000000 is read back as -1294967296,
    // which becomes 3000000000 again once the caller converts it to uint32_t.
    std::string text = std::to_string(value);
    QueryLoggingInfoInRegistry(SET_LOGINFO, REG_DWORD, name, text);
}

void CLoggingFile::GetRegistryValues() {
    TRACE(kTraceNormal, "Entering CLoggingFile::GetRegistryValues()");
    ReadInfoNumber("LoggingStatus");
    if (CRegApi suite; suite.OpenKey(HKEY_LOCAL_MACHINE, kSuiteKey, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
        // Cleared first, so that a folder from an earlier call does not outlast a failed read;
        // HasTemplateFolder then refuses to start a log. When the key itself cannot be opened, the
        // earlier folder stays.
        m_templateFolder.clear();
        suite.QueryValue("MarloxBinDir", m_templateFolder, MAX_PATH);
    }
    TRACE(kTraceNormal, "CLoggingFile::GetRegistryValues(): %s\n", m_templateFolder);
    m_logFolder = ReadInfoText("LogFilePath", REG_SZ);
    TRACE(kTraceNormal, "CLoggingFile::GetRegistryValues(): %s\n", m_logFolder);
    TRACE(kTraceNormal, "CLoggingFile::GetRegistryValues(): %d", ReadInfoNumber("LogExpireTime"));
    TRACE(kTraceNormal, "CLoggingFile::GetRegistryValues():%d", ReadInfoNumber("LogFreq"));
    TRACE(kTraceNormal, "Exiting CLoggingFile::GetRegistryValues()");
}

}  // namespace tarnex
