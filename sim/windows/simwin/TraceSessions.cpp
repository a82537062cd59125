// Event-trace sessions, which outlive the process that started them.
#include "sim/state/Sessions.h"

#include <evntrace.h>

#include "platform/Text.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

namespace {

std::optional<Node> FindSession(TRACEHANDLE handle, const char* name) {
    for (const Node& session : Node("TraceSessions").Children()) {
        if (name ? session.Name() == name : session.Number("Handle") == handle) return session;
    }
    return std::nullopt;
}

bool HasRoomForNames(const EVENT_TRACE_PROPERTIES* properties) {
    return properties && properties->Wnode.BufferSize > sizeof *properties;
}

}  // namespace

TAKE_OVER(ULONG, StartTraceA, PTRACEHANDLE handle, LPCSTR name, PEVENT_TRACE_PROPERTIES properties) {
    if (const auto status = Fault("StartTrace")) return *status;
    if (!handle || !name || !HasRoomForNames(properties)) return ERROR_INVALID_PARAMETER;
    const MachineLock lock;
    if (FindSession(0, name)) return ERROR_ALREADY_EXISTS;

    const Node sessions("TraceSessions");
    const DWORD next = sessions.Number("LastHandle").value_or(0x10) + 1;
    sessions.Set("LastHandle", next);
    TraceSession(name).Set("Handle", next);
    *handle = properties->Wnode.HistoricalContext = next;
    Journal("StartTrace %s", name);
    return ERROR_SUCCESS;
}

TAKE_OVER(ULONG, ControlTraceA, TRACEHANDLE handle, LPCSTR name, PEVENT_TRACE_PROPERTIES properties, ULONG control) {
    const bool stop = control == EVENT_TRACE_CONTROL_STOP;
    if (const auto status = Fault(stop ? "StopTrace" : "QueryTrace")) return *status;
    if (!HasRoomForNames(properties)) return ERROR_INVALID_PARAMETER;
    const MachineLock lock;
    const auto session = FindSession(handle, name);
    if (!session) return ERROR_WMI_INSTANCE_NOT_FOUND;

    properties->Wnode.HistoricalContext = session->Number("Handle").value_or(0);
    if (stop) {
        session->Erase();
        Journal("StopTrace %s", session->Name());
    }
    return ERROR_SUCCESS;
}

TAKE_OVER(ULONG, EnableTrace, ULONG enable, ULONG flags, ULONG level, LPCGUID provider, TRACEHANDLE handle) {
    if (const auto status = Fault("EnableTrace")) return *status;
    const MachineLock lock;
    const auto session = FindSession(handle, nullptr);
    if (!session || !provider) return ERROR_INVALID_PARAMETER;
    session->Set("Flags", flags);
    session->Set("Level", level);
    session->Set("Provider", enable ? GuidText(*provider) : "");
    return ERROR_SUCCESS;
}
