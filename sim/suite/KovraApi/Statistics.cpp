// Stand-in for the driver-interface library: the connection and its counters.
#include "platform/Text.h"
#include "sim/state/Link.h"
#include "sim/suite/KovraApi/AdapterCall.h"

using namespace sim;

namespace {

// There is no driver to hold the event, so every process that loads the library does.
const Event g_stackUp = DriverStackEvent();

// A missing value counts as 0, so an adapter without Readings or Roams starts from zero.
DWORD Value(const Node& adapter, const char* name) { return adapter.Number(name).value_or(0); }

// In units of 500 kbit/s.
std::vector<uint32_t> RatesOf(DWORD phy) {
    // For example, 22 stands for 11 Mbit/s and 108 for 54 Mbit/s.
    if (phy == ePhy11b) return {2, 4, 11, 22};
    if (phy == ePhy11g) return {2, 4, 11, 12, 18, 22, 24, 36, 48, 72, 96, 108};
    // Any other phy gets the eight rates from 6 to 54 Mbit/s.
    return {12, 18, 24, 36, 48, 72, 96, 108};
}

// Frames so far at one of `slots` rates: each rate carries twice as many as the one below it, a little unevenly.
uint32_t Frames(DWORD readings, size_t slot, size_t slots, uint32_t atTopRate) {
    // The top slot is not shifted and each slot below it halves: of 12 slots with 410 at the top,
    // slot 11 gives 410, slot 10 gives 205 and slot 0 gives 0. slot must be less than slots, or
    // the unsigned subtraction wraps.
    const uint32_t perReading = atTopRate >> (slots - 1 - slot);
    // The remainder adds at most half of perReading, so a count does not fall from one reading to
    // the next, short of overflow. The + 1 keeps the divisor above zero. With 3 readings, slot 11
    // of 12 and 410 at the top, this is 1230 + 232 % 206 = 1256.
    return readings * perReading + (readings * 37 + slot * 11) % (perReading / 2 + 1);
}

void FillRates(const Node& adapter, KovraRateStatistics& statistics) {
    // IsAssociated adds 1 while connected and 0 otherwise, so the counters grow with each query
    // and stand still without a connection.
    const DWORD readings = Value(adapter, "Readings") + IsAssociated(adapter);
    // FillExtendedRates and FillLink read this count without raising it, so their figures move on
    // only after the rate statistics have been filled again.
    adapter.Set("Readings", readings);
    const auto rates = RatesOf(Value(adapter, "Phy"));
    for (size_t i = 0; i < rates.size(); ++i) {
        statistics.rates[i] = rates[i];
        statistics.group1[i] = Frames(readings, i, rates.size(), 410);
        // Integer division keeps this at 0 until group1 reaches 14.
        statistics.group2[i] = statistics.group1[i] / 14;
        statistics.group3[i] = Frames(readings, i, rates.size(), 930);
        statistics.group4[i] = statistics.group3[i] / 90;
        statistics.totalA += statistics.group1[i];
        statistics.totalB += statistics.group3[i];
    }
}

// One spatial stream: the upper eight coding schemes are absent.
void FillExtendedRates(const Node& adapter, KovraExtendedRateStatistics& statistics) {
    constexpr size_t kSchemes = 8;
    const DWORD readings = Value(adapter, "Readings");
    for (size_t i = 0; i < kSchemes; ++i) {
        statistics.present[i] = 1;
        statistics.group1[i] = Frames(readings, i, kSchemes, 60);
        statistics.group2[i] = Frames(readings, i, kSchemes, 140);
    }
}

// Signal strength in dBm, missed beacons, roams.
void FillLink(const Node& adapter, KovraLinkStatistics& statistics) {
    const DWORD readings = Value(adapter, "Readings");
    // Runs from -48 to -60: 5 readings give 25 % 13 = 12 and so -60. The cast keeps the
    // subtraction signed.
    statistics.value1 = -48 - static_cast<int32_t>(readings * 5 % 13);
    statistics.value2 = readings / 3;
    statistics.value3 = Value(adapter, "Roams");
}

void FillConnection(const Node& adapter, KovraConnectionInfo& info) {
    info.phy = static_cast<KovraPhy>(Value(adapter, "Phy"));
    // phy is given even without a connection; the other fields then keep the zeros that Report put
    // there.
    if (!IsAssociated(adapter)) return;
    const auto profile = ActiveProfile(adapter);
    // The last byte follows the roams, 0x10 at first and 0x12 after two, so a roam shows as a
    // different access point.
    const uint8_t bssid[] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, static_cast<uint8_t>(0x10 + Value(adapter, "Roams"))};
    info.connected = 1;
    std::ranges::copy(bssid, info.bssid);
    info.mode = profile.eOpMode;
    info.cipher = profile.eAlgorithm;
    info.channel = Value(adapter, "Channel");
}

