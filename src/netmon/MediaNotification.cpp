#include "netmon/MediaNotification.h"

#include <devguid.h>
#include <netcfgx.h>

#include <mutex>

#include "common/ServiceState.h"
#include "common/Trace.h"
#include "platform/Clock.h"
#include "platform/Security.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

// The interface table lags behind the notification of a change.
constexpr DWORD kTableSettleMs = 1000;
constexpr int kAddressTries = 4;
constexpr DWORD kAddressPauseMs = 25;

MacAddress MacOf(const uint8_t* bytes) {
    MacAddress mac;
    std::copy_n(bytes, mac.size(), mac.begin());
    return mac;
}

bool HasLink(const MIB_IFROW& row) {
    return row.dwOperStatus == MIB_IF_OPER_STATUS_CONNECTED || row.dwOperStatus == MIB_IF_OPER_STATUS_OPERATIONAL;
}

// From the first brace on; empty when there is none.
std::string GuidPartOf(std::string_view name) {
    return std::string(name.substr(std::min(name.find('{'), name.size())));
}

std::string NameOf(const IP_ADAPTER_INDEX_MAP& entry) { return ToAnsi(FieldText(entry.Name)); }

// The IP helper's tables are a 32-bit count followed by the rows.
template <class Row>
std::vector<Row> RowsOf(ByteView table) {
    std::vector<Row> rows;
    for (DWORD left = ReadRecord<DWORD>(table).value_or(0); left > 0; --left) {
        const auto row = ReadRecord<Row>(table, sizeof(DWORD) + rows.size() * sizeof(Row));
        if (!row) break;
        rows.push_back(*row);
    }
    return rows;
}
static_assert(offsetof(MIB_IFTABLE, table) == sizeof(DWORD) && offsetof(IP_INTERFACE_INFO, Adapter) == sizeof(DWORD));

AdapterRecord RecordOf(const MIB_IFROW& row, const InterfaceInfo& interfaces) {
    AdapterRecord record;
    const auto entry = std::ranges::find(interfaces, row.dwIndex, &IP_ADAPTER_INDEX_MAP::Index);
    if (entry != interfaces.end()) record.indexMap = *entry;
    record.indexMap.Index = row.dwIndex;
    record.mediaReported = record.mediaPolled = HasLink(row);
    record.mac = MacOf(row.bPhysAddr);
    record.description = FieldText(row.bDescr);
    record.guidText = GuidPartOf(NameOf(record.indexMap));
    record.type = row.dwType;
    return record;
}

// Null when no description contains the name.
template <class Records>
auto* FindByDescription(Records& records, std::string_view name) {
    const auto found = std::ranges::find_if(
        records, [=](const AdapterRecord& record) { return record.description.find(name) != std::string::npos; });
    return found != records.end() ? &*found : nullptr;
}

AdapterKind KindOf(INetCfgComponent* component) {
    DWORD characteristics = 0;
    if (FAILED(component->GetCharacteristics(&characteristics))) return eUnknownAdapter;
    if (characteristics & NCF_VIRTUAL) return eVirtualAdapter;
    return characteristics & NCF_PHYSICAL ? ePhysicalAdapter : eUnknownAdapter;
}

AdapterKind KindOfComponent(INetCfg* configuration, const std::string& guidText) {
    ComPtr<INetCfgClass> adapters;
    HRESULT result = configuration->QueryNetCfgClass(&GUID_DEVCLASS_NET, IID_INetCfgClass, adapters.PutVoid());
    if (FAILED(result)) {
        TRACE(kTraceFailure, "CMediaNotification::IsAdapterVirtual QueryNetCfgClass failed with 0x%x", result);
        return eUnknownAdapter;
    }
    ComPtr<IEnumNetCfgComponent> components;
    result = adapters->EnumComponents(components.Put());
    if (FAILED(result)) {
        TRACE(kTraceFailure, "CMediaNotification::IsAdapterVirtual EnumComponents failed with 0x%x", result);
        return eUnknownAdapter;
    }

    components->Reset();
    ComPtr<INetCfgComponent> component;
    for (ULONG fetched = 0; components->Next(1, component.Put(), &fetched) == S_OK && component;) {
        ULONG status = 0;
        GUID guid{};
        if (FAILED(component->GetDeviceStatus(&status)) || FAILED(component->GetInstanceGuid(&guid))) continue;
        if (EqualsNoCase(GuidText(guid), guidText)) return KindOf(component.Get());
    }
    return eUnknownAdapter;
}

