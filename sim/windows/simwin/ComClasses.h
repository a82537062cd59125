// The COM classes of Windows that the simulated machine provides itself.
#pragma once

#include "platform/ComObject.h"

// A method that the simulated class does not offer.
#define NOT_SIMULATED(method, ...) \
    HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { return E_NOTIMPL; }

namespace sim {

HRESULT CreateWbemLocator(REFIID iid, void** object);
HRESULT CreateNetCfg(REFIID iid, void** object);

}  // namespace sim
