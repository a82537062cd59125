#include "firmware/KD6Util.h"

#include "common/Trace.h"
#include "platform/Registry.h"
#include "platform/Security.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr REGSAM kOpenAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Packages and the suite's other programs use the same key sequence: these must never change.
constexpr uint8_t kKeyStart = 0x5A;
constexpr uint8_t kKeyStep = 0x17;

void ApplyKey(ByteSpan bytes) {
    uint8_t key = kKeyStart;
    for (uint8_t& byte : bytes) {
        byte ^= key;
        key = (key + kKeyStep) & 0x7F;
    }
}

// The key holds the firmware's account, so one that the service makes lets only SYSTEM and the Administrators in. One
// that exists keeps the rights that its installer gave it. Keys on the way to it that are missing are made first, with
// the rights they inherit: the suite's programs read their settings there.
LSTATUS CreateKey(CRegApi& key, HKEY root, const char* path) {
    AdminsOnlySecurity security;
    if (!security.Attributes()) return ERROR_INVALID_SECURITY_DESCR;
    const std::string_view whole(path);
    const size_t last = whole.rfind('\\');
    if (last == whole.npos) return key.CreateKey(root, path, KEY_WRITE, security.Attributes());
    CRegApi parent;
    if (const LSTATUS status = parent.CreateKey(root, std::string(whole.substr(0, last)), KEY_CREATE_SUB_KEY);
        status != ERROR_SUCCESS) {
        return status;
    }
    return key.CreateKey(parent.Get(), std::string(whole.substr(last + 1)), KEY_WRITE, security.Attributes());
}

}  // namespace

DWORD CKD6Util::GetDWORD(HKEY root, const char* path, const std::string& name, DWORD* value) const {
    *value = 0;
    CRegApi key;
    if (const LSTATUS status = key.OpenKey(root, path, kOpenAccess); status != ERROR_SUCCESS) return status;
    return key.QueryValue(name, *value);
}

DWORD CKD6Util::SetDWORD(HKEY root, const char* path, const std::string& name, DWORD value) const {
    CRegApi key;
    if (const LSTATUS status = CreateKey(key, root, path); status != ERROR_SUCCESS) return status;
    return key.SetValue(name, value);
}

DWORD CKD6Util::QueryString(HKEY root, const char* path, const std::string& name, std::string& text,
                            size_t capacity) const {
    CRegApi key;
    if (const LSTATUS status = key.OpenKey(root, path, kOpenAccess); status != ERROR_SUCCESS) {
        TRACE(kTraceNormal, "KD6Utl - QueryString [%s] - ERROR", name);
        return status;
    }
    text.clear();
    const LSTATUS status = key.QueryValue(name, text, capacity);
    const bool secret = EqualsNoCase(name, kAccountValue) || EqualsNoCase(name, kDefaultAccountValue);
    TRACE(kTraceNormal, "KD6Utl - QueryString [%s] %s", name, secret ? kAccountMask : text.c_str());
    return status;
}

DWORD CKD6Util::SetString(HKEY root, const char* path, const std::string& name, const std::string& text) const {
    CRegApi key;
    if (const LSTATUS status = CreateKey(key, root, path); status != ERROR_SUCCESS) return status;
    // The registry adds the terminator by itself when it finds one right behind the data.
    const std::string unterminated = text + '.';
    return key.SetValue(name, REG_SZ, TextBytes(unterminated).first(text.size()));
}

bool CKD6Util::SplitAccount(std::string& user, std::string& password, std::string_view account) const {
    const size_t separator = account.find(';');
    if (separator == account.npos) return false;
    user = account.substr(0, separator);
    password = account.substr(separator + 1);
    return true;
}

DWORD CKD6Util::LastError() const {
    const DWORD error = GetLastError();
    TRACE(kTraceNormal, "KD6Utl - LastError [%d]", error);
    return error;
}

std::string CKD6Util::Encode(std::string_view text) const {
    Bytes bytes(text.begin(), text.end());
    ApplyKey(bytes);
    return ToHex(bytes, HexCase::Lower);
}

std::string CKD6Util::Decode(std::string_view encoded) const {
    const size_t count = encoded.size() / 2;
    TRACE(kTraceNormal, "KD6Utl - Decode (%d) %s", static_cast<int>(count), kAccountMask);
    Bytes bytes = FromHex(encoded.substr(0, 2 * count)).value_or(Bytes());
    const WipeOnExit wipe(bytes);
    ApplyKey(bytes);
    return {bytes.begin(), std::ranges::find(bytes, 0)};
}

}  // namespace tarnex