void UninitializeNetCfg(INetCfg* configuration) { configuration->Uninitialize(); }

}  // namespace

CMediaNotification::CMediaNotification() {
    for (Event& event : m_events) event = Event::Create(ResetMode::Auto);
    if (OpenSecurity()) {
        m_resume = Event::CreateOpen(ResetMode::Auto, "Global\\KOVRA_RESUME_EVENT");
    } else {
        TRACE(kTraceFailure, "CMediaNotification::CMediaNotification: Failed to create security association.");
    }
}

CMediaNotification::~CMediaNotification() {
    if (m_sink) m_sink->SetCallback(nullptr, nullptr);
}

bool CMediaNotification::Init() {
    if (m_initialised) return true;
    m_initialised = ConnectToWmi() && SubscribeToWmi();
    if (!m_initialised) ReleaseWmi();
    return m_initialised;
}

bool CMediaNotification::ConnectToWmi() {
    HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator, m_locator.PutVoid());
    if (FAILED(result)) {
        TRACE(kTraceNormal, "CoCreateInstance() failed - returned 0x%x\n", result);
        return false;
    }

    const Bstr resource(L"ROOT\\WMI");
    result = m_locator->ConnectServer(resource.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, m_services.Put());
    if (FAILED(result)) {
        TRACE(kTraceNormal, "Could not connect to server - error 0x%x\n", result);
        return false;
    }
    TRACE(kTraceNormal, "Connected to ROOT\\WMI.");

    result = CoSetProxyBlanket(m_services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(result)) TRACE(kTraceNormal, "CoSetProxyBlanket FAILED - error 0x%x\n", result);
    return SUCCEEDED(result);
}

bool CMediaNotification::SubscribeToWmi() {
    try {
        m_sink = MakeCom<CWmiMediaEvents>();
    } catch (const std::bad_alloc&) {
        TRACE(kTraceNormal, "Could not allocate sink for events.");
        return false;
    }

    EnumerateWiredAdapters();
    const int count = GetWiredAdapterCount();
    TRACE(kTraceNormal, "Number of wired adapters %d", count);
    for (int i = 0; i < count; ++i) {
        TRACE(kTraceNormal, "Adapter %d: %s", i, GetWiredAdapterDescription(i).value_or(""));
    }

    m_sink->SetCallback(MediaEventCallback, this);
    if (m_sink->RegisterWmiMediaEvents(m_services.Get()) == 0) return true;
    TRACE(kTraceNormal, "Failed to register async notifications\n");
    return false;
}

bool CMediaNotification::Uninit() {
    if (!m_initialised) return false;
    ReleaseWmi();
    return true;
}

void CMediaNotification::ReleaseWmi() {
    try {
        if (m_sink) {
            m_sink->SetCallback(nullptr, nullptr);
            if (m_services) m_sink->UnregisterWmiMediaEvents(m_services.Get());
        }
        m_services.Close();
        m_locator.Close();
        m_sink.Close();
    } catch (...) {
        TRACE(kTraceNormal, "Caught exception");
    }
}

bool CMediaNotification::EnableNotifications() { return m_initialised && !m_armed.exchange(true); }

bool CMediaNotification::DisableNotifications() {
    m_armed = false;
    return true;
}

void CMediaNotification::MediaEventCallback(void* context, const char* name, MediaEventCode code) {
    if (context) static_cast<CMediaNotification*>(context)->OnMediaEvent(name, code);
}

void CMediaNotification::OnMediaEvent(const char* name, MediaEventCode code) {
    // Every description would contain an empty name.
    if (!m_initialised || !name || !*name) return;
    const bool known = RecordMediaEvent(name, code);
    if (!known) TRACE(kTraceWarning, "Unable to find adapter Adapter Name %s", name);

    // An adapter that comes or goes need not be in the list: the event is what gets the list rebuilt.
    if (m_armed && (known || code == eAdapterArrival || code == eAdapterRemoval)) m_events[code].Set();
}

bool CMediaNotification::RecordMediaEvent(std::string_view name, MediaEventCode code) {
    const std::lock_guard lock(m_listLock);
    AdapterRecord* record = FindByDescription(m_wired, name);
    if (!record) return false;
    if (code == eMediaConnect || code == eMediaDisconnect) {
        record->mediaReported = code == eMediaConnect;
    } else {
        record->removed = code == eAdapterRemoval;
    }
    return true;
}

