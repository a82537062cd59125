#pragma once

#include <initializer_list>
#include <span>

#include "platform/Handle.h"

namespace tarnex {

enum class ResetMode { Auto, Manual };

// An event, initially not signalled. On an event that could not be created every operation fails and does nothing.
class Event : public Handle {
public:
    Event() = default;

    // Creates the event with default security, or opens the existing one of that name.
    static Event Create(ResetMode mode, const char* name = nullptr);
    // The same for an event that the suite's other programs use: open to everyone, and inheritable.
    static Event CreateOpen(ResetMode mode, const char* name);
    // Opens an existing event only.
    static Event Open(const char* name);

    bool Set() const { return *this && SetEvent(Get()); }
    bool Reset() const { return *this && ResetEvent(Get()); }
    bool Pulse() const { return *this && PulseEvent(Get()); }
    bool Wait(DWORD timeoutMs = INFINITE) const { return WaitForSingleObject(Get(), timeoutMs) == WAIT_OBJECT_0; }

private:
    explicit Event(HANDLE handle) : Handle(handle) {}
};

// Gives WAIT_OBJECT_0 plus the lowest signalled index, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitAny(std::span<const HANDLE> handles, DWORD timeoutMs = INFINITE);
DWORD WaitAny(std::initializer_list<HANDLE> handles, DWORD timeoutMs = INFINITE);

// Waits for all the handles that exist; null ones are passed over.
bool WaitAll(std::initializer_list<HANDLE> handles, DWORD timeoutMs);

// A recursive lock for std::lock_guard.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&m_section); }

    void lock() { EnterCriticalSection(&m_section); }
    bool try_lock() { return TryEnterCriticalSection(&m_section); }
    void unlock() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

// Opens a named mutex without taking it; it is created with default security when it does not exist.
Handle NamedMutex(const char* name);

// Holds a named mutex, which is created with default security when it does not exist, until the end of the scope.
class MutexLock {
public:
    // Gives up after the time-out, or when the optional `stop` is signalled.
    explicit MutexLock(const char* name, DWORD timeoutMs = INFINITE, HANDLE stop = nullptr);
    // The same for a mutex that the caller keeps open.
    explicit MutexLock(const Handle& mutex, DWORD timeoutMs = INFINITE);
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock();

    explicit operator bool() const { return m_wait == WAIT_OBJECT_0 || Abandoned(); }
    // The mutex is held, but its last owner ended without releasing it.
    bool Abandoned() const { return m_wait == WAIT_ABANDONED_0; }

private:
    void Wait(DWORD timeoutMs, HANDLE stop);

    Handle m_mutex;
    DWORD m_wait = WAIT_FAILED;
};

}  // namespace tarnex
