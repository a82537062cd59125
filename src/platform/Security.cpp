#include "platform/Security.h"

#include <aclapi.h>

#include <array>

#include "platform/Text.h"

namespace tarnex {
namespace {

std::vector<uint8_t> QueryToken(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<uint8_t> information(size);
    if (!GetTokenInformation(token, what, information.data(), size, &size)) information.clear();
    return information;
}

using Sid = std::array<uint8_t, SECURITY_MAX_SID_SIZE>;

Sid WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    Sid sid{};
    DWORD size = sid.size();
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) sid.fill(0);
    return sid;
}

// SYSTEM, the Administrators and, where they differ from both, the process's own account: not the one that the thread
// may be impersonating.
bool IsTrusted(PSID sid) {
    static const Sid s_system = WellKnownSid(WinLocalSystemSid);
    static const Sid s_administrators = WellKnownSid(WinBuiltinAdministratorsSid);
    if (!sid || !IsValidSid(sid)) return false;
    if (EqualSid(sid, const_cast<uint8_t*>(s_system.data())) ||
        EqualSid(sid, const_cast<uint8_t*>(s_administrators.data()))) {
        return true;
    }
    Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
    const std::vector<uint8_t> user = QueryToken(token.Get(), TokenUser);
    return !user.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
}

bool OnlyTrustedAllowed(const ACL* dacl) {
    // A missing DACL lets everyone in.
    if (!dacl) return false;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(dacl), index, &entry)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (!IsTrusted(const_cast<DWORD*>(&allowed->SidStart))) return false;
    }
    return true;
}

}  // namespace

AdminsOnlySecurity::AdminsOnlySecurity() {
    const Sid sids[] = {WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid)};
    DWORD size = sizeof(ACL);
    for (const Sid& sid : sids) {
        if (!IsValidSid(const_cast<uint8_t*>(sid.data()))) return;
        size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(const_cast<uint8_t*>(sid.data()));
    }
    m_acl.resize(size);
    auto* acl = reinterpret_cast<ACL*>(m_acl.data());
    if (!InitializeAcl(acl, size, ACL_REVISION)) return;
    for (const Sid& sid : sids) {
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL,
                                   const_cast<uint8_t*>(sid.data()))) {
            return;
        }
    }
    m_valid = InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
              SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) &&
              SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

bool IsAdminsOnly(HANDLE object) {
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const LocalMemory<void> held(descriptor);
    return IsTrusted(owner) && OnlyTrustedAllowed(dacl);
}

bool IsTrustedOwner(HANDLE object) { return HasTrustedOwner(object).value_or(false); }

std::optional<bool> HasTrustedOwner(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const LocalMemory<void> held(descriptor);
    return IsTrusted(owner);
}

OpenSecurity::OpenSecurity()
    : m_valid(InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
              SetSecurityDescriptorDacl(&m_descriptor, TRUE, nullptr, FALSE)) {}

CallerDescriptor::CallerDescriptor() {
    const Handle token = OpenCallerToken(TOKEN_QUERY);
    if (!token) return;
    m_user = QueryToken(token.Get(), TokenUser);
    m_group = QueryToken(token.Get(), TokenPrimaryGroup);
    if (m_user.empty() || m_group.empty()) return;

    const PSID owner = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
    const PSID group = reinterpret_cast<TOKEN_PRIMARY_GROUP*>(m_group.data())->PrimaryGroup;
    m_valid = InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
              SetSecurityDescriptorOwner(&m_descriptor, owner, FALSE) &&
              SetSecurityDescriptorGroup(&m_descriptor, group, FALSE);
}

Handle OpenCallerToken(DWORD access) {
    Handle token;
    if (!OpenThreadToken(GetCurrentThread(), access, TRUE, token.Put()) && GetLastError() == ERROR_NO_TOKEN) {
        OpenProcessToken(GetCurrentProcess(), access, token.Put());
    }
    return token;
}

Handle DuplicatePrimaryToken(HANDLE token, DWORD access) {
    HANDLE duplicate = nullptr;
    if (!DuplicateTokenEx(token, access, nullptr, SecurityImpersonation, TokenPrimary, &duplicate)) return {};
    return Handle(duplicate);
}

std::optional<std::string> CurrentUserName() {
    char name[1024] = {};
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size)) return std::nullopt;
    return FieldText(name);
}

}  // namespace tarnex
