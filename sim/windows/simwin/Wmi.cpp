// WMI, as far as the NDIS events of ROOT\WMI go. Each query delivers on a thread of its own.
#include "sim/windows/simwin/ComClasses.h"

#include <wbemidl.h>

#include <map>
#include <mutex>

#include "platform/Text.h"
#include "sim/state/Network.h"

namespace sim {
namespace {

std::string TextOf(BSTR text) { return text ? ToAnsi(text) : ""; }

class NdisEvent : public ComImplements<IWbemClassObject> {
public:
    NdisEvent(const std::string& eventClass, const std::string& message) {
        const size_t split = message.find('\n');
        m_properties = {{L"__CLASS", eventClass}, {L"InstanceName", message.substr(0, split)}};
        if (eventClass == kAdapterArrival || eventClass == kAdapterRemoval) {
            m_properties[L"DeviceName"] = message.substr(split + 1);
        }
    }

    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG*) override {
        if (const auto status = Fault("WbemGet")) return *status;
        const auto property = m_properties.find(name);
        if (property == m_properties.end()) return WBEM_E_NOT_FOUND;
        if (type) *type = CIM_STRING;
        if (property->second.empty()) {
            // The rest of a null value means nothing, and need not be zero.
            value->vt = VT_NULL;
            value->llVal = 0xBAD0;
        } else {
            value->vt = VT_BSTR;
            value->bstrVal = Bstr(ToWide(property->second)).Detach();
        }
        return WBEM_S_NO_ERROR;
    }

    NOT_SIMULATED(GetQualifierSet, IWbemQualifierSet**)
    NOT_SIMULATED(Put, LPCWSTR, LONG, VARIANT*, CIMTYPE)
    NOT_SIMULATED(Delete, LPCWSTR)
    NOT_SIMULATED(GetNames, LPCWSTR, LONG, VARIANT*, SAFEARRAY**)
    NOT_SIMULATED(BeginEnumeration, LONG)
    NOT_SIMULATED(Next, LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*)
    NOT_SIMULATED(EndEnumeration)
    NOT_SIMULATED(GetPropertyQualifierSet, LPCWSTR, IWbemQualifierSet**)
    NOT_SIMULATED(Clone, IWbemClassObject**)
    NOT_SIMULATED(GetObjectText, LONG, BSTR*)
    NOT_SIMULATED(SpawnDerivedClass, LONG, IWbemClassObject**)
    NOT_SIMULATED(SpawnInstance, LONG, IWbemClassObject**)
    NOT_SIMULATED(CompareTo, LONG, IWbemClassObject*)
    NOT_SIMULATED(GetPropertyOrigin, LPCWSTR, BSTR*)
    NOT_SIMULATED(InheritsFrom, LPCWSTR)
    NOT_SIMULATED(GetMethod, LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**)
    NOT_SIMULATED(PutMethod, LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*)
    NOT_SIMULATED(DeleteMethod, LPCWSTR)
    NOT_SIMULATED(BeginMethodEnumeration, LONG)
    NOT_SIMULATED(NextMethod, LONG, BSTR*, IWbemClassObject**, IWbemClassObject**)
    NOT_SIMULATED(EndMethodEnumeration)
    NOT_SIMULATED(GetMethodQualifierSet, LPCWSTR, IWbemQualifierSet**)
    NOT_SIMULATED(GetMethodOrigin, LPCWSTR, BSTR*)

private:
    std::map<std::wstring, std::string> m_properties;
};

// Holds its sink until it is cancelled, whatever becomes of the connection that made it.
class Query {
public:
    Query(const std::string& eventClass, ComPtr<IWbemObjectSink> sink)
        : m_sink(std::move(sink)), m_events(NdisChannel(eventClass), [this, eventClass](const std::string& message) {
              const auto event = MakeCom<NdisEvent>(eventClass, message);
              IWbemClassObject* batch[] = {event.Get()};
              m_sink->Indicate(1, batch);
              Journal("WMI delivered %s", eventClass);
          }) {}

private:
    const ComPtr<IWbemObjectSink> m_sink;
    const Subscription m_events;
};

CriticalSection g_queryLock;
// Never destroyed: by the time this library is unloaded, the sinks' code may be gone.
auto& g_queries = *std::make_unique<std::multimap<IWbemObjectSink*, Query>>().release();

// As with a real proxy, calls are refused until the caller allows the server to impersonate it.
class ProxySecurity : public ComImplements<IClientSecurity> {
public:
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD impersonation, void*,
                                         DWORD) override {
        if (const auto status = Fault("SetBlanket")) return *status;
        mayImpersonate = impersonation >= RPC_C_IMP_LEVEL_IMPERSONATE;
        return S_OK;
    }

