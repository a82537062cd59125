#pragma once

#include <string>

#include "platform/Sync.h"

namespace tarnex {

// From its construction on, an unhandled exception on any thread writes a full-memory dump of the process.
class CrashDumpWriter {
public:
    CrashDumpWriter();
    CrashDumpWriter(const CrashDumpWriter&) = delete;
    CrashDumpWriter& operator=(const CrashDumpWriter&) = delete;
    ~CrashDumpWriter() { CloseCrashDumpEvent(); }

    static bool IsSystemUser();
    // Empty when there is no place for a dump.
    static std::string GetCrashDumpPath(bool isSystem);

private:
    static LONG WINAPI CrashDumpFilter(EXCEPTION_POINTERS* exception);
    bool WriteDump(EXCEPTION_POINTERS* exception) const;
    void CloseCrashDumpEvent();

    const HANDLE m_process = GetCurrentProcess();
    const DWORD m_processId = GetCurrentProcessId();
    const bool m_isSystem = IsSystemUser();
    const std::string m_dumpPath = GetCrashDumpPath(m_isSystem);
    Event m_created = Event::CreateOpen(ResetMode::Auto, "Global\\QUELT_CRASH_DUMP_CREATED_EVENT");
};

bool FolderExists(const std::string& path);

}  // namespace tarnex
