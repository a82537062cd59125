// Stand-in for the driver-interface library: settings, adapters and driver events.
#include <map>
#include <memory>
#include <mutex>

#include "platform/Text.h"
#include "sim/suite/KovraApi/AdapterCall.h"

using namespace sim;

namespace {

// Answers queries about settings, adapters, addresses and the radio from the simulated machine's
// state, and passes driver events on to registered callbacks. Operations on a single adapter go
// through AdapterCall. A list from GetAdapter belongs to the caller until FreeAdapterList, and
// both keep the OpenLists count under the machine lock. Subscriptions live in g_callbacks, guarded
// by g_callbackLock, from registration until they are unregistered.
template <class Number>
uint32_t CopyNumberSetting(const char* operation, QUELT_SETTING id, Number* value) {
    if (const auto status = Fault(operation)) return *status;
    if (!value) return E_POINTER;
    const auto stored = NumberSetting(id);
    // A setting without a number fails and leaves *value untouched.
    if (!stored) return E_FAIL;
    *value = static_cast<Number>(*stored);
    return 0;
}

// Serves both address queries, whose record types share the fields dhcp and address. The address
// stored under `value` is given only while the adapter is associated; otherwise, or when none is
// stored, the caller gets `none`, such as 0.0.0.0.
template <class Config>
uint32_t CopyAddress(const char* operation, uint32_t id, const ProfileApiHeader* header, Config* config,
                     const char* value, const char* none) {
    return AdapterCall(operation, id, Describes(header, config), [&](const Node& adapter) {
        *config = {};
        config->dhcp = adapter.Flag("Dhcp");
        SetFieldCut(config->address, IsAssociated(adapter) ? adapter.Text(value).value_or(none) : none);
        return 0;
    });
}

CriticalSection g_callbackLock;
// Keyed by the function itself, so a callback has at most one subscription, and erasing the entry
// destroys it.
std::map<KovraEventCallback, Subscription> g_callbacks;

}  // namespace

uint32_t GetBoolSetting(QUELT_SETTING id, int* value) { return CopyNumberSetting(__func__, id, value); }

uint32_t GetDwordSetting(QUELT_SETTING id, uint32_t* value) { return CopyNumberSetting(__func__, id, value); }

uint32_t GetStringSetting(QUELT_SETTING id, char* text, uint32_t size) {
    if (const auto status = Fault(__func__)) return *status;
    return CopyTextSetting(id, text, size);
}

// "ClaimedCount" makes the list lie about its length; "OpenLists" counts the lists that were not freed yet.
uint32_t GetAdapter(const ProfileApiHeader* header, KovraAdapterList** list) {
    if (const auto status = Fault(__func__)) return *status;
    // Made before the checks because Describes needs a non-null record to compare the header with.
    // A refusal frees it again through the unique_ptr.
    auto made = std::make_unique<KovraAdapterList>();
    if (!list || !Describes(header, made.get())) return E_INVALIDARG;

    // Held to the end, so the OpenLists count is read and written back as one step with respect to
    // FreeAdapterList.
    const MachineLock lock;
    const Node adapters = WirelessAdapters();
    for (const Node& adapter : adapters.Children()) {
        // Adapters beyond the maximum are left out without an error.
        if (made->count < static_cast<int32_t>(kMaxKovraAdapters))
            made->adapters[made->count++] = AdapterRecordOf(adapter);
    }
    // Comes after the loop, which uses count as its index. With two adapters and a ClaimedCount of
    // 5, the caller reads 5 but only two records are filled.
    made->count = static_cast<int32_t>(adapters.Number("ClaimedCount").value_or(made->count));
    adapters.Set("OpenLists", adapters.Number("OpenLists").value_or(0) + 1);
    *list = made.release();
    return 0;
}

