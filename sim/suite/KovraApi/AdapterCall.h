#pragma once

#include "sim/state/Wireless.h"

namespace sim {

template <class Record>
bool Describes(const ProfileApiHeader* header, const Record* record) {
    return header && record && header->ApiVersion == kProfileApiVersion && header->StructSize == sizeof(Record);
}

// What every per-adapter operation does before its own work: fail when told to, refuse bad arguments and unknown
// adapters. `work` takes the adapter's node and gives the status.
template <class Work>
uint32_t AdapterCall(const char* operation, uint32_t id, bool argumentsValid, Work work) {
    if (const auto status = Fault(operation)) return *status;
    const Node adapter = WirelessAdapter(id);
    if (!argumentsValid || !adapter.Exists()) return E_INVALIDARG;
    return work(adapter);
}

}  // namespace sim
