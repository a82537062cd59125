#pragma once

#include <windows.h>

#include <wtsapi32.h>

#include "platform/Library.h"

namespace tarnex {

// Finds the logged-on user and acts as that user. An instance belongs to one thread. Whether the thread impersonates is
// recorded with the thread, so all default-built instances on it agree.
class CLogonUser {
public:
    static constexpr DWORD kNoSession = 0xFFFFFFFF;

    CLogonUser();
    explicit CLogonUser(DWORD tlsIndex);

    // kNoSession when no session is attached to the console.
    static DWORD GetActiveConsoleSession();
    // The session of the desktop shell's process; 0 when there is none.
    DWORD GetShellSession() const;

    bool QueryUserToken();
    // Null without a user. The token stays this instance's, until its next query.
    HANDLE GetUserToken() { return QueryUserToken() ? m_userToken.Get() : nullptr; }

    // Impersonations do not nest: one RevertToSelf ends any number of them.
    bool ImpersonateLogonUser();
    bool RevertToSelf();
    // True while the thread impersonates in the console's session; ends an impersonation in any other.
    bool CheckImpersonation();

    DWORD GetTlsIndex() const { return m_tlsIndex; }
    void SetTlsIndex(DWORD tlsIndex) { m_tlsIndex = tlsIndex; }
    bool AllocTls();
    void FreeThreadState();

private:
    struct ThreadState {
        bool impersonating = false;
        DWORD session = kNoSession;
    };

    void LoadWtsApi();
    ThreadState* CurrentThreadState() const;
    ThreadState* CreateThreadState();

    DWORD m_tlsIndex;
    Handle m_userToken;
    Library m_wtsApi;
    decltype(&WTSEnumerateProcessesA) m_enumerateProcesses = nullptr;
    decltype(&WTSFreeMemory) m_freeMemory = nullptr;
    decltype(&WTSQueryUserToken) m_queryUserToken = nullptr;
};

// Impersonates the logged-on user, if there is one, until Revert or the end of the scope.
class UserImpersonation {
public:
    UserImpersonation() : m_active(m_user.ImpersonateLogonUser()) {}
    UserImpersonation(const UserImpersonation&) = delete;
    UserImpersonation& operator=(const UserImpersonation&) = delete;
    ~UserImpersonation() {
        // The record would otherwise outlive a short-lived thread.
        if (!m_active || Revert()) m_user.FreeThreadState();
    }

    explicit operator bool() const { return m_active; }

    bool Revert() {
        if (!m_active || !m_user.RevertToSelf()) return false;
        m_active = false;
        return true;
    }

private:
    CLogonUser m_user;
    bool m_active;
};

}  // namespace tarnex
