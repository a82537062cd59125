#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Handle.h"

namespace tarnex {

// One open registry key. Operations give a Win32 status, and a failed query leaves its output as it was.
class CRegApi {
public:
    LSTATUS OpenKey(HKEY parent, const std::string& path, REGSAM access);
    // A key that is made here gets `security`; one that exists keeps its own.
    LSTATUS CreateKey(HKEY parent, const std::string& path, REGSAM access, SECURITY_ATTRIBUTES* security = nullptr);
    void CloseKey() { m_key.Close(); }

    explicit operator bool() const { return static_cast<bool>(m_key); }
    HKEY Get() const { return m_key.Get(); }

    LSTATUS QueryValue(const std::string& name, DWORD& value) const;
    // A text that would not fit `capacity` bytes with its terminator gives ERROR_MORE_DATA. The stored data need not
    // be terminated.
    LSTATUS QueryValue(const std::string& name, std::string& text, size_t capacity) const;
    // The data of a value of any type.
    LSTATUS QueryValue(const std::string& name, Bytes& data, DWORD* type = nullptr) const;

    LSTATUS SetValue(const std::string& name, DWORD value) const;
    LSTATUS SetValue(const std::string& name, const std::string& text) const;
    LSTATUS SetValue(const std::string& name, DWORD type, ByteView data) const;
    LSTATUS DeleteValue(const std::string& name) const;

    std::vector<std::string> SubKeys() const;

private:
    Owned<HKEY, RegCloseKey> m_key;
};

// Deletes a key with everything below it.
LSTATUS DeleteKeyTree(HKEY parent, const std::string& path);

// One value under HKEY_LOCAL_MACHINE.
std::optional<DWORD> ReadMachineDword(const std::string& path, const std::string& name);
std::optional<std::string> ReadMachineText(const std::string& path, const std::string& name,
                                           size_t capacity = MAX_PATH);

}  // namespace tarnex
