#pragma once

#include <atomic>
#include <string>

#include "platform/Handle.h"

namespace tarnex {

// Looks an entry point up; `function` is null when the module is, or when it has no such export.
template <class Function>
bool FindEntryPoint(HMODULE module, const char* name, Function*& function) {
    function = module ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    return function != nullptr;
}

// One reference to a loaded library.
class Library : public Owned<HMODULE, FreeLibrary> {
public:
    Library() = default;
    explicit Library(const char* path) : Owned(LoadLibraryA(path)) {}
    explicit Library(const std::string& path) : Library(path.c_str()) {}

    template <class Function>
    bool Find(const char* name, Function*& function) const {
        return FindEntryPoint(Get(), name, function);
    }
};

// An entry point that is looked up at its first use. Once it is found, its library stays loaded for good.
template <class Function>
class CachedEntryPoint {
public:
    constexpr CachedEntryPoint(const char* library, const char* name) : m_library(library), m_name(name) {}

    // Null when the library or the entry point is missing.
    Function* Get() {
        if (m_function) return m_function;
        Library library(m_library);
        if (Function * function; library.Find(m_name, function)) {
            library.Detach();
            m_function = function;
        }
        return m_function;
    }

private:
    const char* m_library;
    const char* m_name;
    std::atomic<Function*> m_function = nullptr;
};

}  // namespace tarnex
