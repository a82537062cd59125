// The Application log. Holding "EventLogEnd" keeps a reader inside the read that finds nothing more.
#include <memory>

#include "platform/Text.h"
#include "sim/state/Firmware.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

namespace {

struct Reader {
    DWORD generation = EventLog().Number("Generation").value_or(0);
    // The number of the record that was read last.
    DWORD position = 0;
    std::optional<Subscription> changes;
};

DWORD RecordCount() { return EventLog().Number("Count").value_or(0); }

DWORD Read(Reader& reader, DWORD flags, DWORD wanted, ByteSpan buffer, DWORD& filled, DWORD& needed) {
    const MachineLock lock;
    if (EventLog().Number("Generation").value_or(0) != reader.generation) return ERROR_EVENTLOG_FILE_CHANGED;
    const DWORD count = RecordCount();
    const bool forwards = flags & EVENTLOG_FORWARDS_READ;
    const bool seek = flags & EVENTLOG_SEEK_READ;
    if (seek ? wanted < 1 || wanted > count : !forwards) return ERROR_INVALID_PARAMETER;

    // A backward read gives the one record that it seeks.
    const DWORD last = forwards ? count : wanted;
    for (DWORD number = seek ? wanted : reader.position + 1; number <= last; ++number) {
        const Bytes record = LogRecordBytes(number);
        if (record.size() > buffer.size() - filled) {
            if (filled > 0) break;
            needed = static_cast<DWORD>(record.size());
            return ERROR_INSUFFICIENT_BUFFER;
        }
        std::ranges::copy(record, buffer.begin() + filled);
        filled += static_cast<DWORD>(record.size());
        reader.position = number;
    }
    return filled > 0 ? ERROR_SUCCESS : ERROR_HANDLE_EOF;
}

}  // namespace

TAKE_OVER(HANDLE, OpenEventLogA, LPCSTR server, LPCSTR name) {
    if (FaultAsLastError("OpenEventLog")) return nullptr;
    if (!server && name && EqualsNoCase(name, "Application")) return std::make_unique<Reader>().release();
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

TAKE_OVER(BOOL, CloseEventLog, HANDLE log) {
    const std::unique_ptr<Reader> reader(static_cast<Reader*>(log));
    Journal("CloseEventLog");
    return reader != nullptr;
}

TAKE_OVER(BOOL, GetOldestEventLogRecord, HANDLE log, PDWORD oldest) {
    if (!log || FaultAsLastError("GetOldestEventLogRecord")) return FALSE;
    *oldest = RecordCount() > 0 ? 1 : 0;
    return TRUE;
}

TAKE_OVER(BOOL, GetNumberOfEventLogRecords, HANDLE log, PDWORD count) {
    if (!log || FaultAsLastError("GetNumberOfEventLogRecords")) return FALSE;
    *count = RecordCount();
    return TRUE;
}

TAKE_OVER(BOOL, NotifyChangeEventLog, HANDLE log, HANDLE event) {
    if (!log || FaultAsLastError("NotifyChangeEventLog")) return FALSE;
    static_cast<Reader*>(log)->changes.emplace(kEventLogChannel, [event](const std::string&) {
        // As on Windows, a reader that is not waiting at this moment learns nothing.
        PulseEvent(event);
        Journal("EventLog notified");
    });
    return TRUE;
}

TAKE_OVER(BOOL, ReadEventLogA, HANDLE log, DWORD flags, DWORD wanted, LPVOID buffer, DWORD size, DWORD* filled,
          DWORD* needed) {
    *filled = *needed = 0;
    if (!log || FaultAsLastError("ReadEventLog")) return FALSE;
    const DWORD error =
        Read(*static_cast<Reader*>(log), flags, wanted, {static_cast<uint8_t*>(buffer), size}, *filled, *needed);
    if (error == ERROR_HANDLE_EOF) Fault("EventLogEnd");
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
