#pragma once

#include <functional>

#include "platform/Handle.h"

namespace tarnex {

// A thread's handle. Destroying it neither ends the thread nor waits for it.
class Thread : public Handle {
public:
    Thread() = default;

    // The result of `procedure` is the thread's exit code. Empty when the thread could not be started.
    static Thread Start(std::function<DWORD()> procedure);

    // Whether a procedure given to Start has yet to return, anywhere in the program, or something was left running for
    // good. As long as one has, nothing that threads share may be destroyed.
    static bool AnyRunning();
    // For what the system may still run on a thread of its own, such as a callback that it refused to withdraw.
    static void LeaveRunningForGood();

    // Another handle of the same thread, of the caller's own: closing or replacing this one leaves it valid. Empty for
    // an empty thread, or when the system refuses.
    Thread Duplicate() const;

    DWORD Id() const { return m_id; }
    // True once the thread has ended, and for a thread that never started.
    bool Join(DWORD timeoutMs = INFINITE) const;
    bool Running() const { return !Join(0); }

private:
    Thread(HANDLE handle, DWORD id) : Handle(handle), m_id(id) {}

    DWORD m_id = 0;
};

// Thread messages are lost until their receiver has a queue, which Windows makes only on demand.
void EnsureMessageQueue();

}  // namespace tarnex
