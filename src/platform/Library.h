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

// One of Windows' own libraries, from the system folder alone: a library that this Windows lacks is missing, and no
// folder on the search path, where users may have written, lends one of that name. What it needs is looked for in the
// system folder first as well.
inline Library SystemLibrary(const char* name) {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    const std::string path = std::string(folder, length) + '\\' + name;
    Library library;
    *library.Put() = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return library;
}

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
