#include "firmware/KD6Log.h"

#include <mutex>

#include "firmware/KD6Lists.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Security.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

// Each table is indexed by the value that it names.
constexpr const char* kKeyForms[] = {"eHexKey", "ePassphrase"};
constexpr const char* kCiphers[] = {"Unknown",     "NoWep",        "WEP 40", "WEP 104",
                                    "WEP/CKIP 40", "WEP/CKIP 104", "TKIP",   "AES - CCMP"};
constexpr const char* kAuthModes[] = {"UnknownAuth", "Open", "Shared", "WPA", "WPA_PSK", "WPA2", "WPA2_PSK", "CCX"};
constexpr const char* kFirmwareAuthentications[] = {"Unknown",   "Other",          "OpenSystem",
                                                    "SharedKey", "WPAPSK",         "WPAIEEE802_1x",
                                                    "WPA2PSK",   "WPA2IEEE802_1x", "DMTFReserved"};
constexpr const char* kFirmwareEncryptions[] = {"Unknown", "Other", "WEP", "TKIP", "CCMP", "None", "Reserved"};

const char* NameOf(std::span<const char* const> names, uint32_t value) {
    return value < names.size() ? names[value] : "Unknown";
}

void DumpEntryLine(const std::string& name, const std::string& ssid, uint32_t priority, const std::string& user) {
    SyncLog("KD6Eng - Name/ SSID     : %-12.12s %-12.12s %02d (%s)", name, ssid, priority, user);
}

CriticalSection g_logLock;

// Any user may be able to create the file, so the service appends only to a file of its own name: never through a
// link to another one, which the service would otherwise write to with its own rights.
File OpenSyncLog() {
    return File::OpenPlain(kSyncLogPath, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           OPEN_EXISTING);
}

}  // namespace

void WriteSyncLog(const std::string& text) {
    // Callers often log a failure before they look at its reason.
    const DWORD error = GetLastError();
    if (const File log = OpenSyncLog()) {
        const SYSTEMTIME now = Clock::LocalTime();
        const std::string time = Format("%02d:%02d:%02d.%03d", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
        const std::string line = Format("%s (%s): %s\r\n", time, CurrentUserName().value_or(""), text);
        const std::lock_guard lock(g_logLock);
        log.Write(line);
    }
    SetLastError(error);
}

void LogSeparator() { SyncLog("KD6Eng : -----------------------------------------"); }

void ZmglinkLogCallback(const char* place, int line, void*, const char* message) {
    SyncLog("%s @%s(%d)", message ? message : "", place ? place : "", line);
}

void Dot1xCallback(const Dot1xEvent* event) {
    if (!event || event->code == 0) return;
    SyncLog("KD6Eng - CKD6ProfileSync::Dot1xCallback %d <info only>", static_cast<int>(event->code));
}

std::string MaskText(std::string_view text) {
    std::string masked(text.substr(0, 63));
    for (size_t i = 0; i < masked.size(); i += 2) masked[i] = 'x';
    return masked;
}

void DumpWlanProfile(const QUELT_WLAN_PROFILE& profile) {
    LogSeparator();
    SyncLog("KD6Eng : szProfileName  %s", FieldText(profile.szProfileName));
    SyncLog("KD6Eng : szESSID  %s", FieldText(profile.szESSID));
    SyncLog("KD6Eng : dwOptions  %x", profile.dwOptions);
    SyncLog("KD6Eng : dwProfileType  %x", profile.dwProfileType);
    SyncLog("KD6Eng : eOpMode  %x", profile.eOpMode);
    SyncLog("KD6Eng : bDot1xEnabled  %x", profile.bDot1xEnabled);
    SyncLog("KD6Eng : bDhcpEnabled  %x", profile.bDhcpEnabled);
    SyncLog("KD6Eng : usKeyID  %x", profile.usKeyID);
    SyncLog("KD6Eng : sPskUserAlgorithm  %s", NameOf(kKeyForms, profile.sPskUserAlgorithm));
    SyncLog("KD6Eng : eUserAlgorithm  %s", NameOf(kKeyForms, profile.eUserAlgorithm));
    SyncLog("KD6Eng : eAlgorithm  %s", NameOf(kCiphers, profile.eAlgorithm));
    SyncLog("KD6Eng : eAuthMode  %s", NameOf(kAuthModes, profile.eAuthMode));
    LogSeparator();
}

void DumpWifiSettings(const KD6FirmwareProfile& record, const std::string& user) {
    SyncLog("KD6Eng : ---------------------------------------- DumpWifiSettings");
    SyncLog("KD6Eng - KeyIndex       : %d", record.keyIndex);
    DumpEntryLine(FieldText(record.name), FieldText(record.ssid), record.priority, user);
    SyncLog("KD6Eng - Auth/Encryption: %-12.12s %-12.12s", NameOf(kFirmwareAuthentications, record.authentication),
            NameOf(kFirmwareEncryptions, record.encryption));
}

void DumpStoreEntry(const KD6ProfileEntry& entry) {
    DumpEntryLine(FieldText(entry.name), FieldText(entry.ssid), entry.priority, FieldText(entry.user));
}

void DumpStore(const KD6ProfileList& list, const char* caption) {
    SyncLog("KD6Eng : ----------------------------------------- [%02d] %s", list.count, caption);
    for (const KD6ProfileEntry& entry : EntriesOf(list)) DumpStoreEntry(entry);
}

}  // namespace tarnex
