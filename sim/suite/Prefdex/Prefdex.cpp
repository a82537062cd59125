// Stand-in for the settings library. It shares its values with the driver-interface library.
#include "suite/Prefdex.h"

#include "sim/state/Wireless.h"

using namespace sim;

namespace {

// Reads and writes settings through an object bound to one location, of which only
// eMachineSettings is accepted. The SetSetting overloads convert their value and share Store,
// where a forced failure comes before a wrong location, and only a stored value is journaled.
template <class Value>
uint32_t Store(IT_SETTING_LOC location, QUELT_SETTING id, const Value& value, const std::string& shown) {
    if (const auto status = Fault("SetSetting")) return *status;
    if (location != eMachineSettings) return E_INVALIDARG;
    sim::SetSetting(id, value);
    Journal("SetSetting %u %s", id, shown);
    return 0;
}

}  // namespace

CQueltSettings::CQueltSettings(IT_SETTING_LOC location, uint32_t, uint32_t) : m_location(location) {}

CQueltSettings::~CQueltSettings() = default;

uint32_t CQueltSettings::GetSetting(QUELT_SETTING id, char* text, uint32_t size) {
    if (const auto status = Fault(__func__)) return *status;
    return m_location == eMachineSettings ? CopyTextSetting(id, text, size) : E_INVALIDARG;
}

uint32_t CQueltSettings::SetSetting(QUELT_SETTING id, int value) {
    // A negative value is stored in its unsigned form, -1 as 4294967295, while the journal shows
    // -1.
    return Store(m_location, id, static_cast<DWORD>(value), Format("int %d", value));
}

uint32_t CQueltSettings::SetSetting(QUELT_SETTING id, uint32_t value) {
    return Store(m_location, id, DWORD{value}, Format("u32 %u", value));
}

uint32_t CQueltSettings::SetSetting(QUELT_SETTING id, const char* text) {
    // The journal gets the word "text" in place of the value.
    return text ? Store(m_location, id, std::string(text), "text") : E_POINTER;
}
