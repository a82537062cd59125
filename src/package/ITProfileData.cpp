#include "package/ITProfileData.h"

#include "common/Folders.h"
#include "platform/Com.h"
#include "platform/Path.h"
#include "platform/Sync.h"
#include "suite/Cardex.h"
#include "suite/Vocwell.h"

namespace tarnex {
namespace {

constexpr const char* kItemFiles[] = {"IT Admin\\ItDb.enc", "IT Admin\\ITQOSProfiles.enc", "IT Admin\\AidGroup.enc"};

std::optional<std::string> NewTempFileName() {
    auto name = WorkingFolder();
    if (!name || !CITProfileData::CreateGUIDFile(*name, "bin")) return std::nullopt;
    return name;
}

}  // namespace

void CITProfileData::Serialize(CArchive& archive) {
    CITData::Serialize(archive);
    m_log->Attempt("CITProfileData serilizing:", archive, [&] { archive.Transfer(m_fileKind); });
}

void CITProfileData::SetItemKind(uint32_t fileKind) {
    m_fileKind = fileKind;
    m_itemFile = fileKind < std::size(kItemFiles) ? kItemFiles[fileKind] : "";
}

bool CITProfileData::CreateGUIDFile(std::string& name, const char* extension) {
    const auto unique = UniqueName(name);
    if (unique) name = *unique + "." + extension;
    return unique.has_value();
}

FileItem& FileItem::operator=(const FileItem& other) {
    m_kindWord = other.m_kindWord;
    m_bytes = other.m_bytes;
    return *this;
}

void FileItem::SerializeFile(CArchive& archive, const char* failureText) {
    CITProfileData::Serialize(archive);
    m_log->Attempt(failureText, archive, [&] { archive.Transfer(m_bytes); });
}

bool LockedFileItem::ExportFile(const char* missingText) {
    const MutexLock lock(m_mutex);
    m_bytes = {};
    const File file = File::OpenRead(ItemPath());
    if (file) return m_log->Attempt(missingText, [&] { m_bytes = ReadWholeFile(file); });
    // A machine without the file has an empty item.
    m_log->Log(missingText);
    return true;
}

bool CITProfile::Save() {
    const MutexLock lock(m_mutex);
    const char* failure = SaveThroughLibrary();
    if (failure) m_log->Log(failure);
    return !failure;
}

const char* CITProfile::SaveThroughLibrary() const try {
    const auto temporary = NewTempFileName();
    if (!temporary) return "Save IT files, CreateGUIDFile failed!";
    WriteExclusiveFile(*temporary, GetBytes());

    CITProfileDbController store(nullptr, nullptr);
    if (store.ItAdminToolImportDb(temporary->c_str()) != kCardexOk) return "Save IT files, ItAdminToolImportDb failed!";
    if (store.ItAdminToolExportDb(ItemPath().c_str()) != kCardexOk) return "Save IT files, ItAdminToolExportDb failed!";
    return nullptr;
} catch (const std::exception&) {
    return "Save IT files, file operation error!";
}

bool CITAid::Save() try {
    const MutexLock lock(m_mutex);
    WriteExclusiveFile(ItemPath(), GetBytes());
    return true;
} catch (const std::exception&) {
    m_log->Log("Save IT Aid file operation error!");
    return false;
}

CITCodec& CITCodec::operator=(const CITCodec& other) {
    FileItem::operator=(other);
    return *this;
}

uint32_t CITCodec::ImportQoSProfiles(const std::string& path) const {
    return m_enabled ? Wlan_VoIP_ImportQoSProfiles_Internal(path.c_str()) : static_cast<uint32_t>(E_FAIL);
}

bool CITCodec::Export() {
    const auto temporary = NewTempFileName();
    if (!temporary) {
        m_log->Log("Exporting IT VoIP, CreateGUIDFile failed!");
        return false;
    }
    m_bytes = {};
    if (!m_enabled) return false;
    if (Wlan_VoIP_ExportQoSProfiles_Internal(temporary->c_str()) != 0) {
        m_log->Log("Failed to export the IT VoIP database!");
        return false;
    }
    const File file = File::OpenRead(*temporary);
    return !file || m_log->Attempt("CITProfile serilizing error:", [&] { m_bytes = ReadWholeFile(file); });
}

bool CITCodec::Save() {
    const auto temporary = NewTempFileName();
    if (!temporary) return false;
    if (!m_log->Attempt("Save IT VoIP error:", [&] { WriteExclusiveFile(*temporary, GetBytes()); })) return false;
    if (!m_enabled) return false;
    if (ImportQoSProfiles(*temporary) == 0) return true;
    m_log->Log("Failed to import the IT VoIP database!");
    return false;
}

}  // namespace tarnex
