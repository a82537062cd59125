// The parts that COM objects have in common.
#pragma once

#include <atomic>
#include <memory>

#include "platform/ComModule.h"

namespace tarnex {

// IUnknown for an object with one interface. The count starts at 1, and the object deletes itself at 0.
template <class Interface>
class ComImplements : public Interface {
public:
    virtual ~ComImplements() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = iid == IID_IUnknown || iid == __uuidof(Interface) ? static_cast<Interface*>(this) : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG remaining = --m_references;
        if (remaining == 0) delete this;
        return remaining;
    }

private:
    std::atomic<ULONG> m_references = 1;
};

template <class Object, class... Args>
ComPtr<Object> MakeCom(Args&&... arguments) {
    return ComPtr<Object>(std::make_unique<Object>(std::forward<Args>(arguments)...).release());
}

// IDispatch for a dual interface, answered from the module's type library.
template <class Interface, const IID& kIid>
class DispatchImpl : public Interface {
public:
    explicit DispatchImpl(const CComModule& module) : m_module(module) {}

    static bool Implements(REFIID iid) { return iid == kIid || iid == IID_IDispatch; }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        return index == 0 ? m_module.GetTypeInfo(kIid, info) : DISP_E_BADINDEX;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        ComPtr<ITypeInfo> info;
        const HRESULT result = m_module.GetTypeInfo(kIid, info.Put());
        return FAILED(result) ? result : info->GetIDsOfNames(names, count, ids);
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* arguments, VARIANT* value,
                                     EXCEPINFO* exception, UINT* badArgument) override {
        ComPtr<ITypeInfo> info;
        const HRESULT result = m_module.GetTypeInfo(kIid, info.Put());
        if (FAILED(result)) return result;
        return info->Invoke(static_cast<Interface*>(this), member, flags, arguments, value, exception, badArgument);
    }

private:
    const CComModule& m_module;
};

// Makes `Class` a creatable, aggregatable object that holds a lock on its module. `Class` is built from the module and
// has Implements, FinalConstruct and FinalRelease; the last runs also when FinalConstruct failed.
template <class Class>
class ComObject final : public Class {
public:
    static HRESULT Create(CComModule& module, IUnknown* outer, REFIID iid, void** object) {
        const auto inner = MakeCom<Inner>(module, outer);
        const HRESULT result = inner->m_object.FinalConstruct();
        return FAILED(result) ? result : inner->QueryInterface(iid, object);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return m_outer.QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_outer.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_outer.Release(); }

private:
    // The IUnknown that does not delegate. It owns the object, and is its own outer object unless it is aggregated.
    class Inner final : public ComImplements<IUnknown> {
    public:
        Inner(CComModule& module, IUnknown* outer) : m_module(module), m_object(module, outer ? *outer : *this) {
            m_module.Lock();
        }
        ~Inner() override {
            m_object.FinalRelease();
            m_module.Unlock();
        }

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
            if (!object || !Class::Implements(iid)) return ComImplements::QueryInterface(iid, object);
            m_object.AddRef();
            *object = static_cast<IUnknown*>(&m_object);
            return S_OK;
        }

        CComModule& m_module;
        ComObject m_object;
    };

    ComObject(CComModule& module, IUnknown& outer) : Class(module), m_outer(outer) {}

    IUnknown& m_outer;
};

}  // namespace tarnex
