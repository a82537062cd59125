#include "common/LogonUser.h"

#include <memory>
#include <span>

#include "common/OsVersion.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

DWORD ClassTlsIndex() {
    static const DWORD s_index = TlsAlloc();
    return s_index;
}

std::string ShellName() {
    return ReadMachineText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", 100)
        .value_or("Explorer.exe");
}

}  // namespace

CLogonUser::CLogonUser() : CLogonUser(ClassTlsIndex()) {}

CLogonUser::CLogonUser(DWORD tlsIndex) : m_tlsIndex(tlsIndex) { LoadWtsApi(); }

void CLogonUser::LoadWtsApi() {
    if (m_wtsApi) return;
    m_wtsApi = SystemLibrary("wtsapi32.dll");
    if (m_wtsApi.Find("WTSQueryUserToken", m_queryUserToken) &&
        m_wtsApi.Find("WTSEnumerateProcessesA", m_enumerateProcesses)) {
        m_wtsApi.Find("WTSFreeMemory", m_freeMemory);
    }
}

DWORD CLogonUser::GetActiveConsoleSession() {
    if (!IsOsVersion(eOsWinXpOr2003) && !IsOsVersion(eOsVistaOrLater)) return 0;
    static CachedEntryPoint<DWORD WINAPI()> s_getSession("kernel32.dll", "WTSGetActiveConsoleSessionId");
    const auto getSession = s_getSession.Get();
    return getSession ? getSession() : 0;
}

DWORD CLogonUser::GetShellSession() const {
    if (!m_enumerateProcesses || !m_freeMemory) return 0;
    const std::string shell = ShellName();

    WTS_PROCESS_INFOA* processes = nullptr;
    DWORD count = 0;
    if (!m_enumerateProcesses(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &count)) return 0;
    const std::unique_ptr<WTS_PROCESS_INFOA, decltype(m_freeMemory)> owner(processes, m_freeMemory);
    for (const auto& process : std::span(processes, count)) {
        if (process.pProcessName && EqualsNoCase(process.pProcessName, shell)) return process.SessionId;
    }
    return 0;
}

bool CLogonUser::QueryUserToken() {
    m_userToken.Close();
    const DWORD session = GetActiveConsoleSession();
    if (IsOsVersion(eOsWin2000) || session == kNoSession || !m_queryUserToken) return false;
    try {
        HANDLE token = nullptr;
        if (!m_queryUserToken(session, &token) && !m_queryUserToken(GetShellSession(), &token)) return false;
        m_userToken = Handle(token);
        return true;
    } catch (...) {
        return false;
    }
}

bool CLogonUser::ImpersonateLogonUser() {
    ThreadState* state = CurrentThreadState();
    if (state && state->impersonating && state->session == GetActiveConsoleSession()) return true;
    if (!state) state = CreateThreadState();
    if (!state) return false;

    if (state->impersonating) RevertToSelf();
    if (!QueryUserToken() || !ImpersonateLoggedOnUser(m_userToken.Get())) return false;
    *state = {true, GetActiveConsoleSession()};
    return true;
}

bool CLogonUser::RevertToSelf() {
    ThreadState* state = CurrentThreadState();
    if (!state || !state->impersonating || !::RevertToSelf()) return false;
    *state = {false, GetActiveConsoleSession()};
    return true;
}

bool CLogonUser::CheckImpersonation() {
    const ThreadState* state = CurrentThreadState();
    if (!state || !state->impersonating) return false;
    if (state->session == GetActiveConsoleSession()) return true;
    RevertToSelf();
    return false;
}

bool CLogonUser::AllocTls() {
    const DWORD index = TlsAlloc();
    m_tlsIndex = index == TLS_OUT_OF_INDEXES ? 0 : index;
    return index != TLS_OUT_OF_INDEXES;
}

CLogonUser::ThreadState* CLogonUser::CurrentThreadState() const {
    return static_cast<ThreadState*>(TlsGetValue(m_tlsIndex));
}

CLogonUser::ThreadState* CLogonUser::CreateThreadState() {
    try {
        auto state = std::make_unique<ThreadState>();
        return TlsSetValue(m_tlsIndex, state.get()) ? state.release() : nullptr;
    } catch (const std::bad_alloc&) {
        TlsSetValue(m_tlsIndex, nullptr);
        return nullptr;
    }
}

void CLogonUser::FreeThreadState() {
    const std::unique_ptr<ThreadState> state(CurrentThreadState());
    TlsSetValue(m_tlsIndex, nullptr);
}

}  // namespace tarnex
