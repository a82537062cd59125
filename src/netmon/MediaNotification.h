#pragma once

#include <windows.h>

#include <iphlpapi.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "common/IpAddress.h"
#include "common/KovraThread.h"
#include "netmon/WmiMediaEvents.h"

namespace tarnex {

using MacAddress = std::array<uint8_t, 6>;
using IfTable = std::vector<MIB_IFROW>;
using InterfaceInfo = std::vector<IP_ADAPTER_INDEX_MAP>;

struct AdapterRecord {
    // The interface's index, and its name, which ends in the adapter's GUID.
    IP_ADAPTER_INDEX_MAP indexMap{};
    bool removed = false;
    // The link as last heard of from any source, and as the interface table last showed it. Only the latter counts.
    bool mediaReported = false;
    bool mediaPolled = false;
    MacAddress mac{};
    std::string description;
    std::string guidText;
    DWORD type = 0;
};

enum AdapterKind { eUnknownAdapter, ePhysicalAdapter, eVirtualAdapter };

// Knows the machine's wired adapters, and signals when they gain or lose their link and when adapters come or go.
// It belongs to one thread in the multithreaded apartment; only OnMediaEvent runs on others.
class CMediaNotification {
public:
    CMediaNotification();
    ~CMediaNotification();

    // After a failure nothing of WMI is held.
    bool Init();
    bool Uninit();

    // The events are signalled only between these two; the records follow the notifications all the time.
    bool EnableNotifications();
    bool DisableNotifications();
    const Event& EventFor(MediaEventCode code) const { return m_events[code]; }
    // Another program sets this one after the system has resumed.
    const Event& ResumeEvent() const { return m_resume; }

    // Keeps the wireless adapter, which may well call itself Ethernet, out of the wired list.
    void RegisterAdapterByMac(const AdapterSwitchingParams* params);

    // Each of these three takes a second.
    void EnumerateWiredAdapters();
    int ReEnumerateWiredAdapters();
    void RefreshMediaState();

    // Those with a link and a usable IPv4 address.
    int CountConnectedWiredAdapters(bool& any) const;

    // The lookups give copies, since WMI's threads change the records.
    int GetWiredAdapterCount() const;
    std::optional<std::string> GetWiredAdapterDescription(size_t index) const;
    std::optional<AdapterRecord> FindWiredAdapterByDescription(std::string_view name) const;
    std::optional<AdapterRecord> FindWiredAdapterByGuid(std::string_view text) const;
    bool FindRegisteredAdapterByMac(const MacAddress& mac, int& index) const;
    bool FindRegisteredAdapterByName(std::string_view text) const;

    // For a registered adapter that has a usable address from DHCP.
    bool ReleaseDhcpAddress(const MacAddress& mac) const;

    static AdapterKind IsAdapterVirtual(const InterfaceInfo& interfaces, DWORD index);
    static bool IsIpAddressValid(const MacAddress& mac, bool& dhcpEnabled);
    static bool IsIpv4AddressValid(std::string_view text) { return IsUsableIPv4Address(text); }
    static bool IsIpv6AddressValid(std::string_view text) { return IsUsableIPv6Address(text); }

private:
    static std::optional<IfTable> QueryIfTable();
    static std::optional<InterfaceInfo> QueryInterfaceInfo();
    static bool IsIpAddressValidHelper(const MacAddress& mac, bool& dhcpEnabled);

    static void MediaEventCallback(void* context, const char* name, MediaEventCode code);
    void OnMediaEvent(const char* name, MediaEventCode code);
    bool RecordMediaEvent(std::string_view name, MediaEventCode code);

    bool ConnectToWmi();
    bool SubscribeToWmi();
    void ReleaseWmi();
    std::vector<AdapterRecord> ScanAdapters();
    std::vector<AdapterRecord> WiredAdapters() const;

    std::atomic<bool> m_initialised = false;
    std::atomic<bool> m_armed = false;

    ComPtr<IWbemServices> m_services;
    ComPtr<IWbemLocator> m_locator;
    ComPtr<CWmiMediaEvents> m_sink;

    std::array<Event, 4> m_events;
    Event m_resume;

    // Never held across a pause or a call into the system.
    mutable CriticalSection m_listLock;
    std::vector<AdapterRecord> m_wired;
    std::vector<AdapterRecord> m_registered;
};

}  // namespace tarnex
