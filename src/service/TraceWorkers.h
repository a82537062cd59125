// The three workers that serve the event queue for other processes.
#pragma once

#include <atomic>
#include <string>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace tarnex {

class CCTarnexine;

// Under HKEY_LOCAL_MACHINE.
constexpr char kEngineKey[] = "Software\\Quelt\\Dadavavu\\EvTrace\\Eng\\";

extern Event g_hSnapStart, g_hSnapEnd, g_hAlertEvent, g_hResetStart, g_hResetEnd, g_hQueueEmpty;
extern Event g_hAlertStop;
extern Thread g_hSnapThread, g_hResetThread, g_hAlertThread;

// Cleared by the stop, which ends these two workers through the process's stopping event: a request that a worker has
// already taken is still served.
extern std::atomic<bool> g_bSnapRun, g_bResetRun;

// Where snapshots go, with a backslash at its end. Set before the snapshot worker starts.
extern std::string g_szSnapDir;

// True when all six named events exist.
bool CreateEvents();

DWORD AlertThread(CCTarnexine* const* engine);
DWORD SnapshotThread();
DWORD QueueResetThread();

// The registry tells clients which file is the last snapshot.
bool RecordSnapshotFile(const std::string& path);
void DeleteSnapshotFile();

}  // namespace tarnex
