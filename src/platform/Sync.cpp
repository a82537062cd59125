#include "platform/Sync.h"

#include <vector>

#include "platform/Security.h"

namespace tarnex {

Event Event::Create(ResetMode mode, const char* name) {
    return Event(CreateEventA(nullptr, mode == ResetMode::Manual, FALSE, name));
}

Event Event::CreateOpen(ResetMode mode, const char* name) {
    OpenSecurity security;
    if (!security) return {};
    return Event(CreateEventA(security.Attributes(), mode == ResetMode::Manual, FALSE, name));
}

Event Event::Open(const char* name) { return Event(OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name)); }

DWORD WaitAny(std::span<const HANDLE> handles, DWORD timeoutMs) {
    return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeoutMs);
}

DWORD WaitAny(std::initializer_list<HANDLE> handles, DWORD timeoutMs) {
    return WaitAny(std::span(handles.begin(), handles.size()), timeoutMs);
}

bool WaitAll(std::initializer_list<HANDLE> handles, DWORD timeoutMs) {
    std::vector<HANDLE> existing(handles);
    std::erase(existing, nullptr);
    const auto count = static_cast<DWORD>(existing.size());
    return count == 0 || WaitForMultipleObjects(count, existing.data(), TRUE, timeoutMs) < WAIT_OBJECT_0 + count;
}

Handle NamedMutex(const char* name) { return Handle(CreateMutexA(nullptr, FALSE, name)); }

MutexLock::MutexLock(const char* name, DWORD timeoutMs, HANDLE stop) : m_mutex(NamedMutex(name)) {
    Wait(timeoutMs, stop);
}

MutexLock::MutexLock(const Handle& mutex, DWORD timeoutMs) {
    const HANDLE process = GetCurrentProcess();
    if (mutex) DuplicateHandle(process, mutex.Get(), process, m_mutex.Put(), 0, FALSE, DUPLICATE_SAME_ACCESS);
    Wait(timeoutMs, nullptr);
}

void MutexLock::Wait(DWORD timeoutMs, HANDLE stop) {
    if (m_mutex) m_wait = stop ? WaitAny({m_mutex.Get(), stop}, timeoutMs) : WaitAny({m_mutex.Get()}, timeoutMs);
}

MutexLock::~MutexLock() {
    if (*this) ReleaseMutex(m_mutex.Get());
}

}  // namespace tarnex
