// Applying a package's adapter settings, which the package and the driver number differently.
#include <span>

#include "package/ImportLog.h"
#include "package/ItImport.h"
#include "platform/Format.h"
#include "suite/KovraAdapterSettings.h"

namespace tarnex {
namespace {

// The administrator has left the setting as it is.
constexpr uint32_t kUndefined = 99;

// The driver's value for the package's; nothing for one that is not allowed.
using DriverValue = std::optional<uint32_t>;

// The package's values from 0 on stand for `Known`, one each, and every higher one for `Other`.
template <uint32_t Other, uint32_t... Known>
DriverValue MapElse(uint32_t value) {
    constexpr uint32_t known[] = {Known...};
    return value < std::size(known) ? known[value] : Other;
}

template <uint32_t... Known>
DriverValue Map(uint32_t value) {
    return value < sizeof...(Known) ? MapElse<0, Known...>(value) : std::nullopt;
}

DriverValue Unchanged(uint32_t value) { return value; }

uint32_t Write11nMode(uint32_t adapter, uint32_t value) { return Set80211nMode(adapter, value != 1, value - 1); }

template <KovraBand Band>
uint32_t WriteWidth(uint32_t adapter, uint32_t width) {
    const KovraChannelWidth record{Band, width};
    return SetChannelWidth(adapter, &kHeaderOf<KovraChannelWidth>, &record);
}

// The message for a value that is not allowed: a plain text, or a format for the value less an offset.
class Rejection {
public:
    constexpr Rejection(const char* text = "") : m_text(text) {}
    constexpr Rejection(FormatFor<uint32_t> format, uint32_t offset) : m_format(format), m_offset(offset) {}

