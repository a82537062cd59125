#pragma once

#include <string>

#include "package/EventLog.h"

namespace tarnex {

// An item of an administrator package. Serialize never throws: it logs a failure and marks it in the archive.
class CITData : public CObject {
public:
    static const CRuntimeClass s_class;

    CITData() : CITData(kPlainItem) {}
    CITData(const CITData&) = delete;
    CITData& operator=(const CITData&) = delete;

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;
    // Gathers the machine's present state into the item.
    virtual bool Export() { return true; }
    // Applies the item to the machine.
    virtual bool Save() { return true; }

    CEventLog* GetEventLog() const { return m_log; }

protected:
    static constexpr uint32_t kIniItem = 0;
    static constexpr uint32_t kFileItem = 1;
    static constexpr uint32_t kPlainItem = 2;

    explicit CITData(uint32_t kindWord) : m_kindWord(kindWord) {}

    // Asked for when it is needed: reading a package builds ten items and touches none of their files.
    static std::string ProductFolder();
    std::string ItemPath() const { return ProductFolder() + m_itemFile; }

    // Travels with the item; nothing interprets it.
    uint32_t m_kindWord;
    std::string m_itemFile;
    CEventLog* const m_log = CEventLog::GetInstance();
};

// Creates or replaces a file, which nobody else can open meanwhile. Throws CFileException.
void WriteExclusiveFile(const std::string& path, ByteView content);
// The whole of a file that was just opened. Throws CFileException.
SharedBytes ReadWholeFile(const File& file);

}  // namespace tarnex
