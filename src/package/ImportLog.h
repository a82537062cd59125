// What the import tells the administrator: the log in the watched folder, and the ids of its trace messages.
#pragma once

#include <string>

#include "platform/File.h"

namespace tarnex {

constexpr char kImportLogName[] = "AutoImportLog.txt";

constexpr uint32_t kMsgImportStarted = 0x00046EE9;
constexpr uint32_t kMsgImported = 0x000436F4;
constexpr uint32_t kMsgAdapterSetting = 0x800426F7;
constexpr uint32_t kMsgNotImportable = 0x800436EC;
constexpr uint32_t kMsgProfileFailed = 0x800436ED;
constexpr uint32_t kMsgImportFile = 0x800436EE;
constexpr uint32_t kMsgPackageFailed = 0x800436F1;
constexpr uint32_t kMsgUncompressFailed = 0x800436F2;
constexpr uint32_t kMsgPackageCorrupt = 0x800436F3;

// The watched folder, without a backslash at its end. Only the import thread uses it.
extern std::string g_strWatchDir;

File OpenImportLog();

// Appends a line with the date, the time and the calling thread's account. Without an open log, the file is opened for
// this one line.
bool WriteAutoImportLog(const std::string& text, const File* log);

}  // namespace tarnex
