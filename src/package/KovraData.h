// The content of a legacy package: a settings text and a profile store.
#pragma once

#include <string>
#include <string_view>

#include "package/EventLog.h"

namespace tarnex {

class CKovraData {
public:
    CKovraData() = default;
    CKovraData(const CKovraData&) = default;
    CKovraData& operator=(const CKovraData&) = default;
    virtual ~CKovraData() = default;

    virtual void SetData(const SharedBytes&) {}

    static bool ParseLine(std::string_view line, std::string& key, std::string& value);

protected:
    CEventLog* m_log = CEventLog::GetInstance();
};

class CKovraProfile : public CKovraData {
public:
    // An empty blob changes nothing.
    void SetData(const SharedBytes& blob) override;

    ByteView GetBytes() const { return m_blob.View(); }
    const uint8_t* GetData() const { return GetBytes().data(); }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_blob.Size()); }

private:
    SharedBytes m_blob;
};

class CKovraItSetting : public CKovraData {
public:
    // A value whose key the text lacks stays as it was.
    void SetData(const SharedBytes& text) override;

    int32_t GetCacheCredentials() const { return m_cacheCredentials; }
    int32_t GetUserXpEnable() const { return m_userXpEnable; }
    int32_t GetPersistent() const { return m_persistent; }
    int32_t GetPrelogon() const { return m_prelogon; }
    int32_t GetAllowUserCreation() const { return m_allowUserCreation; }
    int32_t GetLockedDown() const { return m_lockedDown; }
    // Of the settings text.
    uint32_t GetLength() const { return static_cast<uint32_t>(m_text.Size()); }

private:
    void TakeLine(std::string_view line);

    int32_t m_cacheCredentials = 0;
    int32_t m_userXpEnable = 0;
    int32_t m_persistent = 0;
    int32_t m_prelogon = 0;
    int32_t m_allowUserCreation = 0;
    int32_t m_lockedDown = 0;
    SharedBytes m_text;
};

}  // namespace tarnex
