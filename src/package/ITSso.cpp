#include "package/ITSso.h"

namespace tarnex {

void CITSso::Serialize(CArchive& archive) {
    m_setting.GetEventLog()->Attempt("CITSso serilizing:", archive, [&] {
        archive.Transfer(m_itemMask);
        for (CITData* item : ItemsInMask()) item->Serialize(archive);
    });
}

void CITSso::SetVersion(const char* version) {
    m_setting.SetVersion(version);
    m_adapter.SetVersion(version);
}

std::vector<CITData*> CITSso::ItemsInMask() {
    const std::pair<uint32_t, CITData*> all[] = {{kSettingItem, &m_setting},
                                                 {kProfileItem, &m_profile},
                                                 {kAdapterItem, &m_adapter},
                                                 {kCodecItem, &m_codec},
                                                 {kAidItem, &m_aid}};
    std::vector<CITData*> items;
    for (const auto& [bit, item] : all) {
        if (m_itemMask & bit) items.push_back(item);
    }
    return items;
}

bool CITSso::ForEachItem(bool (CITData::*operation)()) {
    bool succeeded = true;
    for (CITData* item : ItemsInMask()) succeeded &= (item->*operation)();
    return succeeded;
}

}  // namespace tarnex
