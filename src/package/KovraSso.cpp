#include "package/KovraSso.h"

namespace tarnex {

CKovraSso& CKovraSso::operator=(const CKovraSso& other) {
    m_version = other.m_version;
    m_headerWords = other.m_headerWords;
    if (IsItemFormatVersion(GetVersion())) {
        m_items = other.m_items;
    } else if (GetVersion() == kLegacyFormatVersion) {
        m_legacySetting = other.m_legacySetting;
        m_legacyProfile = other.m_legacyProfile;
    }
    return *this;
}

void CKovraSso::Serialize(CArchive& archive) {
    m_log->Attempt("CKovraSso serializing:", archive, [&] {
        for (char& character : std::span(m_version).first<kVersionSize>()) archive.Transfer(character);
        for (uint32_t& word : m_headerWords) archive.Transfer(word);
        m_items.SetVersion(m_version.data());
        m_items.Serialize(archive);
    });
}

void CKovraSso::SetFromLegacy(const SharedBytes& settingsText, const SharedBytes& profileBlob) {
    Stamp(kLegacyFormatVersion);
    m_legacySetting.SetData(settingsText);
    m_legacyProfile.SetData(profileBlob);
}

bool CKovraSso::SetCurrentVersion() {
    Stamp(kItemFormatVersions.back());
    return m_items.ExportAll();
}

void CKovraSso::Stamp(std::string_view version) {
    m_version = {};
    version.copy(m_version.data(), kVersionSize - 1);
    m_headerWords = {1, 0, 0, 0};
}

}  // namespace tarnex