void FillVersions(const Node& adapter, KovraVersionInfo& info) {
    SetFieldCut(info.driver, adapter.Text("DriverVersion").value_or(""));
    // The stored names count from 1, so firmware[0] comes from Firmware1.
    for (int i = 0; i < 3; ++i) SetFieldCut(info.firmware[i], adapter.Text(Format("Firmware%d", i + 1)).value_or(""));
}

void FillBus(const Node& adapter, KovraBusInfo& info) { info.type = static_cast<KovraBusType>(Value(adapter, "Bus")); }

void FillLinkState(const Node& adapter, KovraLinkState& link) {
    // Association is tested first, so an associated adapter is in range whatever RadioOff says.
    // The flag only decides between none and lost.
    link.state = IsAssociated(adapter) ? eLinkInRange : adapter.Flag("RadioOff") ? eLinkNone : eLinkLost;
}

// Gives the record that is pinned under the operation's name without its "Get", or else what `fill` makes.
template <class Record>
uint32_t Report(const char* operation, uint32_t id, const ProfileApiHeader* header, Record* record,
                void (*fill)(const Node&, Record&)) {
    return AdapterCall(operation, id, Describes(header, record), [&](const Node& adapter) {
        // Covers the fill as well, because FillRates reads Readings and writes it back.
        const MachineLock lock;
        const auto pinned = ReadRecord<Record>(adapter.Data(operation + 3).value_or(Bytes()));
        *record = pinned.value_or(Record{});
        // A pinned record skips the fill altogether, so pinned RateStatistics leave Readings
        // unchanged too. Otherwise the fill starts from a value-initialized record, which the
        // running totals and the early return in FillConnection rely on.
        if (!pinned) fill(adapter, *record);
        return 0;
    });
}

}  // namespace

uint32_t GetAssociationState(uint32_t id, uint32_t* state) {
    return AdapterCall(__func__, id, state, [&](const Node& adapter) {
        *state = IsAssociated(adapter) ? kAssociated : 0;
        return 0;
    });
}

uint32_t GetConnectionInfo(uint32_t id, const ProfileApiHeader* header, KovraConnectionInfo* info) {
    return Report(__func__, id, header, info, FillConnection);
}

uint32_t GetVersionInfo(uint32_t id, const ProfileApiHeader* header, KovraVersionInfo* info) {
    return Report(__func__, id, header, info, FillVersions);
}

uint32_t GetBusInfo(uint32_t id, const ProfileApiHeader* header, KovraBusInfo* info) {
    return Report(__func__, id, header, info, FillBus);
}

uint32_t GetRateStatistics(uint32_t id, const ProfileApiHeader* header, KovraRateStatistics* statistics) {
    return Report(__func__, id, header, statistics, FillRates);
}

uint32_t GetExtendedRateStatistics(uint32_t id, KovraExtendedRateStatistics* statistics) {
    // Tested ahead of Report, so an adapter without the flag gives E_NOTIMPL even when statistics
    // is null or a failure is set for the operation.
    if (!WirelessAdapter(id).Flag("ExtendedRates")) return E_NOTIMPL;
    // This operation takes no header from its caller, so the constant one for the record type
    // stands in.
    return Report(__func__, id, &kHeaderOf<KovraExtendedRateStatistics>, statistics, FillExtendedRates);
}

uint32_t GetExtendedRateSupport(uint32_t id, uint32_t* supported) {
    return AdapterCall(__func__, id, supported, [&](const Node& adapter) {
        *supported = adapter.Flag("ExtendedRates");
        return 0;
    });
}

uint32_t GetLinkStatistics(uint32_t id, const ProfileApiHeader* header, KovraLinkStatistics* statistics) {
    return Report(__func__, id, header, statistics, FillLink);
}

uint32_t GetLinkState(uint32_t id, const ProfileApiHeader* header, KovraLinkState* state) {
    return Report(__func__, id, header, state, FillLinkState);
}
