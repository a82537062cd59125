// The management firmware, the user who is asked about it, and the Application log.
//
// The web-services library journals its changes:
//   ZmglinkAddProfile admin|user NAME     ZmglinkUpdateProfile admin|user NAME     ZmglinkDeleteProfile admin|user NAME
//   ZmglinkSetLogCallback set|none
// and the device "PAXI request" and, once the host has let go of it, "PAXI closed".
#pragma once

#include "sim/state/Wireless.h"
#include "suite/Zmglink.h"

namespace sim {

// sim/machine/Firmware.reg shows the account and the enable bits. The other values are optional:
//   "Absent"         a flag: there is no device, and the web services do not answer
//   "Silent"         a flag: the device takes requests and answers none
//   "Reply"          bytes that the device answers in place of the true reply
//   "MaxMessage"     the longest message, as the driver reports it
//   "Version"        the library's
//   "ClaimedCount"   makes the library's lists lie about their length
//   "Decisions"      counts the profiles that were written, and the dialogs that did not accept theirs
// The driver's two control codes fail as "PaxiGetVersion" and "PaxiConnectClient".
inline Node Firmware() { return Node("Firmware"); }

inline const char* KindName(KD6ProfileKind kind) { return kind == eAdminProfiles ? "admin" : "user"; }
std::vector<KD6FirmwareProfile> FirmwareProfiles(KD6ProfileKind kind);
void SetFirmwareProfiles(KD6ProfileKind kind, const std::vector<KD6FirmwareProfile>& profiles);
// A line for each profile, the administrator's first: "admin NAME" or "user NAME".
std::string FirmwareListing();

// Stores the profile and associates with it, and the driver reports LINK_UP and DHCP_SUCCESS.
bool Connect(const _QUELT_WLAN_PROFILE_V120& profile);

struct DialogAnswer {
    const char* name;
    const char* event;  // null for a dialog that stays open
    bool accepts;
};

// The first is the answer of a new sandbox.
constexpr DialogAnswer kDialogAnswers[] = {
    {"accept", "Global\\KD6_DLG_ACCEPT_THIS_ONE", true},
    {"accept-all", "Global\\KD6_DLG_ACCEPT_ALL", true},
    {"reject", "Global\\KD6_DLG_REJECT_THIS_ONE", false},
    {"reject-all", "Global\\KD6_DLG_REJECT_ALL", false},
    {"none", nullptr, false},
};

// False for a name that is not in the table.
bool ChooseDialogAnswer(const std::string& name);
const DialogAnswer& ChosenDialogAnswer();

// "Count" records, each in the subkey of its number. "Generation" counts how often the log was cleared.
inline Node EventLog() { return Node("EventLog"); }
constexpr char kEventLogChannel[] = "EventLog";

struct LogRecord {
    DWORD id;
    std::string source = "Quelt(R) ZMG";
    WORD category = 1;
    // How long ago it was generated.
    DWORD ageSeconds = 0;
    DWORD dataSize = 0;
    // In place of the true length in the record's header.
    std::optional<DWORD> claimedLength = {};
};

void WriteLogRecord(const LogRecord& record);
// The record of that number as a reader gets it: an EVENTLOGRECORD and what follows it.
Bytes LogRecordBytes(DWORD number);
void ClearLog();

}  // namespace sim
