// The adapter settings. Each is a value of the adapter's subkey Settings.
#include <algorithm>

#include "sim/suite/KovraApi/AdapterCall.h"
#include "suite/KovraAdapterSettings.h"

using namespace sim;

namespace {

Node SettingsOf(const Node& adapter) { return adapter.Child("Settings"); }

// The value is named like the operation, without its "Set".
uint32_t Store(const char* operation, uint32_t id, uint32_t value, uint32_t lowest, uint32_t highest) {
    return AdapterCall(operation, id, value >= lowest && value <= highest, [&](const Node& adapter) {
        // Skips the three letters of the prefix, so SetPowerMode writes PowerMode. An operation
        // passed here must begin with "Set", and renaming an exported setter renames its stored
        // value too.
        SettingsOf(adapter).Set(operation + 3, value);
        Journal("%s %u %u", operation, id, value);
        return 0;
    });
}

// The driver keeps data of its own in the record, and wants it back unchanged.
KovraAdhocChannels ChannelRecord(uint32_t channel24, uint32_t channel52) {
    // channel52 goes before channel24 here, the reverse of the parameter order. Both are uint32_t,
    // so a swap would still compile.
    return {2, channel52, {36, 40, 44, 48}, channel24, {1, 6, 11}};
}

}  // namespace

uint32_t SetDadavavuMode(uint32_t id, uint32_t mode) { return Store(__func__, id, mode, 1, 8); }

uint32_t SetPowerMode(uint32_t id, uint32_t mode) { return Store(__func__, id, mode, 1, 7); }

uint32_t SetTransmitPower(uint32_t id, uint32_t level) { return Store(__func__, id, level, 1, 5); }

uint32_t SetThroughputEnhancement(uint32_t id, uint32_t mode) { return Store(__func__, id, mode, 0, 2); }

uint32_t SetMixedMode(uint32_t id, uint32_t mode) { return Store(__func__, id, mode, 0, 2); }

// The full range accepts every value, which leaves only an unknown adapter or a forced failure to
// refuse.
uint32_t SetRadioMeasurement(uint32_t id, uint32_t value) { return Store(__func__, id, value, 0, UINT32_MAX); }

uint32_t SetPreamble(uint32_t id, uint32_t preamble) { return Store(__func__, id, preamble, 0, 1); }

uint32_t SetDataRates(uint32_t id, uint32_t rates) { return Store(__func__, id, rates, 0, UINT32_MAX); }

uint32_t SetAdhocPowerManagement(uint32_t id, uint32_t mode) { return Store(__func__, id, mode, 0, 2); }

uint32_t SetAdhocQosMode(uint32_t id, uint32_t enable) { return Store(__func__, id, enable, 0, 1); }

uint32_t SetRoamingAggressiveness(uint32_t id, uint32_t level) { return Store(__func__, id, level, 0, 4); }

uint32_t SetFatChannelIntolerance(uint32_t id, uint32_t enable) { return Store(__func__, id, enable, 0, 1); }

uint32_t GetAdhocChannel(uint32_t id, const ProfileApiHeader* header, KovraAdhocChannels* channels) {
    return AdapterCall(__func__, id, Describes(header, channels), [&](const Node& adapter) {
        // An adapter with nothing stored reports channels 1 and 40.
        const Node settings = SettingsOf(adapter);
        *channels = ChannelRecord(settings.Number("AdhocChannel24").value_or(1),
                                  settings.Number("AdhocChannel52").value_or(40));
        return 0;
    });
}

uint32_t SetAdhocChannel(uint32_t id, const ProfileApiHeader* header, const KovraAdhocChannels* channels) {
    return AdapterCall(__func__, id, Describes(header, channels), [&](const Node& adapter) {
        // The expected record takes over the caller's two channels, so the comparison tests only
        // the remaining bytes.
        const KovraAdhocChannels expected = ChannelRecord(channels->channel24, channels->channel52);
        if (!std::ranges::equal(BytesOf(*channels), BytesOf(expected))) return E_INVALIDARG;
        SettingsOf(adapter).Set("AdhocChannel24", channels->channel24);
        SettingsOf(adapter).Set("AdhocChannel52", channels->channel52);
        Journal("SetAdhocChannel %u %u %u", id, channels->channel24, channels->channel52);
        // The other return is an HRESULT, and a lambda must deduce one type from both, so a plain
        // 0 would not compile here.
        return S_OK;
    });
}

uint32_t Set80211nMode(uint32_t id, uint32_t enable, uint32_t mode) {
    // mode may be 0, 1 or UINT32_MAX, a gap that the single range of Store cannot express.
    return AdapterCall(__func__, id, enable <= 1 && (mode <= 1 || mode == UINT32_MAX), [&](const Node& adapter) {
        SettingsOf(adapter).Set("80211nEnabled", enable);
        SettingsOf(adapter).Set("80211nMode", mode);
        Journal("Set80211nMode %u %u %d", id, enable, mode);
        return 0;
    });
}

uint32_t SetChannelWidth(uint32_t id, const ProfileApiHeader* header, const KovraChannelWidth* width) {
    // Describes comes first because it refuses null, and the later terms dereference width.
    const bool valid =
        Describes(header, width) && (width->band == eBand24 || width->band == eBand52) && width->width <= 1;
    return AdapterCall(__func__, id, valid, [&](const Node& adapter) {
        // Each band has its own value. The check above left only two bands, so anything but
        // eBand24 is eBand52 here.
        SettingsOf(adapter).Set(width->band == eBand24 ? "ChannelWidth24" : "ChannelWidth52", width->width);
        Journal("SetChannelWidth %u %u %u", id, width->band, width->width);
        return 0;
    });
}