    std::string For(uint32_t value) const { return m_format ? Format(*m_format, value - m_offset) : m_text; }

private:
    const char* m_text = "";
    std::optional<FormatFor<uint32_t>> m_format;
    uint32_t m_offset = 0;
};

// Whether every adapter has the setting.
enum Support { kEvery, kSome };

struct ValueRow {
    uint32_t (CITAdapter::*get)() const;
    DriverValue (*translate)(uint32_t);
    uint32_t (*write)(uint32_t adapter, uint32_t value);
    Support support;
    const char* refused;
    Rejection notAllowed = {};
};

// In the order of writing. The ad hoc channels come after the first three.
constexpr size_t kRowsBeforeChannels = 3;
const ValueRow kValueRows[] = {
    {&CITAdapter::GetDadavavuMode, Map<8, 1, 2, 3, 4, 5, 8>, SetDadavavuMode, kEvery,
     "Failed to set Dadavavu mode for adapter setting", "Dadavavu mode for adapter setting undefined by ITAdmin"},
    {&CITAdapter::GetPowerMode, Map<7, 1, 2, 3, 4, 5, 6, 7>, SetPowerMode, kEvery,
     "Failed to set PowerMode for adapter setting undefined", "PowerMode for adapter setting undefined by ITAdmin"},
    {&CITAdapter::GetTransmitPower, Map<5, 1, 2, 3, 4, 5>, SetTransmitPower, kEvery,
     "Failed to set TransmitPower for adapter setting", "TransmitPower for adapter setting undefined by ITAdmin"},
    {&CITAdapter::GetThroughput, MapElse<2, 0, 0, 1>, SetThroughputEnhancement, kEvery,
     "Failed to set throughput enhancement for adapter setting"},
    {&CITAdapter::GetMixedMode, MapElse<2, 1, 1, 0>, SetMixedMode, kEvery,
     "Failed to set MixedMode for adapter setting"},
    {&CITAdapter::GetRadioMeasurement, Unchanged, SetRadioMeasurement, kSome, "Failed to set Radio Measurement"},
    {&CITAdapter::GetPreamble, Map<0, 1>, SetPreamble, kEvery, "Failed to set preamble", "Unkown preamble value"},
    {&CITAdapter::GetDataRate, Unchanged, SetDataRates, kEvery, "Failed to Set Data Rates"},
    {&CITAdapter::GetATIMWindow, MapElse<0, 0, 0, 1, 2>, SetAdhocPowerManagement, kSome,
     "Failed to Set Ad Hoc Power Management"},
    {&CITAdapter::GetQosAdhocMode, MapElse<1, 0>, SetAdhocQosMode, kSome, "Failed to Set Ad Hoc QoS Mode"},
    {&CITAdapter::GetRoamingAggressiveness, MapElse<2, 0, 1, 2, 3, 4>, SetRoamingAggressiveness, kEvery,
     "Failed to Set Roaming Aggressiveness"},
    {&CITAdapter::Get11nMode, Map<0, 1, 2>, Write11nMode, kSome, "Failed to Set 802.11n Mode",
     Rejection("Unknown 802.11n Mode:%d", 1)},
    {&CITAdapter::Get11nChannelWidth, Map<0, 1>, WriteWidth<eBand52>, kSome, "Failed to Set 802.11n Channel Width",
     Rejection("Unknown 802.11n Channel Widthe:%d", 0)},
    {&CITAdapter::Get11nChannelWidth24, Map<0, 1>, WriteWidth<eBand24>, kSome,
     "Failed to Set 802.11n Channel Width (2.4GHz)", Rejection("Unknown 802.11n Channel Width (2.4 GHz):%d", 0)},
    {&CITAdapter::GetFatChannelIntolerant, Map<0, 0, 1>, SetFatChannelIntolerance, kSome,
     "Failed to Set 802.11n Fat Channel Intolerance", Rejection("Unknown 802.11n Fat Channel Intolerance:%d", 1)},
};

// What there is to tell the administrator, if anything.
using Complaint = std::optional<std::string>;

Complaint ApplyValue(uint32_t adapter, const CITAdapter& values, const ValueRow& row) {
    const uint32_t value = (values.*row.get)();
    if (value == kUndefined) return std::nullopt;
    const DriverValue translated = row.translate(value);
    if (!translated) return row.notAllowed.For(value);

    const uint32_t status = row.write(adapter, *translated);
    if (status == 0 || (status == kKovraNotSupported && row.support == kSome)) return std::nullopt;
    return row.refused;
}

Complaint ApplyAdhocChannels(uint32_t adapter, const CITAdapter& values) {
    KovraAdhocChannels channels{};
    if (GetAdhocChannel(adapter, &kHeaderOf<KovraAdhocChannels>, &channels) != 0) {
        return "AdhocChannel for adapter setting undefined by ITAdmin";
    }
    const uint32_t channel24 = values.GetAdhocChannel24();
    const uint32_t channel52 = values.GetAdhocChannel52();
    if (channel24 == kUndefined && channel52 == kUndefined) return std::nullopt;

    if (channel24 != kUndefined) channels.channel24 = channel24 == 0 ? 11 : channel24;
    if (channel52 != kUndefined) channels.channel52 = channel52 == 0 ? 36 : channel52;
    if (SetAdhocChannel(adapter, &kHeaderOf<KovraAdhocChannels>, &channels) == 0) return std::nullopt;
    return "Failed to set AdhocChannel for adapter setting";
}

}  // namespace

bool CItImport::ApplyItAdapterSetting(const CITAdapter& values) {
    const auto report = [&](const Complaint& complaint) {
        if (complaint) ReportFailure(kMsgAdapterSetting, *complaint);
    };
    if (!FindAdapter()) {
        report("Failed to get the adapter during auto-import.");
        return false;
    }

    const std::span rows = kValueRows;
    for (const ValueRow& row : rows.first(kRowsBeforeChannels)) report(ApplyValue(m_adapter->id, values, row));
    report(ApplyAdhocChannels(m_adapter->id, values));
    for (const ValueRow& row : rows.subspan(kRowsBeforeChannels)) report(ApplyValue(m_adapter->id, values, row));
    return true;
}

}  // namespace tarnex
