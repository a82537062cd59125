#pragma once

#include <string>
#include <utility>
#include <vector>

#include "package/ITData.h"

namespace tarnex {

// The base of the package items that are a list of values and have an INI form.
class CITIniData : public CITData {
public:
    static const CRuntimeClass s_class;

    enum IniType : uint32_t { eSettingsIni = 0, eAdapterIni = 1, eNoIni = 3 };

    CITIniData() : CITData(kIniItem) {}

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;

    uint32_t GetIniType() const { return m_iniType; }
    void SetIniType(uint32_t type);

    // The version of the package that is read; it tells which values the record holds. The text stays the caller's.
    void SetVersion(const char* version) { m_version = version; }
    std::string GetFormatVersion() const { return m_version ? m_version : ""; }

    static bool ParseIniLine(std::string_view line, std::string& key, std::string& value);

protected:
    // Every key of an INI file with its value, in the file's order and whatever its section. Throws CFileException.
    static std::vector<std::pair<std::string, std::string>> ReadIniEntries(const File& file);

private:
    uint32_t m_iniType = eNoIni;
    const char* m_version = nullptr;
};

}  // namespace tarnex
