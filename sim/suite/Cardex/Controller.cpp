// Stand-in for the profile library: its classes.
#include <memory>

#include "platform/Text.h"
#include "sim/state/Profiles.h"
#include "sim/suite/Cardex/Status.h"
#include "suite/Cardex.h"

using namespace sim;

namespace {

constexpr size_t kLongestExcludedName = 32;

std::optional<DWORD> MethodFault(const char* method) { return Fault((std::string("ProfileDb::") + method).c_str()); }

}  // namespace

const char* CPreferredProfile::Name() const { return m_name; }

struct CProfileNameArray::State : std::vector<std::string> {};

CProfileNameArray::CProfileNameArray() : m_state(std::make_unique<State>().release()) {}
CProfileNameArray::~CProfileNameArray() { const std::unique_ptr<State> freed(m_state); }
void CProfileNameArray::Add(const char* name) { m_state->push_back(name); }
void CProfileNameArray::Clear() { m_state->clear(); }
const char* CProfileNameArray::GetAt(uint32_t index) const {
    return index < Size() ? (*m_state)[index].c_str() : nullptr;
}
uint32_t CProfileNameArray::Size() const { return static_cast<uint32_t>(m_state->size()); }

// A controller works on a copy. Changes to the machine's store are written at once, those to an imported file only by
// an export.
struct CProfileDbController::State {
    ProfileStore store;
    bool initialized = false;
    bool imported = false;
    bool open = false;
    size_t nextExcluded = 0;

    template <class Work>
    uint32_t WhileOpen(const char* method, Work work) {
        if (const auto status = MethodFault(method)) return *status;
        return open ? work() : kCardexNotOpen;
    }

    uint32_t Commit() const {
        return imported || WriteStoreFile(AdministratorStorePath(), store) ? kCardexOk : kCardexWriteFailed;
    }

    uint32_t NextExcluded(const char* method, char* name, uint32_t size) {
        return WhileOpen(method, [&] {
            if (nextExcluded >= store.excluded.size()) return kCardexEndOfList;
            const std::string& entry = store.excluded[nextExcluded++];
            if (!name || entry.size() >= size) return kCardexBadArgument;
            std::copy_n(entry.c_str(), entry.size() + 1, name);
            return kCardexOk;
        });
    }

    uint32_t NextOfList(const char* method, uint32_t list, uint32_t& next, char (&name)[64]) {
        return WhileOpen(method, [&] {
            while (next < store.profiles.size()) {
                const Profile& profile = store.profiles[next++];
                if (ListOf(profile) != list) continue;
                SetFieldCut(name, FieldText(profile.szProfileName));
                return kCardexOk;
            }
            return kCardexEndOfList;
        });
    }

    // A store gives its records only in the layout in which it holds them.
    template <class Record>
    uint32_t Get(const char* name, Record& record) {
        return WhileOpen("Get", [&] {
            const bool oldLayout = std::is_same_v<Record, QUELT_WLAN_PROFILE>;
            if (!name || oldLayout != (store.version == kOldStoreVersion)) return kCardexBadArgument;
            const Profile* found = store.Find(name);
            if (!found) return kCardexNotFound;
            record = *found;
            return kCardexOk;
        });
    }

    uint32_t Import(const char* method, const char* path) {
        if (const auto status = MethodFault(method)) return *status;
        const auto read = ReadStoreFile(path);
        if (!read) return kCardexCorrupt;
        store = *read;
        imported = true;
        return kCardexOk;
    }

    uint32_t Export(const char* method, const char* path) const {
        if (const auto status = MethodFault(method)) return *status;
        if (!imported && !open) return kCardexNotOpen;
        return WriteStoreFile(path, store) ? kCardexOk : kCardexWriteFailed;
    }
};

uint32_t CProfileDbController::Close() { return std::exchange(m_state->open, false) ? kCardexOk : kCardexNotOpen; }

uint32_t CProfileDbController::AddToExcludeList(const char* name) {
    return m_state->WhileOpen(__func__, [&] {
        if (!name || !*name || std::strlen(name) > kLongestExcludedName) return kCardexBadArgument;
        m_state->store.excluded.push_back(name);
        return m_state->Commit();
    });
}

