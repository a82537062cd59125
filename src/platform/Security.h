#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Handle.h"

namespace tarnex {

// Attributes of an object that everyone may use (a null DACL), with an inheritable handle.
class OpenSecurity {
public:
    OpenSecurity();
    OpenSecurity(const OpenSecurity&) = delete;
    OpenSecurity& operator=(const OpenSecurity&) = delete;

    explicit operator bool() const { return m_valid; }
    SECURITY_ATTRIBUTES* Attributes() { return &m_attributes; }

private:
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{sizeof m_attributes, &m_descriptor, TRUE};
    bool m_valid;
};

// A descriptor without a DACL whose owner and group are those of the caller's token.
class CallerDescriptor {
public:
    CallerDescriptor();
    CallerDescriptor(const CallerDescriptor&) = delete;
    CallerDescriptor& operator=(const CallerDescriptor&) = delete;

    // Null when the token could not be read.
    PSECURITY_DESCRIPTOR Get() { return m_valid ? &m_descriptor : nullptr; }

private:
    std::vector<uint8_t> m_user;
    std::vector<uint8_t> m_group;
    SECURITY_DESCRIPTOR m_descriptor{};
    bool m_valid = false;
};

// Attributes that let only SYSTEM and the Administrators in, with full access that the objects below inherit, and
// nothing from the parent. The handle is not inheritable.
class AdminsOnlySecurity {
public:
    AdminsOnlySecurity();
    AdminsOnlySecurity(const AdminsOnlySecurity&) = delete;
    AdminsOnlySecurity& operator=(const AdminsOnlySecurity&) = delete;

    // Null when the descriptor could not be built: nothing is then to be created with default rights instead.
    SECURITY_ATTRIBUTES* Attributes() { return m_valid ? &m_attributes : nullptr; }

private:
    std::vector<uint8_t> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{sizeof m_attributes, &m_descriptor, FALSE};
    bool m_valid = false;
};

// Whether the open file or folder is owned by SYSTEM, the Administrators or the process's own account, and lets no one
// else in. The handle needs READ_CONTROL.
bool IsAdminsOnly(HANDLE object);
// Whether the open file or folder is owned by SYSTEM, the Administrators or the process's own account. The handle needs
// READ_CONTROL.
bool IsTrustedOwner(HANDLE object);
// The same, and nothing when the owner could not be read.
std::optional<bool> HasTrustedOwner(HANDLE object);

// The thread's token, or the process's when the thread has none.
Handle OpenCallerToken(DWORD access);

// A primary token at the impersonation level "impersonate".
Handle DuplicatePrimaryToken(HANDLE token, DWORD access);

// The account that the calling thread runs as.
std::optional<std::string> CurrentUserName();

}  // namespace tarnex
