#pragma once

#include <array>
#include <string_view>

#include "package/FormatVersion.h"
#include "package/ITSso.h"
#include "package/KovraData.h"

namespace tarnex {

// The content of a package. Its version tells whether that is the items or the two legacy holders, and is empty when
// there is no content.
class CKovraSso : public CObject {
public:
    static const CRuntimeClass s_class;

    CKovraSso() = default;
    CKovraSso(const CKovraSso& other) : CKovraSso() { *this = other; }
    // Copies only the content that the version calls for.
    CKovraSso& operator=(const CKovraSso& other);

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;

    void SetFromLegacy(const SharedBytes& settingsText, const SharedBytes& profileBlob);
    // Stamps the newest version and gathers the items from the machine.
    bool SetCurrentVersion();

    std::string_view GetVersion() const { return m_version.data(); }
    CKovraItSetting& GetKovraItSetting() { return m_legacySetting; }
    CKovraProfile& GetKovraProfile() { return m_legacyProfile; }
    CITSso& GetItSso() { return m_items; }

private:
    static constexpr size_t kVersionSize = 50;

    void Stamp(std::string_view version);

    // The last byte is not part of the record, and ends a text that fills its field.
    std::array<char, kVersionSize + 1> m_version{};
    std::array<uint32_t, 4> m_headerWords{};
    CKovraItSetting m_legacySetting;
    CKovraProfile m_legacyProfile;
    CITSso m_items;
    CEventLog* const m_log = CEventLog::GetInstance();
};

}  // namespace tarnex
