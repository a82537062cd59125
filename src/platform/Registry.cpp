#include "platform/Registry.h"

#include <algorithm>

#include "platform/Text.h"

namespace tarnex {

LSTATUS CRegApi::OpenKey(HKEY parent, const std::string& path, REGSAM access) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExA(parent, path.c_str(), 0, access, &key);
    m_key = decltype(m_key)(status == ERROR_SUCCESS ? key : nullptr);
    return status;
}

LSTATUS CRegApi::CreateKey(HKEY parent, const std::string& path, REGSAM access, SECURITY_ATTRIBUTES* security) {
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, security, &key, nullptr);
    m_key = decltype(m_key)(status == ERROR_SUCCESS ? key : nullptr);
    return status;
}

LSTATUS CRegApi::QueryValue(const std::string& name, DWORD& value) const {
    Bytes data;
    DWORD type = REG_NONE;
    if (const LSTATUS status = QueryValue(name, data, &type); status != ERROR_SUCCESS) return status;
    if ((type != REG_DWORD && type != REG_BINARY) || data.size() != sizeof value) return ERROR_INVALID_DATA;
    value = *ReadRecord<DWORD>(data);
    return ERROR_SUCCESS;
}

LSTATUS CRegApi::QueryValue(const std::string& name, std::string& text, size_t capacity) const {
    Bytes data;
    DWORD type = REG_NONE;
    if (const LSTATUS status = QueryValue(name, data, &type); status != ERROR_SUCCESS) return status;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    std::string stored(FieldView(data));
    if (stored.size() >= capacity) return ERROR_MORE_DATA;
    text = std::move(stored);
    return ERROR_SUCCESS;
}

LSTATUS CRegApi::QueryValue(const std::string& name, Bytes& data, DWORD* type) const {
    Bytes stored;
    DWORD size = 256;
    LSTATUS status;
    do {
        stored.resize(size);
        status = RegQueryValueExA(Get(), name.c_str(), nullptr, type, stored.data(), &size);
    } while (status == ERROR_MORE_DATA && size > stored.size());
    if (status != ERROR_SUCCESS) return status;
    stored.resize(size);
    data = std::move(stored);
    return ERROR_SUCCESS;
}

LSTATUS CRegApi::SetValue(const std::string& name, DWORD value) const {
    return SetValue(name, REG_DWORD, BytesOf(value));
}

LSTATUS CRegApi::SetValue(const std::string& name, const std::string& text) const {
    return SetValue(name, REG_SZ, TextBytes({text.c_str(), text.size() + 1}));
}

LSTATUS CRegApi::SetValue(const std::string& name, DWORD type, ByteView data) const {
    return RegSetValueExA(Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
}

LSTATUS CRegApi::DeleteValue(const std::string& name) const { return RegDeleteValueA(Get(), name.c_str()); }

std::vector<std::string> CRegApi::SubKeys() const {
    std::vector<std::string> names;
    for (;;) {
        char name[512];
        DWORD length = sizeof name;
        const auto index = static_cast<DWORD>(names.size());
        if (RegEnumKeyExA(Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

LSTATUS DeleteKeyTree(HKEY parent, const std::string& path) {
    CRegApi key;
    if (const LSTATUS status = key.OpenKey(parent, path, KEY_READ); status != ERROR_SUCCESS) return status;
    for (const auto& child : key.SubKeys()) DeleteKeyTree(key.Get(), child);
    key.CloseKey();
    return RegDeleteKeyA(parent, path.c_str());
}

std::optional<DWORD> ReadMachineDword(const std::string& path, const std::string& name) {
    CRegApi key;
    DWORD value = 0;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
    if (key.QueryValue(name, value) != ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::optional<std::string> ReadMachineText(const std::string& path, const std::string& name, size_t capacity) {
    CRegApi key;
    std::string text;
    if (key.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
    if (key.QueryValue(name, text, capacity) != ERROR_SUCCESS) return std::nullopt;
    return text;
}

}  // namespace tarnex
