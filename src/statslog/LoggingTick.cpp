// What one pass writes: the information blocks, the marks of a change of association, and a row.
#include <mbstring.h>

#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "statslog/LoggingFile.h"

namespace tarnex {
namespace {

// Turns one tick into HTML at the end of the open log. UpdateLog compares the current network with
// m_lastProfile; the start and the end of a change each write their mark, and a tick without a
// change adds a row or closes a log whose time is up. m_headWritten and m_blocksWritten keep the
// opening blocks from being written twice. WriteConnectionInfo renews m_lastProfile, so what it
// reads also decides whether the next tick sees a change.
constexpr size_t kMaxSsidLength = 32;

// Anyone in radio range chooses an SSID, and an administrator's browser shows it.
std::string Escaped(std::string_view text) {
    std::string html;
    for (const char c : text) {
        switch (c) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            default: html += c;
        }
    }
    return html;
}

// Every text of a block goes through here.
std::string Line(FormatFor<std::string> format, std::string_view text) { return Format(format, Escaped(text)); }

std::string ShownSsid(const QUELT_WLAN_PROFILE& profile) {
    // An empty name, or one that begins with an unprintable byte, is shown as blank. The cast
    // keeps bytes above 127 from turning into negative values.
    if (!_ismbcprint(static_cast<unsigned char>(profile.szESSID[0]))) return "";
    // Cut before Line escapes it, so no entity is split: 32 ampersands still come out whole, as
    // 160 characters.
    return FieldText(profile.szESSID).substr(0, kMaxSsidLength);
}

const char* ModeText(ProfileOpMode mode) {
    return mode == eInfrastructure ? "Infrastructure (AP)" : mode == eAdhoc ? "Ad Hoc (Peer-to-Peer)" : "";
}

std::string WithTimeOfDay(FormatFor<int, int, int> format) {
    const SYSTEMTIME now = Clock::LocalTime();
    return Format(format, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace

bool CLoggingFile::UpdateLog(int* status) {
    if (!HasAdapter() && !InitAdapter()) return false;
    *status = kLogGoesOn;
    // A tick that finds another one unfinished does nothing. A return added further down must set
    // the flag again, or later ticks would stay idle until ResetLogState.
    if (!std::exchange(m_tickIdle, false)) return true;

    const bool changed = CheckConnectionChange();
    // Such a tick skips IsLogTimeExpired, so the count widens the gap allowed there: with a
    // LogFreq of 10, one of them makes it 30 seconds instead of 20. Tested before
    // WriteChangeOfAssociation, which sets m_headWritten itself.
    if (changed && m_headWritten) ++m_untimedTicks;
    // Only a switch writes a mark: ticks that see change, change, no change write "Unassociated",
    // nothing, then "Associated".
    if (std::exchange(m_lastChange, changed) != changed) WriteChangeOfAssociation(changed);

    if (!changed && m_file) {
        // Comes before the row because it also records the elapsed time and may write the standby
        // mark, which belongs above the row.
        if (IsLogTimeExpired()) {
            CloseLogFile(true);
            *status = kLogExpired;
        } else {
            if (!m_headWritten) {
                WriteInformationBlocks();
                BeginTable();
            }
            WriteRow(m_table);
        }
    }
    m_tickIdle = true;
    return true;
}

bool CLoggingFile::CheckConnectionChange() {
    uint32_t state = 0;
    if (HasAdapter()) GetAssociationState(m_adapter.id, &state);
    // Losing the connection is not a change in itself, and m_lastProfile is kept here.
    if (state != kAssociated) return false;

    auto profile = Ask(GetActiveProfile);
    // Declared after the profile, so that it is destroyed first, while the record still exists.
    const WipeOnExit wipe(profile);
    // Moving between access points that share name, mode and algorithm is no change.
    if (FieldText(profile.szESSID) == FieldText(m_lastProfile.szESSID) && profile.eOpMode == m_lastProfile.eOpMode &&
        profile.eAlgorithm == m_lastProfile.eAlgorithm) {
        return false;
    }
    // Remembered at once, so the next tick on the same network reports no change and thereby
    // begins the new table.
    m_lastProfile = profile;
    return true;
}

// A roam takes two ticks: the one that sees the new network ends the old table, the next one begins the new table.
void CLoggingFile::WriteChangeOfAssociation(bool changed) {
    if (changed) {
        // A new log whose first tick finds a network has no blocks yet. The date goes first,
        // because DayInLog looks for it near the start of the file.
        if (!m_blocksWritten) {
            WriteDateTimeBlock();
            WriteAdapterInfo();
        }
        WriteUnassociatedRow();
        // No table head exists yet, but this keeps UpdateLog from writing the blocks again;
        // BeginTable follows once the network has settled.
        m_headWritten = true;
        return;
    }
    if (IsSameAdapter()) {
        WriteAssociatedRow();
    } else {
        // With another adapter, its block takes the place of the "Associated" row, and its address
        // becomes the one to compare with.
        m_adapterMac = GetAdapterMacString();
        WriteAdapterInfo();
    }
    WriteConnectionInfo();
    BeginTable();
}

void CLoggingFile::BeginTable() {
    // Called for its side effect: it sets m_table, which the head and the rows after it must
    // share.
    GetBandString();
    AppendTableHead(m_table);
    m_headWritten = true;
}

void CLoggingFile::WriteInformationBlocks() {
    WriteDateTimeBlock();
    WriteAdapterInfo();
    WriteConnectionInfo();
}

void CLoggingFile::WriteDateTimeBlock() {
    if (!m_file) return;
    const SYSTEMTIME now = Clock::LocalTime();
    m_file.Write(
        "<tr><td><p align=left><font size=4><strong>Date and Time:<br></strong></font>" +
        Format("<tr><td><p align=left><i>Date:</i> %02d/%02d/%04d</p></td></tr>", now.wMonth, now.wDay, now.wYear) +
        Format("<tr><td><p align=left><i>Time:</i> %02d:%02d</p></td></tr>", now.wHour, now.wMinute));
    // Taken from the same clock reading as the block, so the dated file name agrees with the date
    // in the log even around midnight.
    m_baseName = BaseNameOfDay(now);
    Clock::Pause(10);
}

void CLoggingFile::WriteAdapterInfo() {
    m_blocksWritten = true;
    if (!m_file) return;
    RefreshIpAddress();
    std::string html = "<tr><td align=left><p align=left><font size=4><strong>Adapter Information:<br></strong></font>";
    html += Line("<tr><td><p align=left><i>Name:</i> %s</p></td></tr>", FieldText(m_adapter.name));
    html += Line("<tr><td><p align=left><i>MAC Address:</i> %s</p></td></tr>", GetAdapterMacString());
    html += Line("<tr><td><p align=left><i>IP Address:</i> %s</p></td></tr>", m_ipAddress);
    html += Line("<tr><td><p align=left><i>Driver Version:</i> %s</p></td></tr>", GetDriverVersionString());
    html += Line("<tr><td><p align=left><i>Firmware Version:</i> %s</p></td></tr>", GetFirmwareVersionString());
    m_file.Write(html);
}

void CLoggingFile::WriteConnectionInfo() {
    if (!m_file) return;
    const KovraConnectionInfo connection = Ask(GetConnectionInfo);
    std::string mode, accessPoint, security, band;
    // Without a connection the profile stays empty, so the SSID line is blank and the next named
    // network counts as a change.
    m_lastProfile = {};
    if (connection.connected) {
        mode = ModeText(connection.mode);
        accessPoint = AccessPointText(connection);
        GetActiveProfile(m_adapter.id, &kHeaderOf<_QUELT_WLAN_PROFILE_V120>, &m_lastProfile);
        security = GetSecurityString(connection.cipher);
        band = GetBandString();
    }

    std::string html =
        "<tr><td align=left><p align=left><font size=4><strong>Connection Information:<br></strong></font>";
    html += Line("<tr><td><p align=left><i>Operating Mode:</i> %s</p></td></tr>", mode);
    html += Line("<tr><td><p align=left><i>AP MAC Address:</i> %s</p></td></tr>", accessPoint);
    html += Line("<tr><td><p align=left><i>Network Name (SSID):</i> %s</p></td></tr>", ShownSsid(m_lastProfile));
    html += Line("<tr><td><p align=left><i>Security:</i> %s</p></td></tr>", security);
    html += Line("<tr><td><p align=left><i>Band:</i> %s</p></td></tr>", band);
    // Channel 6 is shown as "06"; without a connection the cell is blank rather than "00".
    html += connection.connected
                ? Format("<tr><td><p align=left><i>Channel:</i> %02d</p></td></tr>", connection.channel)
                : Line("<tr><td><p align=left><i>Channel:</i> %s</p></td></tr>", "");
    m_file.Write(html);
}

void CLoggingFile::WriteUnassociatedRow() {
    if (!m_file) return;
    const std::string row = WithTimeOfDay(
        "<tr><td><p align=center><font size=4><strong>Unassociated  @ %02d:%02d:%02d <br></strong></font></td></tr>");
    // The closing tags end the table that the rows so far belong to, so the mark stands between
    // two tables.
    m_file.Write(kEndOfTable + row);
}

void CLoggingFile::WriteAssociatedRow() {
    if (!m_file) return;
    const std::string row = WithTimeOfDay(
        "<tr><td><p align=center><font size=4><strong>Associated  @ %02d:%02d:%02d <br></strong></font></td></tr>");
    m_file.Write(kEndOfTable + row);
}

}  // namespace tarnex
