// The synchronisation's debug log. No account and no key may ever be handed to it.
#pragma once

#include <string>
#include <string_view>

#include "platform/Format.h"
#include "suite/WlanProfile.h"
#include "suite/Zmglink.h"

namespace tarnex {

// The log is on for as long as this file exists.
constexpr char kSyncLogPath[] = "c:\\ZMGSync.txt";

void WriteSyncLog(const std::string& text);

template <class... Args>
void SyncLog(FormatFor<Args...> format, const Args&... arguments) {
    WriteSyncLog(Format(format, arguments...));
}

void LogSeparator();

void ZmglinkLogCallback(const char* place, int line, void* reserved, const char* message);

struct Dot1xEvent {
    uint8_t reserved0[8];
    uint64_t code;
    uint8_t reserved16[1024];
};
static_assert(sizeof(Dot1xEvent) == 1040);

void Dot1xCallback(const Dot1xEvent* event);

// At most 63 characters, with an "x" for the first and for every second one after it.
std::string MaskText(std::string_view text);

void DumpWlanProfile(const QUELT_WLAN_PROFILE& profile);
void DumpWifiSettings(const KD6FirmwareProfile& record, const std::string& user);
void DumpStoreEntry(const KD6ProfileEntry& entry);
void DumpStore(const KD6ProfileList& list, const char* caption);

}  // namespace tarnex
