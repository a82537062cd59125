#pragma once

#include <ole2.h>

#include <string>

#include "platform/Handle.h"

namespace tarnex {

inline void ReleaseInterface(IUnknown* object) { object->Release(); }

// One reference to a COM object.
template <class Interface>
class ComPtr : public Owned<Interface*, ReleaseInterface> {
public:
    using Owned<Interface*, ReleaseInterface>::Owned;

    void** PutVoid() { return reinterpret_cast<void**>(this->Put()); }
};

class Bstr : public Owned<BSTR, SysFreeString> {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text) : Owned(SysAllocString(text.c_str())) {}
};

class Variant {
public:
    Variant() { VariantInit(&m_value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&m_value); }

    const VARIANT& Get() const { return m_value; }
    VARIANT* Put() {
        VariantClear(&m_value);
        return &m_value;
    }

private:
    VARIANT m_value;
};

// Keeps the calling thread in a COM apartment until the end of the scope.
class ComApartment {
public:
    explicit ComApartment(COINIT model) : m_result(CoInitializeEx(nullptr, model)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (*this) CoUninitialize();
    }

    explicit operator bool() const { return SUCCEEDED(m_result); }
    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

}  // namespace tarnex
