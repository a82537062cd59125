#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "platform/Com.h"

namespace tarnex {

class CComModule;

// One class that the server offers.
struct ObjectMapEntry {
    const CLSID& clsid;
    // The id of its REGISTRY resource.
    UINT script;
    HRESULT (*create)(CComModule& module, IUnknown* outer, REFIID iid, void** object);
};

// The executable as a COM server: its classes, its type library and the count of what keeps it in use.
class CComModule {
public:
    virtual ~CComModule() = default;

    void Init(std::span<const ObjectMapEntry> objectMap, HINSTANCE instance, const GUID& libraryId);
    HINSTANCE Instance() const { return m_instance; }

    // Every object and every server lock counts once. Both give the new count.
    LONG Lock() { return ++m_lockCount; }
    virtual LONG Unlock() { return --m_lockCount; }

    HRESULT UpdateRegistryFromResource(UINT script, bool registering) const;
    HRESULT RegisterClasses(bool withTypeLibrary) const;
    // Removes the type library too.
    HRESULT UnregisterClasses() const;

    // Stops at the first class that fails.
    HRESULT RegisterClassObjects(DWORD contexts, DWORD flags);
    void RevokeClassObjects();

    HRESULT GetTypeInfo(REFIID iid, ITypeInfo** info) const;

private:
    std::span<const ObjectMapEntry> m_objectMap;
    HINSTANCE m_instance = nullptr;
    GUID m_libraryId{};
    std::atomic<LONG> m_lockCount = 0;
    std::vector<DWORD> m_registrations;
};

}  // namespace tarnex
