// The package items that carry a file.
#pragma once

#include "package/ITData.h"
#include "platform/Com.h"
#include "platform/Sync.h"

namespace tarnex {

class CITProfileData : public CITData {
public:
    static const CRuntimeClass s_class;

    enum FileKind : uint32_t { eProfileStore, eQosProfiles, eAidGroup, eNoFile };

    CITProfileData() : CITData(kFileItem) {}

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override;

    uint32_t GetItemKind() const { return m_fileKind; }
    void SetItemKind(uint32_t fileKind);

    // Turns a folder, with its backslash, into the path of a file with a new name in it.
    static bool CreateGUIDFile(std::string& name, const char* extension);

private:
    uint32_t m_fileKind = eNoFile;
};

// The bytes of an item's file. A copy takes the bytes and the kind word, but not the file kind.
class FileItem : public CITProfileData {
public:
    ByteView GetBytes() const { return m_bytes.View(); }
    // Null when the length is 0.
    const uint8_t* GetData() const { return GetBytes().data(); }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_bytes.Size()); }

protected:
    explicit FileItem(FileKind kind) { SetItemKind(kind); }
    FileItem(const FileItem& other) : CITProfileData() { *this = other; }
    FileItem& operator=(const FileItem& other);

    void SerializeFile(CArchive& archive, const char* failureText);

    SharedBytes m_bytes;
};

// An item whose file is guarded by a named mutex, which other programs of the suite take too. The item keeps the mutex
// open and its thread in COM for as long as it lives; only Export and Save take the mutex.
class LockedFileItem : public FileItem {
protected:
    LockedFileItem(FileKind kind, const char* mutexName) : FileItem(kind), m_mutexName(mutexName) {}
    // A copy has a handle of its own to the same mutex; an assignment takes the bytes and keeps the handle.
    LockedFileItem(const LockedFileItem& other) : FileItem(other), m_mutexName(other.m_mutexName) {}
    LockedFileItem& operator=(const LockedFileItem& other) {
        FileItem::operator=(other);
        return *this;
    }

    bool ExportFile(const char* missingText);

    const char* m_mutexName;
    Handle m_mutex = NamedMutex(m_mutexName);

private:
    const ComApartment m_com{COINIT_APARTMENTTHREADED};
};

// The administrator's profile store.
class CITProfile : public LockedFileItem {
public:
    static const CRuntimeClass s_class;

    CITProfile() : LockedFileItem(eProfileStore, "Global\\KOVRA_IT_PROFILE_LOCK") {}

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override { SerializeFile(archive, "CITProfile serilizing error:"); }
    bool Export() override { return ExportFile("Exporting IT profile, Failed to open transient database file!"); }
    bool Save() override;

private:
    // Null on success, else the text of the failure.
    const char* SaveThroughLibrary() const;
};

// The AID group file.
class CITAid : public LockedFileItem {
public:
    static const CRuntimeClass s_class;

    CITAid() : LockedFileItem(eAidGroup, "Global\\KOVRA_IT_AID_LOCK") {}

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override { SerializeFile(archive, "CITAid serilizing error:"); }
    bool Export() override { return ExportFile("Exporting IT Aid, Failed to open transient database file!"); }
    bool Save() override;
};

// The VoIP QoS profiles.
class CITCodec : public FileItem {
public:
    static const CRuntimeClass s_class;

    explicit CITCodec(bool enabled = true) : FileItem(eQosProfiles), m_enabled(enabled) {}
    CITCodec(const CITCodec& other) : FileItem(other) {}
    CITCodec& operator=(const CITCodec& other);

    const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(CArchive& archive) override { SerializeFile(archive, "CITCodec serilizing error:"); }
    bool Export() override;
    bool Save() override;

    // The QoS library's status, 0 for success.
    uint32_t ImportQoSProfiles(const std::string& path) const;

private:
    // Without it the QoS library is never called.
    const bool m_enabled = true;
};

}  // namespace tarnex
