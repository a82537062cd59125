// The network configuration, read-only: the adapters of the network class and their characteristics.
#include "sim/windows/simwin/ComClasses.h"

#include <devguid.h>
#include <netcfgx.h>

#include "platform/Text.h"
#include "sim/state/Network.h"

namespace sim {
namespace {

constexpr HRESULT kAlreadyInitialized = 0x8004A020;
constexpr HRESULT kNotInitialized = 0x8004A021;

class Component : public ComImplements<INetCfgComponent> {
public:
    explicit Component(const Interface& adapter) : m_adapter(adapter) {}

    HRESULT STDMETHODCALLTYPE GetCharacteristics(LPDWORD characteristics) override {
        *characteristics = *m_adapter.characteristics;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetInstanceGuid(GUID* guid) override {
        return IIDFromString(ToWide(m_adapter.guid).c_str(), guid);
    }

    // "Absent" marks a device that is installed but not plugged in.
    HRESULT STDMETHODCALLTYPE GetDeviceStatus(ULONG* status) override {
        *status = 0;
        return m_adapter.node.Flag("Absent") ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : S_OK;
    }

    NOT_SIMULATED(GetDisplayName, LPWSTR*)
    NOT_SIMULATED(SetDisplayName, LPCWSTR)
    NOT_SIMULATED(GetHelpText, LPWSTR*)
    NOT_SIMULATED(GetId, LPWSTR*)
    NOT_SIMULATED(GetPnpDevNodeId, LPWSTR*)
    NOT_SIMULATED(GetClassGuid, GUID*)
    NOT_SIMULATED(GetBindName, LPWSTR*)
    NOT_SIMULATED(OpenParamKey, HKEY*)
    NOT_SIMULATED(RaisePropertyUi, HWND, DWORD, IUnknown*)

private:
    const Interface m_adapter;
};

class Components : public ComImplements<IEnumNetCfgComponent> {
public:
    Components() {
        std::erase_if(m_adapters, [](const Interface& adapter) { return !adapter.characteristics; });
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, INetCfgComponent** components, ULONG* fetched) override {
        ULONG count = 0;
        while (count < wanted && m_next < m_adapters.size()) {
            components[count++] = MakeCom<Component>(m_adapters[m_next++]).Detach();
        }
        if (fetched) *fetched = count;
        return count == wanted ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Reset() override {
        m_next = 0;
        return S_OK;
    }

    NOT_SIMULATED(Skip, ULONG)
    NOT_SIMULATED(Clone, IEnumNetCfgComponent**)

private:
    std::vector<Interface> m_adapters = Interfaces();
    size_t m_next = 0;
};

class NetClass : public ComImplements<INetCfgClass> {
public:
    HRESULT STDMETHODCALLTYPE EnumComponents(IEnumNetCfgComponent** components) override {
        if (const auto status = Fault("EnumComponents")) return *status;
        *components = MakeCom<Components>().Detach();
        return S_OK;
    }

    NOT_SIMULATED(FindComponent, LPCWSTR, INetCfgComponent**)
};

class NetCfg : public ComImplements<INetCfg> {
public:
    ~NetCfg() override {
        if (m_initialized) Journal("INetCfg released while initialized");
    }

    HRESULT STDMETHODCALLTYPE Initialize(PVOID reserved) override {
        if (const auto status = Fault("NetCfgInitialize")) return *status;
        if (reserved) return E_INVALIDARG;
        return std::exchange(m_initialized, true) ? kAlreadyInitialized : S_OK;
    }

    HRESULT STDMETHODCALLTYPE Uninitialize() override {
        return std::exchange(m_initialized, false) ? S_OK : kNotInitialized;
    }

    HRESULT STDMETHODCALLTYPE QueryNetCfgClass(const GUID* id, REFIID iid, void** object) override {
        if (const auto status = Fault("QueryNetCfgClass")) return *status;
        if (!m_initialized) return kNotInitialized;
        return id && *id == GUID_DEVCLASS_NET ? MakeCom<NetClass>()->QueryInterface(iid, object) : E_INVALIDARG;
    }

    NOT_SIMULATED(Apply)
    NOT_SIMULATED(Cancel)
    NOT_SIMULATED(EnumComponents, const GUID*, IEnumNetCfgComponent**)
    NOT_SIMULATED(FindComponent, LPCWSTR, INetCfgComponent**)

private:
    bool m_initialized = false;
};

}  // namespace

HRESULT CreateNetCfg(REFIID iid, void** object) {
    if (const auto status = Fault("CreateNetCfg")) return *status;
    return MakeCom<NetCfg>()->QueryInterface(iid, object);
}

}  // namespace sim
