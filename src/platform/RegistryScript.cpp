#include "platform/RegistryScript.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/Registry.h"

namespace tarnex {
namespace {

struct Entry {
    enum Kind { Key, NoRemove, ForceRemove, Value } kind = Key;
    std::string name;
    std::optional<std::string> text;
    std::vector<Entry> children;
};

class Parser {
public:
    Parser(std::string_view script, const std::string& modulePath) : m_rest(script), m_modulePath(modulePath) {}

    std::optional<Entry> ParseEntry() {
        Entry entry;
        entry.kind = Accept("NoRemove")      ? Entry::NoRemove
                     : Accept("ForceRemove") ? Entry::ForceRemove
                     : Accept("val")         ? Entry::Value
                                             : Entry::Key;
        entry.name = Unquote(Take());
        if (entry.name.empty()) return std::nullopt;
        if (Accept("=")) {
            if (!Accept("s")) return std::nullopt;
            entry.text = Expand(Unquote(Take()));
        }
        if (!Accept("{")) return entry;
        while (!Accept("}")) {
            auto child = ParseEntry();
            if (!child) return std::nullopt;
            entry.children.push_back(std::move(*child));
        }
        return entry;
    }

private:
    static constexpr char kBlanks[] = " \t\r\n";

    // Empty at the end of the script, and for a quoted text that never ends.
    std::string_view Peek() {
        m_rest.remove_prefix(std::min(m_rest.find_first_not_of(kBlanks), m_rest.size()));
        return m_rest.substr(0, m_rest.starts_with('\'') ? m_rest.find('\'', 1) + 1 : m_rest.find_first_of(kBlanks));
    }

    std::string_view Take() {
        const std::string_view token = Peek();
        m_rest.remove_prefix(token.size());
        return token;
    }

    bool Accept(std::string_view token) { return Peek() == token && !Take().empty(); }

    static std::string Unquote(std::string_view token) {
        return std::string(token.starts_with('\'') ? token.substr(1, token.size() - 2) : token);
    }

    std::string Expand(std::string text) const {
        constexpr std::string_view kModule = "%MODULE%";
        if (const size_t at = text.find(kModule); at != text.npos) text.replace(at, kModule.size(), m_modulePath);
        return text;
    }

    std::string_view m_rest;
    const std::string& m_modulePath;
};

LSTATUS Register(HKEY parent, const Entry& entry) {
    if (entry.kind == Entry::ForceRemove) DeleteKeyTree(parent, entry.name);
    CRegApi key;
    LSTATUS status = key.CreateKey(parent, entry.name, KEY_READ | KEY_WRITE);
    if (status == ERROR_SUCCESS && entry.text) status = key.SetValue("", *entry.text);
    for (const Entry& child : entry.children) {
        if (status != ERROR_SUCCESS) break;
        status =
            child.kind == Entry::Value ? key.SetValue(child.name, child.text.value_or("")) : Register(key.Get(), child);
    }
    return status;
}

LSTATUS Unregister(HKEY parent, const Entry& entry) {
    CRegApi key;
    LSTATUS status = key.OpenKey(parent, entry.name, KEY_READ | KEY_WRITE);
    if (status != ERROR_SUCCESS) return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    if (entry.kind == Entry::ForceRemove) return DeleteKeyTree(parent, entry.name);

    for (const Entry& child : entry.children) {
        if (child.kind == Entry::Value) {
            key.DeleteValue(child.name);
        } else if (status = Unregister(key.Get(), child); status != ERROR_SUCCESS) {
            return status;
        }
    }
    if (entry.kind == Entry::NoRemove || !key.SubKeys().empty()) return ERROR_SUCCESS;
    return RegDeleteKeyA(parent, entry.name.c_str());
}

}  // namespace

HRESULT ApplyRegistryScript(std::string_view script, const std::string& modulePath, bool registering) {
    const auto root = Parser(script, modulePath).ParseEntry();
    if (!root || root->name != "HKCR") return E_INVALIDARG;
    for (const Entry& entry : root->children) {
        const LSTATUS status = (registering ? Register : Unregister)(HKEY_CLASSES_ROOT, entry);
        if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}

}  // namespace tarnex
