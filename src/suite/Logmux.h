// The suite's trace library. Every operation may be called from any thread.
#pragma once

#include <windows.h>

#include <evntrace.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct EvTraceClient {
    char name[256];
    uint8_t reserved[512];
};
static_assert(sizeof(EvTraceClient) == 768);

// Only one half is filled: the machine's when HRBITLogEnabled is 1, else the user's.
struct _QUELT_HRB_LOGGING_SETTINGS {
    uint32_t UserLogEnabled;
    char UserLogFilePath[260];
    char UserLogFileName[260];
    uint32_t UserLogFileSize;
    uint32_t UserOptions;  // bits 0 and 1 say which of the next two are present
    uint32_t UserOption0;
    uint32_t UserOption1;

    uint32_t HRBITLogEnabled;
    char HRBLogFilePath[260];
    char HRBLogFileName[260];
    uint32_t HRBLogFileSize;
    uint32_t HRBCopyOptions;  // nonzero: the path is present; bit 1: the frequency too
    char HRBCopyFilePath[260];
    uint32_t HRBCopyFrequency;
    uint32_t HRBDeleteOptions;  // bits 0 and 1 say which of the next two are present
    uint32_t HRBDeleteFrequency;
    uint32_t HRBDeleteSize;
};
static_assert(sizeof(_QUELT_HRB_LOGGING_SETTINGS) == 1348 &&
              offsetof(_QUELT_HRB_LOGGING_SETTINGS, UserLogFileSize) == 524 &&
              offsetof(_QUELT_HRB_LOGGING_SETTINGS, HRBITLogEnabled) == 540 &&
              offsetof(_QUELT_HRB_LOGGING_SETTINGS, HRBLogFileSize) == 1064 &&
              offsetof(_QUELT_HRB_LOGGING_SETTINGS, HRBCopyFrequency) == 1332);

extern "C" {

HRESULT EvtInitialize(uint32_t flags);
HRESULT EvtUnInitialize();
HRESULT RegisterEvTrace(uint32_t* handle, const EvTraceClient* client);
HRESULT UnRegisterEvTrace(uint32_t handle);

// The arguments without a name are reserved and must be 0.
HRESULT EvTraceString(uint32_t handle, uint32_t level, uint32_t messageId, const char* text, uint32_t, uint32_t,
                      uint32_t);
HRESULT EvTraceStart(uint32_t handle, uint32_t messageId, const char* text);
HRESULT EvTraceFormatArgs(uint32_t handle, uint32_t level, uint32_t, uint32_t, uint32_t, uint32_t, const char* format,
                          va_list arguments, const char* file, int32_t line, uint32_t);
HRESULT EvTraceCustomLog(uint32_t handle, uint32_t level, uint32_t, const char* file, int32_t line, const char* text,
                         uint32_t length, uint32_t, uint32_t, uint32_t);

}  // extern "C"

// The events that the process has traced, in memory.
class CEvDataQueue {
public:
    CEvDataQueue();
    CEvDataQueue(const CEvDataQueue&) = delete;
    CEvDataQueue& operator=(const CEvDataQueue&) = delete;
    ~CEvDataQueue();

    HRESULT LoggingSettingsChanged(const _QUELT_HRB_LOGGING_SETTINGS& settings);
    HRESULT WriteEventsToFile(HANDLE file);
    HRESULT DeleteAllEvents();

    struct State;

private:
    friend class CEvTraceAlerter;
    State* m_state;
};

// Sets `alert` when a failure reaches the queue, and then `rearm` to ask for the next ServiceAlerts.
class CEvTraceAlerter {
public:
    explicit CEvTraceAlerter(CEvDataQueue& queue);
    CEvTraceAlerter(const CEvTraceAlerter&) = delete;
    CEvTraceAlerter& operator=(const CEvTraceAlerter&) = delete;
    ~CEvTraceAlerter();

    HRESULT ServiceAlerts(uint32_t handle, HANDLE alert, HANDLE rearm);
    HRESULT StopAlerts();

private:
    CEvDataQueue::State* m_queue;
};

// Trace-session properties with room for the names behind them. The caller frees them with LocalFree.
class CEvTrace {
public:
    static EVENT_TRACE_PROPERTIES* MakeTraceProperties1();
    static EVENT_TRACE_PROPERTIES* MakeTraceProperties(const char* session, const char* logFile, uint32_t mode,
                                                       const GUID& provider);
};
