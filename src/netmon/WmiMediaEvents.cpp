#include "netmon/WmiMediaEvents.h"

#include <mutex>

#include "common/Trace.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

struct EventClass {
    MediaEventCode code;
    std::wstring_view query;
    FormatFor<HRESULT> refused;

    std::wstring_view Name() const { return query.substr(query.rfind(L' ') + 1); }
};

constexpr EventClass kEventClasses[] = {
    {eMediaConnect, L"SELECT * FROM MSNdis_StatusMediaConnect",
     "ExecNotificationQueryAsync for MSNdis_StatusMediaConnect failed with hresult of 0x%x\n"},
    {eMediaDisconnect, L"SELECT * FROM MSNdis_StatusMediaDisconnect",
     "ExecNotificationQueryAsync for MSNdis_StatusMediaDisconnect failed with hresult of 0x%x\n"},
    {eAdapterRemoval, L"SELECT * FROM MSNdis_NotifyAdapterRemoval",
     "ExecNotificationQueryAsync for MSNdis_NotifyAdapterRemoval failed with hresult of 0x%x\nm"},
    {eAdapterArrival, L"SELECT * FROM MSNdis_NotifyAdapterArrival",
     "ExecNotificationQueryAsync for MSNdis_NotifyAdapterArrival failed with hresult of 0x%x\nm"},
};

// A property that holds anything but a text counts as unreadable.
HRESULT ReadText(IWbemClassObject* object, const wchar_t* property, std::wstring& text) {
    if (!object) return E_POINTER;
    Variant value;
    if (const HRESULT result = object->Get(property, 0, value.Put(), nullptr, nullptr); FAILED(result)) return result;
    if (value.Get().vt != VT_BSTR || !value.Get().bstrVal) return WBEM_E_TYPE_MISMATCH;
    text = value.Get().bstrVal;
    return S_OK;
}

}  // namespace

HRESULT CWmiMediaEvents::Indicate(LONG count, IWbemClassObject** objects) {
    for (IWbemClassObject* object : std::span(objects, objects ? std::max<LONG>(count, 0) : 0)) {
        std::wstring className;
        if (FAILED(ReadText(object, L"__CLASS", className))) {
            TRACE(kTraceWarning, "Failed to get __CLASS from event.");
            break;
        }
        std::wstring instance;
        ReadText(object, L"InstanceName", instance);

        const auto known = std::ranges::find(kEventClasses, className, &EventClass::Name);
        if (known == std::end(kEventClasses)) {
            TRACE(kTraceWarning, "Unepected event - __CLASS: '%S'", className);
            continue;
        }
        if (known->code == eMediaDisconnect) TRACE(kTraceNormal, "WMI: MediaDisconnect [%s]", ToAnsi(instance));
        if (known->code == eAdapterArrival) TRACE(kTraceNormal, "WMI: AdapterArrival [%s]", ToAnsi(instance));
        NotifyMediaEvent(object, known->code);
    }
    return WBEM_S_NO_ERROR;
}

HRESULT CWmiMediaEvents::NotifyMediaEvent(IWbemClassObject* object, MediaEventCode code) {
    const bool aboutDevice = code == eAdapterArrival || code == eAdapterRemoval;
    std::wstring name;
    const HRESULT result = ReadText(object, aboutDevice ? L"DeviceName" : L"InstanceName", name);
    if (FAILED(result)) return result;

    const std::lock_guard lock(m_callbackLock);
    if (m_callback) m_callback(m_context, ToAnsi(name).c_str(), code);
    return S_OK;
}

void CWmiMediaEvents::SetCallback(Callback callback, void* context) {
    const std::lock_guard lock(m_callbackLock);
    m_callback = callback;
    m_context = context;
}

int CWmiMediaEvents::RegisterWmiMediaEvents(IWbemServices* services) {
    if (!services) return -1;
    int outcome = 0;
    const Bstr language(L"WQL");
    for (const EventClass& eventClass : kEventClasses) {
        const Bstr query{std::wstring(eventClass.query)};
        const HRESULT result = services->ExecNotificationQueryAsync(language.Get(), query.Get(), 0, nullptr, this);
        if (FAILED(result)) {
            TRACE(kTraceWarning, eventClass.refused, result);
            outcome = -1;
        }
    }
    return outcome;
}

}  // namespace tarnex
