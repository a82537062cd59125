// Stand-in for the trace library. A line reads "time thread client level origin: text", where the origin is a source
// site or a message id.
#include "suite/Logmux.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "sim/state/Machine.h"

using namespace sim;

// Turns trace calls into single lines, mirrors them to a file and copies them into every live
// event queue. The tracing functions all end in Append, which names the client by its handle and,
// on a failure, signals the queues that have an alerter armed. A queue is in g_queues from its
// construction to its destruction, and an alerter works directly on its queue's State, so the
// queue must outlive the alerter's calls. MakeTraceProperties stands apart and only builds a block
// for the Windows tracing API.
struct CEvDataQueue::State {
    std::deque<std::string> lines;
    // The alerter's events while it is armed.
    HANDLE alert = nullptr;
    // Doubles as the armed mark: Append tests it and clears it once the alert has fired.
    HANDLE rearm = nullptr;
};

namespace {

constexpr size_t kQueueLimit = 10000;
constexpr size_t kTextLimit = 2048;
// Lines with a source site count as failures at exactly this level; EvTraceString goes by its
// message id instead.
constexpr uint32_t kFailureLevel = 55;

// Guards the containers and flags below as well as the lines and alert handles inside each State.
CriticalSection g_lock;
std::set<CEvDataQueue::State*> g_queues;
std::map<uint32_t, std::string> g_clients;
// The last few registrations that ended; handles are never given out twice, so the lowest is the oldest.
std::set<uint32_t> g_endedClients;
constexpr size_t kEndedClientsKept = 16;
uint32_t g_lastHandle = 0;
// Starts false, so lines are accepted even before the first EvtInitialize.
bool g_uninitialized = false;

void Mirror(const std::string& line) {
    // Opened once, at the first line. OPEN_EXISTING does not create the file, so one that appears
    // later is not picked up.
    static const File s_mirror = File::OpenAppend(kTraceFile, OPEN_EXISTING);
    s_mirror.Write(line);
}

HRESULT Append(uint32_t handle, uint32_t level, const std::string& origin, std::string text, bool failure) {
    // Cuts trailing line breaks, then the length: "ab\r\n" keeps 1 + 1 = 2 characters. Text of
    // nothing but breaks gives npos, and npos + 1 wraps to 0, which leaves it empty.
    text.resize(std::min(text.find_last_not_of("\r\n") + 1, kTextLimit));
    // Breaks inside the text become spaces, so that one call stays one line.
    std::ranges::replace_if(
        text, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    const SYSTEMTIME now = Clock::LocalTime();

    std::unique_lock lock(g_lock);
    const auto client = g_clients.find(handle);
    // A handle whose registration has ended may already be another client's.
    if (g_endedClients.contains(handle)) {
        lock.unlock();
        Journal("trace through ended handle %u: %s", handle, text);
        return E_HANDLE;
    }
    // A handle that was never registered is no error; its line shows "-" for the client.
    const std::string line =
        Format("%02u:%02u:%02u.%03u %04x %s %u %s: %s\n", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
               GetCurrentThreadId(), client == g_clients.end() ? "-" : client->second, level, origin, text);
    // Comes before the test below, so lines refused after EvtUnInitialize still go to the mirror.
    Mirror(line);
    if (g_uninitialized) return E_UNEXPECTED;
    for (CEvDataQueue::State* queue : g_queues) {
        // A full queue drops its oldest line to make room for the new one.
        if (queue->lines.size() == kQueueLimit) queue->lines.pop_front();
        queue->lines.push_back(line);
        if (failure && queue->rearm) {
            SetEvent(queue->alert);
            // Clearing rearm makes the alert fire once: later failures signal nothing until
            // ServiceAlerts arms the queue again. The line is already queued by now, so whoever
            // wakes up can find it.
            SetEvent(std::exchange(queue->rearm, nullptr));
        }
    }
    return S_OK;
}

HRESULT AppendAt(uint32_t handle, uint32_t level, const char* file, int32_t line, std::string text) {
    return Append(handle, level, Format("%s(%d)", file, line), std::move(text), level == kFailureLevel);
}

}  // namespace

HRESULT EvtInitialize(uint32_t flags) {
    if (const auto status = Fault(__func__)) return *status;
    Journal("EvtInitialize %u", flags);
    const std::lock_guard lock(g_lock);
    g_uninitialized = false;
    return S_OK;
}

HRESULT EvtUnInitialize() {
    Journal("EvtUnInitialize");
    const std::lock_guard lock(g_lock);
    g_uninitialized = true;
    return S_OK;
}

HRESULT RegisterEvTrace(uint32_t* handle, const EvTraceClient* client) {
    if (const auto status = Fault(__func__)) return *status;
    if (!handle || !client) return E_POINTER;
    Journal("RegisterEvTrace %s", FieldText(client->name));
    // The increment happens under the lock, so two registrations cannot get the same handle. The
    // first one is 1.
    const std::lock_guard lock(g_lock);
    *handle = ++g_lastHandle;
    g_clients[*handle] = FieldText(client->name);
    return S_OK;
}

HRESULT UnRegisterEvTrace(uint32_t handle) {
    const std::lock_guard lock(g_lock);
    // extract removes the entry but keeps the name for the journal below. An unknown or already
    // ended handle gives an empty node.
    const auto client = g_clients.extract(handle);
    if (!client) return E_HANDLE;
    g_endedClients.insert(handle);
    // The 17th ended handle pushes out the lowest. A line through that one is no longer refused
    // but written with "-" as its client.
    if (g_endedClients.size() > kEndedClientsKept) g_endedClients.erase(g_endedClients.begin());
    Journal("UnRegisterEvTrace %s", client.mapped());
    return S_OK;
}

HRESULT EvTraceString(uint32_t handle, uint32_t level, uint32_t messageId, const char* text, uint32_t, uint32_t,
                      uint32_t) {
    // FAILED tests the top bit of the id, so 0x80000001 is a failure and 0x40000001 is not.
    return text ? Append(handle, level, Format("0x%08X", messageId), text, FAILED(messageId)) : E_POINTER;
}

HRESULT EvTraceStart(uint32_t handle, uint32_t messageId, const char* text) {
    return text ? Append(handle, 0, Format("start 0x%08X", messageId), text, false) : E_POINTER;
}

HRESULT EvTraceFormatArgs(uint32_t handle, uint32_t level, uint32_t, uint32_t, uint32_t, uint32_t, const char* format,
                          va_list arguments, const char* file, int32_t line, uint32_t) {
    return format && file ? AppendAt(handle, level, file, line, FormatList(format, arguments)) : E_POINTER;
}

HRESULT EvTraceCustomLog(uint32_t handle, uint32_t level, uint32_t, const char* file, int32_t line, const char* text,
                         uint32_t length, uint32_t, uint32_t, uint32_t) {
    // The text is taken by its length and needs no terminator, so length must not exceed what text
    // holds.
    return text && file ? AppendAt(handle, level, file, line, {text, length}) : E_POINTER;
}

CEvDataQueue::CEvDataQueue() : m_state(std::make_unique<State>().release()) {
    const std::lock_guard lock(g_lock);
    g_queues.insert(m_state);
}

CEvDataQueue::~CEvDataQueue() {
    Fault(__func__);
    // Declared before the lock and so destroyed after it: the State is out of g_queues and the
    // lock released before the memory goes.
    const std::unique_ptr<State> state(m_state);
    const std::lock_guard lock(g_lock);
    g_queues.erase(m_state);
}

HRESULT CEvDataQueue::LoggingSettingsChanged(const _QUELT_HRB_LOGGING_SETTINGS& settings) {
    Node("Logmux").SetData("Settings", BytesOf(settings));
    // Only the exact value 1 selects the machine's log file name; any other selects the user's.
    const bool machine = settings.HRBITLogEnabled == 1;
    Journal("LoggingSettingsChanged %s %s", machine ? "machine" : "user",
            FieldText(machine ? settings.HRBLogFileName : settings.UserLogFileName));
    return S_OK;
}

HRESULT CEvDataQueue::WriteEventsToFile(HANDLE file) {
    if (const auto status = Fault(__func__)) return *status;
    std::string text;
    {
        // The lines are copied under the lock but written after it, so a slow file does not hold
        // up threads that trace.
        const std::lock_guard lock(g_lock);
        for (const auto& line : m_state->lines) text += line;
    }
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ? S_OK : E_FAIL;
}

HRESULT CEvDataQueue::DeleteAllEvents() {
    if (const auto status = Fault(__func__)) return *status;
    const std::lock_guard lock(g_lock);
    m_state->lines.clear();
    return S_OK;
}

CEvTraceAlerter::CEvTraceAlerter(CEvDataQueue& queue) : m_queue(queue.m_state) {}

CEvTraceAlerter::~CEvTraceAlerter() = default;

HRESULT CEvTraceAlerter::ServiceAlerts(uint32_t, HANDLE alert, HANDLE rearm) {
    if (const auto status = Fault(__func__)) return *status;
    if (!alert || !rearm) return E_HANDLE;
    const std::lock_guard lock(g_lock);
    // The handles are kept as given, not duplicated, so they must stay open while the queue is
    // armed.
    m_queue->alert = alert;
    m_queue->rearm = rearm;
    Journal("ServiceAlerts");
    return S_OK;
}

HRESULT CEvTraceAlerter::StopAlerts() {
    const std::lock_guard lock(g_lock);
    m_queue->alert = m_queue->rearm = nullptr;
    Journal("StopAlerts");
    return S_OK;
}

EVENT_TRACE_PROPERTIES* CEvTrace::MakeTraceProperties1() {
    return MakeTraceProperties("", "", EVENT_TRACE_REAL_TIME_MODE, GUID{});
}

EVENT_TRACE_PROPERTIES* CEvTrace::MakeTraceProperties(const char* session, const char* logFile, uint32_t mode,
                                                      const GUID& provider) {
    // EVENT_TRACE_PROPERTIES finds its names by offsets from its own start, so both strings must
    // share one allocation with it.
    struct Block {
        EVENT_TRACE_PROPERTIES properties;
        char session[1024];
        char logFile[1024];
    };
    if (Fault(__func__)) return nullptr;
    // LPTR zeroes the block, so fields not set below are 0. The caller gets the address of the
    // first member, which is that of the block, and can free it all with LocalFree.
    auto* block = static_cast<Block*>(LocalAlloc(LPTR, sizeof(Block)));
    if (!block) return nullptr;
    SetFieldCut(block->session, session);
    SetFieldCut(block->logFile, logFile);
    block->properties.Wnode.BufferSize = sizeof(Block);
    block->properties.Wnode.Guid = provider;
    block->properties.Wnode.Flags = WNODE_FLAG_TRACED_GUID;
    block->properties.LogFileMode = mode;
    block->properties.LoggerNameOffset = offsetof(Block, session);
    block->properties.LogFileNameOffset = offsetof(Block, logFile);
    return &block->properties;
}
