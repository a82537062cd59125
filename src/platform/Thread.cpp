#include "platform/Thread.h"

#include <process.h>

#include <atomic>
#include <memory>

namespace tarnex {
namespace {

using Procedure = std::function<DWORD()>;

constinit std::atomic<int> g_running = 0;

unsigned __stdcall RunProcedure(void* parameter) {
    std::unique_ptr<Procedure> procedure(static_cast<Procedure*>(parameter));
    const DWORD exitCode = (*procedure)();
    procedure.reset();
    --g_running;
    return exitCode;
}

}  // namespace

Thread Thread::Start(Procedure procedure) {
    auto parameter = std::make_unique<Procedure>(std::move(procedure));
    unsigned id = 0;
    ++g_running;
    const uintptr_t handle = _beginthreadex(nullptr, 0, RunProcedure, parameter.get(), 0, &id);
    if (handle == 0) {
        --g_running;
        return {};
    }
    parameter.release();
    return Thread(reinterpret_cast<HANDLE>(handle), id);
}

Thread Thread::Duplicate() const {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!*this || !DuplicateHandle(process, Get(), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return {};
    return Thread(copy, m_id);
}

bool Thread::AnyRunning() { return g_running > 0; }

void Thread::LeaveRunningForGood() { ++g_running; }

bool Thread::Join(DWORD timeoutMs) const { return !*this || WaitForSingleObject(Get(), timeoutMs) == WAIT_OBJECT_0; }

void EnsureMessageQueue() {
    MSG message;
    PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

}  // namespace tarnex