void CMediaNotification::RegisterAdapterByMac(const AdapterSwitchingParams* params) {
    if (!params) return;
    const std::lock_guard lock(m_listLock);
    m_registered.emplace_back().mac = MacOf(params->mac);
}

// The old list stays until the new one is whole, so that a cable plugged in meanwhile is not overheard.
void CMediaNotification::EnumerateWiredAdapters() {
    std::vector<AdapterRecord> wired = ScanAdapters();
    const std::lock_guard lock(m_listLock);
    m_wired = std::move(wired);
}

int CMediaNotification::ReEnumerateWiredAdapters() {
    if (!m_initialised) return 0;
    EnumerateWiredAdapters();
    return GetWiredAdapterCount();
}

// Updates the registered adapters and gives the wired ones.
std::vector<AdapterRecord> CMediaNotification::ScanAdapters() {
    const auto rows = QueryIfTable();
    const auto interfaces = QueryInterfaceInfo();
    if (!rows || !interfaces) {
        TRACE(kTraceFailure, "\tGetIfTable failed.");
        return {};
    }

    std::vector<AdapterRecord> wired;
    for (const MIB_IFROW& row : *rows) {
        AdapterRecord record = RecordOf(row, *interfaces);
        const AdapterKind kind = IsAdapterVirtual(*interfaces, row.dwIndex);
        if (kind == eVirtualAdapter || record.description.empty()) continue;

        const std::lock_guard lock(m_listLock);
        if (int index; FindRegisteredAdapterByMac(record.mac, index)) {
            m_registered[index] = std::move(record);
        } else if (record.type == MIB_IF_TYPE_ETHERNET && kind == ePhysicalAdapter) {
            wired.push_back(std::move(record));
        }
    }
    return wired;
}

void CMediaNotification::RefreshMediaState() {
    if (!m_initialised) return;
    const auto rows = QueryIfTable();
    if (!rows || !QueryInterfaceInfo()) return;

    const std::lock_guard lock(m_listLock);
    for (AdapterRecord& record : m_wired) {
        for (const MIB_IFROW& row : *rows) {
            if (row.dwIndex == record.indexMap.Index) record.mediaReported = record.mediaPolled = HasLink(row);
        }
    }
}

int CMediaNotification::CountConnectedWiredAdapters(bool& any) const {
    if (!m_initialised) return 0;
    const auto count = std::ranges::count_if(WiredAdapters(), [](const AdapterRecord& record) {
        bool dhcpEnabled = false;
        return record.mediaPolled && IsIpAddressValid(record.mac, dhcpEnabled);
    });
    any = count != 0;
    return static_cast<int>(count);
}

std::vector<AdapterRecord> CMediaNotification::WiredAdapters() const {
    const std::lock_guard lock(m_listLock);
    return m_wired;
}

int CMediaNotification::GetWiredAdapterCount() const {
    const std::lock_guard lock(m_listLock);
    return static_cast<int>(m_wired.size());
}

std::optional<std::string> CMediaNotification::GetWiredAdapterDescription(size_t index) const {
    const std::lock_guard lock(m_listLock);
    if (index >= m_wired.size()) return std::nullopt;
    return m_wired[index].description;
}

std::optional<AdapterRecord> CMediaNotification::FindWiredAdapterByDescription(std::string_view name) const {
    const std::lock_guard lock(m_listLock);
    const AdapterRecord* record = FindByDescription(m_wired, name);
    if (!record) return std::nullopt;
    return *record;
}

std::optional<AdapterRecord> CMediaNotification::FindWiredAdapterByGuid(std::string_view text) const {
    const std::lock_guard lock(m_listLock);
    const auto record = std::ranges::find(m_wired, GuidPartOf(text), &AdapterRecord::guidText);
    if (record == m_wired.end()) return std::nullopt;
    return *record;
}

bool CMediaNotification::FindRegisteredAdapterByMac(const MacAddress& mac, int& index) const {
    const std::lock_guard lock(m_listLock);
    const auto record = std::ranges::find(m_registered, mac, &AdapterRecord::mac);
    index = record != m_registered.end() ? static_cast<int>(record - m_registered.begin()) : -1;
    return index >= 0;
}

bool CMediaNotification::FindRegisteredAdapterByName(std::string_view text) const {
    const std::lock_guard lock(m_listLock);
    return std::ranges::any_of(m_registered,
                               [=](const AdapterRecord& record) { return NameOf(record.indexMap) == text; });
}

