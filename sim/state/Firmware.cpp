/*
 * Keeps the firmware's profiles, the user's dialog answer and the Application log as values of
 * registry nodes, so that simctl and other processes see the same state. Profile lists are read
 * and replaced whole, as runs of fixed-size records. Connect stores a profile before it associates
 * and raises the driver's events, and does neither if storing fails. Log changes are made under
 * the machine lock and then published, and a record's byte form is built from its values when it
 * is asked for.
 */
#include "sim/state/Firmware.h"

#include <ctime>

#include "platform/Text.h"
#include "sim/state/Profiles.h"

namespace sim {
namespace {

const DialogAnswer* FindAnswer(const std::string& name) {
    const auto answer = std::ranges::find(kDialogAnswers, name, &DialogAnswer::name);
    return answer != std::end(kDialogAnswers) ? answer : nullptr;
}

}  // namespace

std::vector<KD6FirmwareProfile> FirmwareProfiles(KD6ProfileKind kind) {
    const Bytes stored = Firmware().Child("Profiles").Data(KindName(kind)).value_or(Bytes());
    std::vector<KD6FirmwareProfile> profiles;
    // The number of profiles read so far gives the offset of the next one: after two, it is twice
    // the record size. The loop ends when no further record can be read, and a missing value gives
    // an empty list.
    while (const auto next = ReadRecord<KD6FirmwareProfile>(stored, profiles.size() * sizeof(KD6FirmwareProfile))) {
        profiles.push_back(*next);
    }
    return profiles;
}

void SetFirmwareProfiles(KD6ProfileKind kind, const std::vector<KD6FirmwareProfile>& profiles) {
    std::string stored;
    for (const KD6FirmwareProfile& profile : profiles) stored += BytesText(BytesOf(profile));
    // Replaces the whole list of that kind, so a caller who changes one profile has to pass the
    // others as well.
    Firmware().Child("Profiles").SetData(KindName(kind), TextBytes(stored));
}

std::string FirmwareListing() {
    std::string listing;
    for (const KD6ProfileKind kind : {eAdminProfiles, eUserProfiles}) {
        for (const auto& profile : FirmwareProfiles(kind)) {
            listing += Format("%s %s\n", KindName(kind), FieldText(profile.name));
        }
    }
    return listing;
}

bool Connect(const _QUELT_WLAN_PROFILE_V120& profile) {
    if (!StoreProfile(profile)) return false;
    Associate(profile);
    RaiseDriverEvent(LINK_UP);
    RaiseDriverEvent(DHCP_SUCCESS);
    return true;
}

bool ChooseDialogAnswer(const std::string& name) {
    // An unknown name is not stored, so the previous answer stays in force.
    if (FindAnswer(name)) Node("Dialog").Set("Answer", name);
    return FindAnswer(name);
}

const DialogAnswer& ChosenDialogAnswer() {
    const DialogAnswer* answer = FindAnswer(Node("Dialog").Text("Answer").value_or(""));
    // Falls back to the first answer if none was chosen or the stored name is not in the table.
    // The reference is to the constant table and stays valid.
    return answer ? *answer : kDialogAnswers[0];
}

void WriteLogRecord(const LogRecord& record) {
    // Without the lock two writers could read the same count and fill the same record. Numbers
    // start at 1, one above the count.
    const MachineLock lock;
    const Node stored = EventLog().Child(std::to_string(EventLog().Number("Count").value_or(0) + 1));
    stored.Set("Id", record.id);
    stored.Set("Source", record.source);
    stored.Set("Category", record.category);
    stored.Set("Time", static_cast<DWORD>(std::time(nullptr)) - record.ageSeconds);
    stored.Set("DataSize", record.dataSize);
    if (record.claimedLength) stored.Set("ClaimedLength", *record.claimedLength);
    // Raised after the values are written, so a reader who goes by the count does not come upon a
    // half-written record.
    EventLog().Add("Count", 1);
    Publish(kEventLogChannel, "");
}

Bytes LogRecordBytes(DWORD number) {
    const Node stored = EventLog().Child(std::to_string(number));
    // The source and the computer name follow the header directly, each with its terminating null.
    std::string names = stored.Text("Source").value_or("") + '\0' + "SANDBOX" + '\0';

    EVENTLOGRECORD header{};
    header.Reserved = 0x654C664C;  // "LfLe"
    header.RecordNumber = number;
    header.TimeGenerated = header.TimeWritten = stored.Number("Time").value_or(0);
    header.EventID = stored.Number("Id").value_or(0);
    header.EventType = EVENTLOG_INFORMATION_TYPE;
    header.EventCategory = static_cast<WORD>(stored.Number("Category").value_or(0));
    // There are no strings and no SID, so all three offsets point to the end of the names. With
    // the default source the names take 13 + 8 = 21 bytes after a header of 56, so the offset is
    // 77. Without data that is padded to 80, and the closing length makes 84.
    header.StringOffset = header.UserSidOffset = header.DataOffset = static_cast<DWORD>(sizeof header + names.size());
    header.DataLength = stored.Number("DataSize").value_or(0);

    // A record is padded to whole words, and ends with its length again.
    const DWORD length = (header.DataOffset + header.DataLength + 3) / 4 * 4 + sizeof(DWORD);
    // A claimed length changes the header alone; the buffer and the closing length keep the true
    // size.
    header.Length = stored.Number("ClaimedLength").value_or(length);
    Bytes record(length);
    // The inner copy returns the position after the header, which is where the names go. The data
    // and the padding stay zero.
    std::ranges::copy(names, std::ranges::copy(BytesOf(header), record.begin()).out);
    std::ranges::copy(BytesOf(length), record.end() - sizeof length);
    return record;
}

void ClearLog() {
    const MachineLock lock;
    for (const Node& record : EventLog().Children()) record.Erase();
    EventLog().Set("Count", DWORD{0});
    // Record numbers start again at 1 after clearing, so the count alone cannot tell a refilled
    // log from an old one. This number can.
    EventLog().Add("Generation", 1);
    Publish(kEventLogChannel, "");
}

}  // namespace sim