uint32_t CProfileDbController::GetFirstExcludeEntry(char* name, uint32_t size) {
    m_state->nextExcluded = 0;
    return m_state->NextExcluded(__func__, name, size);
}

uint32_t CProfileDbController::GetNextExcludeEntry(char* name, uint32_t size) {
    return m_state->NextExcluded(__func__, name, size);
}

// The names are added to those that the array already holds.
uint32_t CProfileDbController::GetOrderedList(CProfileNameArray& names, uint16_t kind) {
    return m_state->WhileOpen(__func__, [&] {
        if (!m_state->store.orderedLists.contains(kind)) return kCardexNotFound;
        for (const std::string& name : m_state->store.orderedLists[kind]) names.Add(name.c_str());
        return kCardexOk;
    });
}

uint32_t CProfileDbController::SaveOrderedList(CProfileNameArray& names, uint16_t kind) {
    return m_state->WhileOpen(__func__, [&] {
        auto& list = m_state->store.orderedLists[kind];
        list.clear();
        for (uint32_t index = 0; index < names.Size(); ++index) list.push_back(names.GetAt(index));
        return m_state->Commit();
    });
}

CITProfileDbController::CITProfileDbController(void*, const char*) { m_state = std::make_unique<State>().release(); }

CITProfileDbController::~CITProfileDbController() { const std::unique_ptr<State> freed(m_state); }

uint32_t CITProfileDbController::Initialize() {
    if (const auto status = MethodFault(__func__)) return *status;
    m_state->initialized = true;
    return kCardexOk;
}

uint32_t CITProfileDbController::Open(uint32_t) {
    if (const auto status = MethodFault(__func__)) return *status;
    if (!m_state->imported) {
        if (!m_state->initialized) return kCardexNotOpen;
        const auto store = LoadStore(AdministratorStorePath());
        if (!store) return kCardexCorrupt;
        m_state->store = *store;
    }
    m_state->open = true;
    return kCardexOk;
}

uint32_t CITProfileDbController::Get(const char* name, Profile& profile, void*) { return m_state->Get(name, profile); }

uint32_t CITProfileDbController::Get(const char* name, QUELT_WLAN_PROFILE& profile, void*) {
    return m_state->Get(name, profile);
}

uint32_t CITProfileDbController::Save(const char* name, Profile& profile, uint32_t) {
    return m_state->WhileOpen(__func__, [&] {
        if (!name || FieldText(profile.szProfileName) != name || m_state->store.version == kOldStoreVersion) {
            return kCardexBadArgument;
        }
        m_state->store.Put(profile);
        return m_state->Commit();
    });
}

#define PROFILE_LIST(List)                                                                   \
    uint32_t CITProfileDbController::GetFirst##List##Profile(CPreferredProfile& entry) {     \
        return m_state->NextOfList(__func__, k##List##Type, entry.m_next = 0, entry.m_name); \
    }                                                                                        \
    uint32_t CITProfileDbController::GetNext##List##Profile(CPreferredProfile& entry) {      \
        return m_state->NextOfList(__func__, k##List##Type, entry.m_next, entry.m_name);     \
    }
PROFILE_LIST(Persistent)
PROFILE_LIST(PreLogon)
PROFILE_LIST(PostLogon)

uint32_t CITProfileDbController::GetProfileVersionNumber(const char* path, uint32_t& version) {
    if (const auto status = MethodFault(__func__)) return *status;
    const auto store = ReadStoreFile(path);
    if (!store) return kCardexCorrupt;
    version = store->version;
    return kCardexOk;
}

uint32_t CITProfileDbController::ItAdminToolCreateEmptyDb(const char* path) {
    if (const auto status = MethodFault(__func__)) return *status;
    return WriteStoreFile(path, {}) ? kCardexOk : kCardexWriteFailed;
}

uint32_t CITProfileDbController::ItAdminToolImportDb(const char* path) { return m_state->Import(__func__, path); }
uint32_t CITProfileDbController::ItAdminToolImportDbTemp(const char* path) { return m_state->Import(__func__, path); }
uint32_t CITProfileDbController::ItAdminToolExportDb(const char* path) { return m_state->Export(__func__, path); }
uint32_t CITProfileDbController::ItAdminToolExportDbTemp(const char* path) { return m_state->Export(__func__, path); }