uint32_t FreeAdapterList(KovraAdapterList* list) {
    if (!list) return E_POINTER;
    // Takes ownership back, so the list must be one that GetAdapter released, and it is gone when
    // this returns.
    const std::unique_ptr<KovraAdapterList> freed(list);
    const MachineLock lock;
    // A missing count is taken as 1, so it becomes 0 and does not go below.
    WirelessAdapters().Set("OpenLists", WirelessAdapters().Number("OpenLists").value_or(1) - 1);
    return 0;
}

uint32_t GetAdapterType(uint32_t id, uint32_t* type) {
    return AdapterCall(__func__, id, type, [&](const Node& adapter) {
        *type = AdapterRecordOf(adapter).type;
        return 0;
    });
}

uint32_t GetActiveProfile(uint32_t id, const ProfileApiHeader* header, _QUELT_WLAN_PROFILE_V120* profile) {
    return AdapterCall(__func__, id, Describes(header, profile), [&](const Node& adapter) {
        if (!IsAssociated(adapter)) return E_FAIL;
        *profile = ActiveProfile(adapter);
        return S_OK;
    });
}

uint32_t GetTcpIpConfig(uint32_t id, const ProfileApiHeader* header, KovraTcpIpConfig* config) {
    return CopyAddress(__func__, id, header, config, "Address", "0.0.0.0");
}

uint32_t GetTcpIpv6Config(uint32_t id, const ProfileApiHeader* header, KovraTcpIpv6Config* config) {
    return CopyAddress(__func__, id, header, config, "Address6", "0::0");
}

uint32_t GetRadioState(uint32_t id, uint32_t* state) {
    return AdapterCall(__func__, id, state, [&](const Node& adapter) {
        *state = adapter.Flag("RadioOff") ? kRadioStateOff : 0;
        return 0;
    });
}

uint32_t SetRadioStateEx(uint32_t id, uint32_t on) {
    return AdapterCall(__func__, id, on <= 1, [&](const Node& adapter) {
        // The stored flag has the opposite sense: on = 1 clears RadioOff, on = 0 sets it.
        adapter.Set("RadioOff", !on);
        Journal("SetRadioStateEx %u %s", id, on ? "on" : "off");
        return 0;
    });
}

uint32_t SetDriverEventLogging(uint32_t id, uint32_t enable) {
    return AdapterCall(__func__, id, enable <= 1, [&](const Node& adapter) {
        adapter.Set("DriverLogging", enable);
        Journal("SetDriverEventLogging %u %u", id, enable);
        return 0;
    });
}

uint32_t NotifyProfilesImported(uint32_t id, const KovraAdapterRecord* record) {
    // The record must belong to the same adapter as id.
    return AdapterCall(__func__, id, record && record->id == id, [&](const Node&) {
        Journal("NotifyProfilesImported %u", id);
        return 0;
    });
}

uint32_t RegisterEventCallback(const KovraCallbackBlock* block, KovraEventCallback callback) {
    if (const auto status = Fault(__func__)) return *status;
    // The block repeats the callback, and the two must agree.
    if (!block || !callback || block->callback != callback) return E_INVALIDARG;
    const std::lock_guard lock(g_callbackLock);
    // try_emplace leaves an existing entry alone, so registering a callback twice succeeds, keeps
    // the first subscription and needs only one UnregisterEventCallback.
    g_callbacks.try_emplace(callback, kDriverEventChannel, [callback](const std::string& code) {
        KovraEvent event{};
        // The text on the channel must start with a decimal number, since std::stoi throws
        // otherwise.
        event.code = static_cast<KovraEventCode>(std::stoi(code));
        callback(&event);
    });
    Journal("RegisterEventCallback");
    return 0;
}

uint32_t UnregisterEventCallback(KovraEventCallback callback) {
    const std::lock_guard lock(g_callbackLock);
    // Nothing erased means that the callback was never registered or has already been removed.
    if (g_callbacks.erase(callback) == 0) return E_INVALIDARG;
    Journal("UnregisterEventCallback");
    return 0;
}
