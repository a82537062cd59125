#include "package/UpgradeCodeKey.h"

#include "platform/Path.h"
#include "platform/Registry.h"

namespace tarnex {
namespace {

constexpr char kUpgradeCodesKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes";
// Both in the installer's packed form.
constexpr char kUpgradeCode[] = "7D3A91C45E08B6F4A92C1B07E6D5F381";
constexpr char kProductCode[] = "2B84F60D9C17E3A4B85D70C2A19E46F5";

}  // namespace

LSTATUS SetUpgradeCodeKey() {
    CRegApi key;
    const LSTATUS status =
        key.CreateKey(HKEY_LOCAL_MACHINE, JoinPath(kUpgradeCodesKey, kUpgradeCode), KEY_WRITE | KEY_WOW64_64KEY);
    return status == ERROR_SUCCESS ? key.SetValue(kProductCode, std::string()) : status;
}

LSTATUS DeleteUpgradeCodeKey() {
    CRegApi key;
    const LSTATUS status = key.OpenKey(HKEY_LOCAL_MACHINE, kUpgradeCodesKey, DELETE | KEY_WOW64_64KEY);
    return status == ERROR_SUCCESS ? RegDeleteKeyA(key.Get(), kUpgradeCode) : status;
}

}  // namespace tarnex
