#include "platform/ComModule.h"

#include "platform/ComObject.h"
#include "platform/Path.h"
#include "platform/RegistryScript.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

class ClassFactory final : public ComImplements<IClassFactory> {
public:
    ClassFactory(CComModule& module, const ObjectMapEntry& entry) : m_module(module), m_entry(entry) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        try {
            return m_entry.create(m_module, outer, iid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        lock ? m_module.Lock() : m_module.Unlock();
        return S_OK;
    }

private:
    CComModule& m_module;
    const ObjectMapEntry& m_entry;
};

constexpr HRESULT kNoProgramPath = __HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

HRESULT LoadOwnTypeLibrary(ComPtr<ITypeLib>& library) {
    const auto path = ProgramPath();
    return path ? LoadTypeLibEx(ToWide(*path).c_str(), REGKIND_NONE, library.Put()) : kNoProgramPath;
}

}  // namespace

void CComModule::Init(std::span<const ObjectMapEntry> objectMap, HINSTANCE instance, const GUID& libraryId) {
    m_objectMap = objectMap;
    m_instance = instance;
    m_libraryId = libraryId;
}

HRESULT CComModule::UpdateRegistryFromResource(UINT script, bool registering) const {
    const auto path = ProgramPath();
    if (!path) return kNoProgramPath;
    const HRSRC resource = FindResourceA(m_instance, MAKEINTRESOURCEA(script), "REGISTRY");
    const void* text = resource ? LockResource(LoadResource(m_instance, resource)) : nullptr;
    if (!text) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    return ApplyRegistryScript({static_cast<const char*>(text), SizeofResource(m_instance, resource)}, *path,
                               registering);
}

HRESULT CComModule::RegisterClasses(bool withTypeLibrary) const {
    for (const auto& entry : m_objectMap) {
        if (const HRESULT result = UpdateRegistryFromResource(entry.script, true); FAILED(result)) return result;
    }
    if (!withTypeLibrary) return S_OK;

    ComPtr<ITypeLib> library;
    if (const HRESULT result = LoadOwnTypeLibrary(library); FAILED(result)) return result;
    return RegisterTypeLib(library.Get(), ToWide(ProgramPath().value_or("")).data(), nullptr);
}

HRESULT CComModule::UnregisterClasses() const {
    for (const auto& entry : m_objectMap) {
        if (const HRESULT result = UpdateRegistryFromResource(entry.script, false); FAILED(result)) return result;
    }
    // This fails for a library that is not registered, which is as good as removed.
    UnRegisterTypeLib(m_libraryId, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
    return S_OK;
}

HRESULT CComModule::RegisterClassObjects(DWORD contexts, DWORD flags) {
    for (const auto& entry : m_objectMap) {
        const auto factory = MakeCom<ClassFactory>(*this, entry);
        DWORD cookie = 0;
        const HRESULT result = CoRegisterClassObject(entry.clsid, factory.Get(), contexts, flags, &cookie);
        if (FAILED(result)) return result;
        m_registrations.push_back(cookie);
    }
    return S_OK;
}

void CComModule::RevokeClassObjects() {
    for (const DWORD cookie : std::exchange(m_registrations, {})) CoRevokeClassObject(cookie);
}

HRESULT CComModule::GetTypeInfo(REFIID iid, ITypeInfo** info) const {
    ComPtr<ITypeLib> library;
    const HRESULT result = LoadOwnTypeLibrary(library);
    return FAILED(result) ? result : library->GetTypeInfoOfGuid(iid, info);
}

}  // namespace tarnex
