// The logged adapter, and what the log says about it.
#define TRACE_SOURCE "statslog/LoggingFile.cpp"

#include "common/Trace.h"
#include "platform/Text.h"
#include "Resource.h"
#include "statslog/LoggingFile.h"
#include "suite/AdapterList.h"

namespace tarnex {
namespace {

// Each byte gives two upper-case digits with a leading zero, so 0x0A becomes "0A" and the text is
// 17 characters long.
std::string MacText(const uint8_t (&mac)[6]) {
    return Format("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

}  // namespace

// Takes the last adapter of the list as the logged one. When the list cannot be had or is empty,
// it returns false before m_adapter is touched.
bool CLoggingFile::InitAdapter() {
    try {
        const AdapterList list;
        if (list.Status() != 0 || !list.Get()) {
            TRACE(list.Status() != 0 ? kTraceNormal : kTraceWarning, "InitAdapter() GetAdapter Failed\n");
            return false;
        }
        if (list.Adapters().empty()) return false;
        m_adapter = list.Adapters().back();
        return true;
    } catch (...) {
        TRACE(kTraceNormal, "EXCEPTION: CLoggingFile::InitAdapter()");
        return false;
    }
}

std::string CLoggingFile::GetAdapterMacString() const { return HasAdapter() ? MacText(m_adapter.mac) : "Error"; }

std::string CLoggingFile::GetApMacString() const { return MacText(Ask(GetConnectionInfo).bssid); }

// An ad hoc network has no access point, so a zero address is logged without asking for the BSSID.
std::string CLoggingFile::AccessPointText(const KovraConnectionInfo& connection) const {
    return connection.mode == eAdhoc ? "00:00:00:00:00:00" : GetApMacString();
}

// The key length is not told: 40-bit and 104-bit keys of one kind give the same text.
std::string CLoggingFile::GetSecurityString(uint32_t cipher) {
    switch (cipher) {
        case eNoWep: return "No Security";
        case eWep40bit:
        case eWep104bit: return "Enabled (WEP encryption)";
        case eCkip40bit:
        case eCkip104bit: return "Enabled (WEP/CKIP encryption)";
        case eTkip: return "Enabled (TKIP encryption)";
        case eCcmp: return "Enabled (AES - CCMP encryption)";
        default: return "Unknown";
    }
}

// Besides giving the text, this chooses m_table. It stays at FiveGHz unless the adapter's radio
// goes by phy and the phy is 11b or 11g: eRadio80211 returns "802.11" with FiveGHz whatever the
// phy, while eRadio80211ByPhy with ePhy11g returns "802.11g" with Dot11g.
std::string CLoggingFile::GetBandString() {
    m_table = Table::FiveGHz;
    const KovraPhy phy = Ask(GetConnectionInfo).phy;
    switch (HasAdapter() ? m_adapter.radioTechnology : 0) {
        case eRadio80211: return "802.11";
        case eRadio80216: return "802.16";
        case eRadio80211ByPhy: break;
        default: return "???";
    }
    switch (phy) {
        case ePhy11a: return "802.11a";
        case ePhy11b: m_table = Table::Dot11b; return "802.11b";
        case ePhy11g: m_table = Table::Dot11g; return "802.11g";
        default: return "Unknown";
    }
}

std::string CLoggingFile::GetDriverVersionString() const {
    KovraVersionInfo versions{};
    if (GetVersionInfo(m_adapter.id, &kHeaderOf<KovraVersionInfo>, &versions) != 0) return "Error";
    return FieldText(versions.driver);
}

std::string CLoggingFile::GetFirmwareVersionString() const {
    const KovraPhy phy = Ask(GetConnectionInfo).phy;
    const KovraVersionInfo versions = Ask(GetVersionInfo);
    // The firmware texts are indexed from ePhy11a, which gives 0. The range test must come first,
    // as it keeps any other phy from indexing outside them.
    return phy >= ePhy11a && phy <= ePhy11g ? FieldText(versions.firmware[phy - ePhy11a]) : "Unknown";
}

std::string CLoggingFile::GetIpAddressString() {
    // Without an adapter no profile is fetched, and the text comes from what m_lastProfile already
    // holds.
    if (HasAdapter()) GetActiveProfile(m_adapter.id, &kHeaderOf<_QUELT_WLAN_PROFILE_V120>, &m_lastProfile);
    return FieldText(m_lastProfile.StaticIp);
}

std::string CLoggingFile::GetBusTypeString() const {
    switch (Ask(GetBusInfo).type) {
        case eBusPcmcia: return "PCMCIA";
        case eBusPci: return "PCI";
        case eBusCardBus: return "CARDBUS";
        default: return "Unknown";
    }
}

std::string CLoggingFile::GetInRangeString() const { return LoadResourceText(m_instance, IDS_LOG_IN_RANGE); }

}  // namespace tarnex
