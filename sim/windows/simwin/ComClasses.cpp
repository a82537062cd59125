#include "sim/windows/simwin/ComClasses.h"

#include <netcfgx.h>
#include <wbemidl.h>

#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(HRESULT, CoCreateInstance, REFCLSID id, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    const auto create = id == CLSID_WbemLocator ? CreateWbemLocator : id == CLSID_CNetCfg ? CreateNetCfg : nullptr;
    if (!create) return CoCreateInstance(id, outer, context, iid, object);

    if (!object) return E_POINTER;
    *object = nullptr;
    if (ComPtr<IUnknown> apartment; FAILED(CoGetObjectContext(IID_IUnknown, apartment.PutVoid()))) {
        return CO_E_NOTINITIALIZED;
    }
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    return outer ? CLASS_E_NOAGGREGATION : create(iid, object);
}
