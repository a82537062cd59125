#include "package/ImportLog.h"

#include "common/StartOrder.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Security.h"

namespace tarnex {

std::string g_strWatchDir BUILT_AT(kRankWatchFolder);

File OpenImportLog() { return File::OpenAppend(g_strWatchDir + "\\" + kImportLogName); }

bool WriteAutoImportLog(const std::string& text, const File* log) {
    const SYSTEMTIME now = Clock::LocalTime();
    const std::string date = Format("%02d/%02d/%02d", now.wMonth, now.wDay, now.wYear % 100);
    const std::string time = Format("%02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
    std::string line = Format("%s %s (%s): %s\n", date, time, CurrentUserName().value_or("").substr(0, 99), text);
    // The log is a text file, read with Notepad.
    line.insert(line.end() - 1, '\r');
    return log && *log ? log->Write(line) : OpenImportLog().Write(line);
}

}  // namespace tarnex
