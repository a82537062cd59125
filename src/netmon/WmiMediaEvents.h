#pragma once

#include <windows.h>

#include <wbemidl.h>

#include "platform/ComObject.h"
#include "platform/Sync.h"

namespace tarnex {

enum MediaEventCode { eMediaConnect, eMediaDisconnect, eAdapterArrival, eAdapterRemoval };

// Receives the NDIS notifications on WMI's threads. WMI holds references of its own, and may still call after the
// subscriptions were cancelled.
class CWmiMediaEvents : public ComImplements<IWbemObjectSink> {
public:
    using Callback = void (*)(void* context, const char* name, MediaEventCode code);

    HRESULT STDMETHODCALLTYPE Indicate(LONG count, IWbemClassObject** objects) override;
    HRESULT STDMETHODCALLTYPE SetStatus(LONG, HRESULT, BSTR, IWbemClassObject*) override { return WBEM_S_NO_ERROR; }

    // No call of the previous callback is under way or begins once this has returned.
    void SetCallback(Callback callback, void* context);

    // 0, or -1 when any of the subscriptions failed; the others are then in force.
    int RegisterWmiMediaEvents(IWbemServices* services);
    HRESULT UnregisterWmiMediaEvents(IWbemServices* services) { return services->CancelAsyncCall(this); }

private:
    HRESULT NotifyMediaEvent(IWbemClassObject* object, MediaEventCode code);

    CriticalSection m_callbackLock;
    Callback m_callback = nullptr;
    void* m_context = nullptr;
};

}  // namespace tarnex