bool CMediaNotification::ReleaseDhcpAddress(const MacAddress& mac) const {
    if (!m_initialised) return false;
    IP_ADAPTER_INDEX_MAP adapter;
    {
        const std::lock_guard lock(m_listLock);
        int index;
        if (!FindRegisteredAdapterByMac(mac, index)) return false;
        adapter = m_registered[index].indexMap;
    }

    bool dhcpEnabled = false;
    if (!IsIpAddressValid(mac, dhcpEnabled) || !dhcpEnabled) return false;
    if (IpReleaseAddress(&adapter) == NO_ERROR) return true;
    TRACE(kTraceFailure, "Warning- IpReleaseAddress FAILED\n");
    return false;
}

AdapterKind CMediaNotification::IsAdapterVirtual(const InterfaceInfo& interfaces, DWORD index) {
    const auto entry = std::ranges::find(interfaces, index, &IP_ADAPTER_INDEX_MAP::Index);
    const std::string guidText = entry != interfaces.end() ? GuidPartOf(NameOf(*entry)) : "";
    if (guidText.empty()) return eUnknownAdapter;

    ComPtr<INetCfg> configuration;
    HRESULT result = CoCreateInstance(CLSID_CNetCfg, nullptr, CLSCTX_SERVER, IID_INetCfg, configuration.PutVoid());
    if (FAILED(result)) {
        TRACE(kTraceWarning, "CMediaNotification::IsAdapterVirtual CoCreateInstance failed with 0x%x", result);
        return eUnknownAdapter;
    }
    result = configuration->Initialize(nullptr);
    if (FAILED(result)) {
        TRACE(kTraceWarning, "CMediaNotification::IsAdapterVirtual Initialize failed with 0x%x", result);
        return eUnknownAdapter;
    }
    const Owned<INetCfg*, UninitializeNetCfg> initialised(configuration.Get());
    return KindOfComponent(initialised.Get(), guidText);
}

std::optional<IfTable> CMediaNotification::QueryIfTable() {
    // A pause cut short still ends in a read: a missing table would look like a pulled cable.
    Clock::PauseUnless(g_serviceStopping.Get(), kTableSettleMs);

    ULONG size = 0;
    if (GetIfTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    Bytes table(size);
    if (GetIfTable(reinterpret_cast<MIB_IFTABLE*>(table.data()), &size, FALSE) != NO_ERROR) {
        TRACE(kTraceWarning, "\tGetIfTable failed.");
        return std::nullopt;
    }
    return RowsOf<MIB_IFROW>(table);
}

std::optional<InterfaceInfo> CMediaNotification::QueryInterfaceInfo() {
    ULONG size = 0;
    if (GetInterfaceInfo(nullptr, &size) != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    Bytes table(size);
    if (GetInterfaceInfo(reinterpret_cast<IP_INTERFACE_INFO*>(table.data()), &size) != NO_ERROR) return std::nullopt;
    return RowsOf<IP_ADAPTER_INDEX_MAP>(table);
}

bool CMediaNotification::IsIpAddressValid(const MacAddress& mac, bool& dhcpEnabled) {
    for (int attempt = 0; attempt < kAddressTries; ++attempt) {
        if (IsIpAddressValidHelper(mac, dhcpEnabled)) return true;
        Clock::Pause(kAddressPauseMs);
    }
    return false;
}

bool CMediaNotification::IsIpAddressValidHelper(const MacAddress& mac, bool& dhcpEnabled) {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return false;
    if (size == 0) {
        TRACE(kTraceNormal, "CMediaNotification::IsIpAddressValidHelper - GetAdaptersInfo returns ulBufSize = 0\n");
    }
    std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (size == 0 || GetAdaptersInfo(buffer.data(), &size) != ERROR_SUCCESS) {
        TRACE(kTraceNormal,
              "CMediaNotification::IsIpAddressValidHelper - 2nd GetAdaptersInfo did NOT return ERROR_SUCCESS\n");
        return false;
    }

    for (const IP_ADAPTER_INFO* adapter = buffer.data(); adapter; adapter = adapter->Next) {
        if (MacOf(adapter->Address) != mac) continue;
        dhcpEnabled = adapter->DhcpEnabled != 0;
        return IsIpv4AddressValid(FieldText(adapter->IpAddressList.IpAddress.String));
    }
    return false;
}

}  // namespace tarnex
