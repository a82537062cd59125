#pragma once

#include "sim/state/NativeWifi.h"

namespace sim {

bool IsOpenClient(HANDLE client);

// A copy for the caller, who gives it back through WlanFreeMemory.
void* HandOut(ByteView bytes);

// The same for one of the lists that begin with a count and an index.
template <class List, class Item>
List* HandOutList(const std::vector<Item>& items) {
    const DWORD header[] = {static_cast<DWORD>(items.size()), 0};
    std::string bytes(BytesText(BytesOf(header)));
    for (const Item& item : items) bytes += BytesText(BytesOf(item));
    return static_cast<List*>(HandOut(TextBytes(bytes)));
}

// What every call on an interface does before its own work: fail when told to, refuse bad arguments, a closed handle
// and an unknown interface. `work` takes the adapter's node and gives the status.
template <class Work>
DWORD InterfaceCall(const char* operation, HANDLE client, const GUID* guid, bool argumentsValid, Work work) {
    if (const auto status = Fault(operation)) return *status;
    if (!client || !guid || !argumentsValid) return ERROR_INVALID_PARAMETER;
    if (!IsOpenClient(client)) return ERROR_INVALID_HANDLE;
    for (const Node& adapter : WirelessAdapters().Children()) {
        if (AdapterRecordOf(adapter).interfaceGuid == *guid) return work(adapter);
    }
    return ERROR_NOT_FOUND;
}

}  // namespace sim
