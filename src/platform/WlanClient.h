#pragma once

#include <windows.h>

#include <wlanapi.h>

#include <memory>

#include "platform/Library.h"

namespace tarnex {

// A Native Wifi client (version 2) for one task. NT 5.2 may lack the library, so it is loaded at run time.
class WlanClient {
public:
    template <class T>
    using Memory = std::unique_ptr<T, decltype(&WlanFreeMemory)>;

    WlanClient() {
        DWORD version = 0;
        if (m_library.Find("WlanOpenHandle", m_open) && m_library.Find("WlanCloseHandle", m_close) &&
            m_library.Find("WlanFreeMemory", m_free)) {
            m_status = m_open(2, nullptr, &version, &m_client);
        }
    }
    WlanClient(const WlanClient&) = delete;
    WlanClient& operator=(const WlanClient&) = delete;
    ~WlanClient() { Close(); }

    explicit operator bool() const { return m_status == ERROR_SUCCESS; }
    // Why the client did not open.
    DWORD Status() const { return m_status; }

    DWORD Close() {
        return std::exchange(m_status, ERROR_INVALID_HANDLE) == ERROR_SUCCESS ? m_close(m_client, nullptr)
                                                                              : ERROR_SUCCESS;
    }

    // Use WLAN_CALL. The client's handle goes in front of the arguments.
    template <class Function, class... Args>
    DWORD Call(const char* name, Args... arguments) const {
        Function* function;
        if (!*this) return m_status;
        return m_library.Find(name, function) ? function(m_client, arguments...) : ERROR_PROC_NOT_FOUND;
    }

    // Takes over what a call has allocated. The result must not outlive the client.
    template <class T>
    Memory<T> Own(T* memory) const {
        return {memory, m_free};
    }

private:
    Library m_library = SystemLibrary("wlanapi.dll");
    decltype(&WlanOpenHandle) m_open = nullptr;
    decltype(&WlanCloseHandle) m_close = nullptr;
    decltype(&WlanFreeMemory) m_free = nullptr;
    HANDLE m_client = nullptr;
    DWORD m_status = ERROR_PROC_NOT_FOUND;
};

}  // namespace tarnex

#define WLAN_CALL(client, function, ...) (client).Call<decltype(function)>(#function, __VA_ARGS__)
