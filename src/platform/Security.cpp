#include "platform/Security.h"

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

}  // namespace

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
