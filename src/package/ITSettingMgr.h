#pragma once

#include <memory>
#include <string>

#include "package/ZipSso.h"

namespace tarnex {

// Reads and writes package files. The package trace channel is registered while one exists.
class CITSettingMgr {
public:
    CITSettingMgr() = default;
    CITSettingMgr(const CITSettingMgr&) = delete;
    CITSettingMgr& operator=(const CITSettingMgr&) = delete;
    ~CITSettingMgr() { m_log->UnregisterChannel(); }

    // False when the file cannot be opened or read, someone else has it open, or memory runs out; GetLastError then
    // tells why. Otherwise the package is null for a file that is no package, and without content (its version is
    // empty) for a damaged one. No fault of the file comes out as an exception.
    bool ReadSsoFile(const std::string& path, std::unique_ptr<CZipSso>& package) const;

    // Gathers the items of the mask from the machine into a package of the newest version.
    bool WriteSsoFile(uint32_t itemMask, const std::string& path) const;

    static std::string GetWorkingFolder();

private:
    bool ReadLegacySsoFile(const File& file, std::unique_ptr<CZipSso>& package) const;

    CEventLog* const m_log = CEventLog::GetInstance();
};

}  // namespace tarnex
