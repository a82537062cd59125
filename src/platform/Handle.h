#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

namespace tarnex {

// Sole owner of a resource that `Free` gives back. Empty is always the zero value, also for the calls that report
// failure as INVALID_HANDLE_VALUE.
template <class T, auto Free>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : m_value(value) {
        if constexpr (std::is_same_v<T, HANDLE>) {
            if (value == INVALID_HANDLE_VALUE) m_value = nullptr;
        }
    }
    Owned(Owned&& other) noexcept : m_value(other.Detach()) {}
    Owned& operator=(Owned&& other) noexcept {
        const Owned previous(std::exchange(m_value, other.Detach()));
        return *this;
    }
    ~Owned() { Close(); }

    explicit operator bool() const { return m_value != T{}; }
    T Get() const { return m_value; }
    T operator->() const { return m_value; }

    // For a call that hands out the resource through a pointer.
    T* Put() {
        Close();
        return &m_value;
    }

    T Detach() { return std::exchange(m_value, T{}); }

    // Keeps the thread's last error, so that unwinding never hides the reason of a failure.
    void Close() {
        if (!*this) return;
        const DWORD error = GetLastError();
        Free(Detach());
        SetLastError(error);
    }

private:
    T m_value{};
};

using Handle = Owned<HANDLE, CloseHandle>;
using ServiceHandle = Owned<SC_HANDLE, CloseServiceHandle>;

template <class T>
using LocalMemory = Owned<T*, LocalFree>;

}  // namespace tarnex
