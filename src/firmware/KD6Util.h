#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarnex {

// The synchronisation's key under HKEY_LOCAL_MACHINE, and its values.
constexpr char kKD6Key[] = "Software\\Quelt\\Dadavavu\\KD6";
constexpr char kEnableValue[] = "iZMGe";
constexpr char kHostValue[] = "iZMGh";
constexpr char kAccountValue[] = "iZMGa";
constexpr char kHistorySlotValue[] = "iZMGpN";
constexpr char kDefaultAccountValue[] = "DefaultAccount";

// Stands for the firmware's account in every trace and log line. The encoded form hides nothing, so it is masked too.
constexpr char kAccountMask[] = "********";

// The small helpers of the profile synchronisation. The registry operations give a Win32 status.
class CKD6Util {
public:
    // `value` is 0 after a failure.
    DWORD GetDWORD(HKEY root, const char* path, const std::string& name, DWORD* value) const;
    DWORD SetDWORD(HKEY root, const char* path, const std::string& name, DWORD value) const;
    // `capacity` counts the terminator. A value that is missing or does not fit gives an empty text.
    DWORD QueryString(HKEY root, const char* path, const std::string& name, std::string& text, size_t capacity) const;
    // Stores the text without a terminator.
    DWORD SetString(HKEY root, const char* path, const std::string& name, const std::string& text) const;

    // Splits at the first ";". Without one, the outputs stay as they were.
    bool SplitAccount(std::string& user, std::string& password, std::string_view account) const;

    // Traces the thread's last error and gives it.
    DWORD LastError() const;

    // The form in which the account is stored and in which packages deliver it.
    std::string Encode(std::string_view text) const;
    // Empty for what is not hexadecimal.
    std::string Decode(std::string_view encoded) const;
};

inline constexpr CKD6Util g_KD6Util;

}  // namespace tarnex
