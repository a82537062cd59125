#pragma once

#include "package/ITAdapter.h"
#include "package/ITProfileData.h"
#include "package/ITSetting.h"

namespace tarnex {

// The bits of an item mask.
constexpr uint32_t kSettingItem = 1;
constexpr uint32_t kProfileItem = 2;
constexpr uint32_t kAdapterItem = 4;
constexpr uint32_t kCodecItem = 8;
constexpr uint32_t kAidItem = 16;

// The five items of a package, and the mask that tells which of them it holds. Building one enters COM on the thread
// and opens the named mutexes of two of the items.
class CITSso : public CObject {
public:
    static const CRuntimeClass s_class;

    CITSso() = default;
    CITSso(const CITSso& other) : CITSso() { *this = other; }
    CITSso& operator=(const CITSso&) = default;

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;

    // Export and Save of each item in the mask. One that fails does not stop the others, but makes the result false.
    virtual bool ExportAll() { return ForEachItem(&CITData::Export); }
    bool ImportAll() { return ForEachItem(&CITData::Save); }

    // The text stays the caller's.
    void SetVersion(const char* version);

    uint32_t GetItemMask() const { return m_itemMask; }
    void SetItemMask(uint32_t mask) { m_itemMask = mask; }

    CITSetting& GetSetting() { return m_setting; }
    CITProfile& GetProfile() { return m_profile; }
    CITAdapter& GetAdapter() { return m_adapter; }
    CITCodec& GetCodec() { return m_codec; }
    CITAid& GetAid() { return m_aid; }

private:
    std::vector<CITData*> ItemsInMask();
    bool ForEachItem(bool (CITData::*operation)());

    uint32_t m_itemMask = 0;
    CITSetting m_setting;
    CITProfile m_profile;
    CITAdapter m_adapter;
    CITCodec m_codec;
    CITAid m_aid;
};

}  // namespace tarnex