    NOT_SIMULATED(QueryBlanket, IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**, DWORD*)
    NOT_SIMULATED(CopyProxy, IUnknown*, IUnknown**)

    bool mayImpersonate = false;
};

class Services : public ComImplements<IWbemServices> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return iid == IID_IClientSecurity ? m_security->QueryInterface(iid, object)
                                          : ComImplements::QueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE ExecNotificationQueryAsync(BSTR language, BSTR query, LONG, IWbemContext*,
                                                         IWbemObjectSink* sink) override {
        if (const auto status = Fault("ExecNotificationQueryAsync")) return *status;
        if (!m_security->mayImpersonate) return WBEM_E_ACCESS_DENIED;
        if (TextOf(language) != "WQL") return WBEM_E_INVALID_QUERY_TYPE;
        ComPtr<IWbemObjectSink> held;
        if (!sink || FAILED(sink->QueryInterface(IID_IWbemObjectSink, held.PutVoid()))) return WBEM_E_INVALID_PARAMETER;

        for (const std::string eventClass : {kMediaConnect, kMediaDisconnect, kAdapterArrival, kAdapterRemoval}) {
            if (!EqualsNoCase(TextOf(query), "SELECT * FROM " + eventClass)) continue;
            const std::lock_guard lock(g_queryLock);
            g_queries.emplace(std::piecewise_construct, std::tuple(sink), std::tuple(eventClass, std::move(held)));
            Journal("WMI subscribed %s", eventClass);
            return WBEM_S_NO_ERROR;
        }
        return WBEM_E_INVALID_CLASS;
    }

    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink* sink) override {
        if (const auto status = Fault("CancelAsyncCall")) return *status;
        const std::lock_guard lock(g_queryLock);
        const size_t cancelled = g_queries.erase(sink);
        Journal("WMI cancelled %I64u", cancelled);
        return cancelled ? WBEM_S_NO_ERROR : WBEM_E_NOT_FOUND;
    }

    NOT_SIMULATED(OpenNamespace, BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**)
    NOT_SIMULATED(QueryObjectSink, LONG, IWbemObjectSink**)
    NOT_SIMULATED(GetObject, BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**)
    NOT_SIMULATED(GetObjectAsync, BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(PutClass, IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
    NOT_SIMULATED(PutClassAsync, IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(DeleteClass, BSTR, LONG, IWbemContext*, IWbemCallResult**)
    NOT_SIMULATED(DeleteClassAsync, BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(CreateClassEnum, BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    NOT_SIMULATED(CreateClassEnumAsync, BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(PutInstance, IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**)
    NOT_SIMULATED(PutInstanceAsync, IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(DeleteInstance, BSTR, LONG, IWbemContext*, IWbemCallResult**)
    NOT_SIMULATED(DeleteInstanceAsync, BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(CreateInstanceEnum, BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    NOT_SIMULATED(CreateInstanceEnumAsync, BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(ExecQuery, BSTR, BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    NOT_SIMULATED(ExecQueryAsync, BSTR, BSTR, LONG, IWbemContext*, IWbemObjectSink*)
    NOT_SIMULATED(ExecNotificationQuery, BSTR, BSTR, LONG, IWbemContext*, IEnumWbemClassObject**)
    NOT_SIMULATED(ExecMethod, BSTR, BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemClassObject**, IWbemCallResult**)
    NOT_SIMULATED(ExecMethodAsync, BSTR, BSTR, LONG, IWbemContext*, IWbemClassObject*, IWbemObjectSink*)

private:
    const ComPtr<ProxySecurity> m_security = MakeCom<ProxySecurity>();
};

class Locator : public ComImplements<IWbemLocator> {
public:
    HRESULT STDMETHODCALLTYPE ConnectServer(BSTR resource, BSTR user, BSTR, BSTR, LONG, BSTR, IWbemContext*,
                                            IWbemServices** services) override {
        if (const auto status = Fault("ConnectServer")) return *status;
        if (user) return WBEM_E_LOCAL_CREDENTIALS;
        if (!EqualsNoCase(TextOf(resource), "ROOT\\WMI")) return WBEM_E_INVALID_NAMESPACE;
        *services = MakeCom<Services>().Detach();
        return WBEM_S_NO_ERROR;
    }
};

}  // namespace

HRESULT CreateWbemLocator(REFIID iid, void** object) {
    if (const auto status = Fault("CreateWbemLocator")) return *status;
    return MakeCom<Locator>()->QueryInterface(iid, object);
}

}  // namespace sim
