#include "package/EventLog.h"

#include <utility>

#include "common/Trace.h"
#include "suite/Logmux.h"

namespace tarnex {
namespace {

constexpr uint32_t kPackageMessageId = 0x46BFC;
constexpr size_t kDescriptionLimit = 255;

// Deletes the channel when the process ends.
using CEventLogCleaner = std::unique_ptr<CEventLog>;
CEventLogCleaner g_channel BUILT_AT(kRankPackageClasses);

}  // namespace

CEventLog* CEventLog::GetInstance() {
    if (!g_channel) g_channel = std::make_unique<CEventLog>();
    if (g_channel->m_handle == 0) {
        const EvTraceClient client{"ITSettings", {}};
        RegisterEvTrace(&g_channel->m_handle, &client);
    }
    return g_channel.get();
}

void CEventLog::UnregisterChannel() {
    if (m_handle != 0) UnRegisterEvTrace(std::exchange(m_handle, 0));
}

void CEventLog::Log(const std::string& text) const {
    EvTraceString(m_handle, kMessageLevel, kPackageMessageId, text.c_str(), 0, 0, 0);
}

void CEventLog::Log(const char* failureText, const std::exception& error) const {
    Log(failureText + std::string(error.what()).substr(0, kDescriptionLimit));
}

}  // namespace tarnex
