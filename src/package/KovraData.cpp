#include "package/KovraData.h"

#include "package/KeyValue.h"
#include "platform/Text.h"

namespace tarnex {

bool CKovraData::ParseLine(std::string_view line, std::string& key, std::string& value) {
    return SplitKeyValue(line, key, value);
}

void CKovraProfile::SetData(const SharedBytes& blob) {
    if (blob.Size() > 0) m_blob = blob;
}

void CKovraItSetting::SetData(const SharedBytes& text) {
    m_text = text;
    if (m_text.Size() == 0) return m_log->Log("Invalid data length for Kovra 9.0 format profile!");

    // The text ends at a NUL, at an empty line, and before a last line that has no line feed.
    std::string_view rest = FieldView(m_text.View());
    for (size_t end; (end = rest.find('\n')) != rest.npos && end > 0; rest.remove_prefix(end + 1)) {
        TakeLine(rest.substr(0, end));
    }
}

void CKovraItSetting::TakeLine(std::string_view line) {
    static constexpr struct {
        const char* key;
        int32_t CKovraItSetting::*member;
    } kFields[] = {
        {"CacheCredentials", &CKovraItSetting::m_cacheCredentials},
        {"UserXpEnable", &CKovraItSetting::m_userXpEnable},
        {"Persistent", &CKovraItSetting::m_persistent},
        {"Prelogon", &CKovraItSetting::m_prelogon},
        {"AllowUserCreation", &CKovraItSetting::m_allowUserCreation},
        {"LockedDown", &CKovraItSetting::m_lockedDown},
    };
    std::string key, value;
    if (!ParseLine(line, key, value)) return;
    for (const auto& field : kFields) {
        if (key == field.key) this->*field.member = LeadingDecimal(value);
    }
}

}  // namespace tarnex
