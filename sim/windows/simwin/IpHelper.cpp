// The IP helper's views of the simulated interfaces.
#include <winsock2.h>

#include <iphlpapi.h>

#include "platform/Text.h"
#include "sim/state/Network.h"
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

namespace {

std::vector<Interface> Adapters() {
    std::vector<Interface> adapters = Interfaces();
    std::erase_if(adapters, [](const Interface& candidate) { return candidate.guid.empty(); });
    return adapters;
}

std::wstring DeviceName(const Interface& adapter) { return ToWide("\\DEVICE\\TCPIP_" + adapter.guid); }

// Gives the address's length.
template <size_t N>
DWORD CopyMac(const Interface& adapter, BYTE (&field)[N]) {
    const size_t length = std::min(adapter.mac.size(), N);
    std::copy_n(adapter.mac.begin(), length, field);
    return static_cast<DWORD>(length);
}

// When the buffer will not do, the caller learns the size that would.
bool Fits(size_t needed, const void* buffer, ULONG* size) {
    if (buffer && *size >= needed) return true;
    *size = static_cast<ULONG>(needed);
    return false;
}

// Answers with a count and a row for each interface.
template <class Row>
DWORD WriteTable(const std::vector<Interface>& interfaces, void* buffer, ULONG* size,
                 void (*fill)(const Interface&, Row&)) {
    if (!size) return ERROR_INVALID_PARAMETER;
    if (interfaces.empty()) return ERROR_NO_DATA;
    if (!Fits(sizeof(DWORD) + interfaces.size() * sizeof(Row), buffer, size)) return ERROR_INSUFFICIENT_BUFFER;

    auto* count = static_cast<DWORD*>(buffer);
    *count = static_cast<DWORD>(interfaces.size());
    auto* row = reinterpret_cast<Row*>(count + 1);
    for (const Interface& each : interfaces) fill(each, *row++ = Row{});
    return NO_ERROR;
}

// Answers with a linked entry for each adapter.
template <class Entry>
DWORD WriteList(Entry* list, ULONG* size, void (*fill)(const Interface&, Entry&)) {
    const std::vector<Interface> adapters = Adapters();
    if (!size) return ERROR_INVALID_PARAMETER;
    if (adapters.empty()) return ERROR_NO_DATA;
    if (!Fits(adapters.size() * sizeof(Entry), list, size)) return ERROR_BUFFER_OVERFLOW;

    for (size_t i = 0; i < adapters.size(); ++i) {
        fill(adapters[i], list[i] = Entry{});
        if (i > 0) list[i - 1].Next = &list[i];
    }
    return NO_ERROR;
}

}  // namespace

TAKE_OVER(DWORD, GetIfTable, PMIB_IFTABLE table, PULONG size, BOOL) {
    if (const auto status = Fault("GetIfTable")) return *status;
    return WriteTable<MIB_IFROW>(Interfaces(), table, size, [](const Interface& each, MIB_IFROW& row) {
        row.dwIndex = each.index;
        row.dwType = each.type;
        row.dwPhysAddrLen = CopyMac(each, row.bPhysAddr);
        row.dwAdminStatus = MIB_IF_ADMIN_STATUS_UP;
        row.dwOperStatus = static_cast<decltype(row.dwOperStatus)>(each.link ? MIB_IF_OPER_STATUS_OPERATIONAL
                                                                             : MIB_IF_OPER_STATUS_NON_OPERATIONAL);
        SetFieldCut(row.bDescr, each.description);
        row.dwDescrLen = static_cast<DWORD>(FieldText(row.bDescr).size() + 1);
    });
}

TAKE_OVER(DWORD, GetInterfaceInfo, PIP_INTERFACE_INFO table, PULONG size) {
    if (const auto status = Fault("GetInterfaceInfo")) return *status;
    return WriteTable<IP_ADAPTER_INDEX_MAP>(Adapters(), table, size, [](const Interface& each, auto& row) {
        row.Index = each.index;
        SetFieldCut(row.Name, DeviceName(each));
    });
}

TAKE_OVER(ULONG, GetAdaptersInfo, PIP_ADAPTER_INFO list, PULONG size) {
    if (const auto status = Fault("GetAdaptersInfo")) return *status;
    return WriteList<IP_ADAPTER_INFO>(list, size, [](const Interface& each, IP_ADAPTER_INFO& entry) {
        entry.Index = each.index;
        entry.Type = each.type;
        entry.AddressLength = CopyMac(each, entry.Address);
        entry.DhcpEnabled = each.dhcp;
        SetFieldCut(entry.AdapterName, each.guid);
        SetFieldCut(entry.Description, each.description);
        SetFieldCut(entry.IpAddressList.IpAddress.String, each.address);
    });
}

// The entries tell which adapters a stack is bound to, but carry no addresses.
TAKE_OVER(ULONG, GetAdaptersAddresses, ULONG family, ULONG, PVOID, PIP_ADAPTER_ADDRESSES list, PULONG size) {
    if (const auto status = Fault("GetAdaptersAddresses")) return *status;
    const bool ipv4 = family != AF_INET6 && Network().Flag("Ipv4");
    const bool ipv6 = family != AF_INET && Network().Flag("Ipv6");
    if (!ipv4 && !ipv6) return ERROR_NO_DATA;
    return WriteList<IP_ADAPTER_ADDRESSES>(list, size, [](const Interface& each, IP_ADAPTER_ADDRESSES& entry) {
        entry.Length = sizeof entry;
        entry.IfIndex = each.index;
        entry.IfType = each.type;
        entry.PhysicalAddressLength = CopyMac(each, entry.PhysicalAddress);
        entry.OperStatus = each.link ? IfOperStatusUp : IfOperStatusDown;
    });
}

TAKE_OVER(DWORD, IpReleaseAddress, PIP_ADAPTER_INDEX_MAP map) {
    if (const auto status = Fault("IpReleaseAddress")) return *status;
    for (const Interface& adapter : Adapters()) {
        if (!map || map->Index != adapter.index || FieldText(map->Name) != DeviceName(adapter) || !adapter.dhcp)
            continue;
        adapter.node.Set("Address", "0.0.0.0");
        return NO_ERROR;
    }
    return ERROR_INVALID_PARAMETER;
}
