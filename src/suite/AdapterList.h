#pragma once

#include <algorithm>
#include <span>

#include "platform/Handle.h"
#include "suite/KovraApi.h"

namespace tarnex {

// The wireless adapters at the time of construction.
class AdapterList {
public:
    AdapterList() { m_status = GetAdapter(&kHeaderOf<KovraAdapterList>, m_list.Put()); }

    // The library's answer. It may hand out a list and report a failure all the same.
    uint32_t Status() const { return m_status; }
    // Null when the library gave no list.
    const KovraAdapterList* Get() const { return m_list.Get(); }

    std::span<const KovraAdapterRecord> Adapters() const {
        return m_list ? AdaptersOf(*m_list.Get()) : std::span<const KovraAdapterRecord>();
    }

    // Never more than the list can hold, whatever its count says.
    static std::span<const KovraAdapterRecord> AdaptersOf(const KovraAdapterList& list) {
        return std::span(list.adapters).first(std::clamp<int32_t>(list.count, 0, kMaxKovraAdapters));
    }

private:
    Owned<KovraAdapterList*, FreeAdapterList> m_list;
    uint32_t m_status;
};

}  // namespace tarnex
