#pragma once

#include <optional>
#include <string>

#include "package/KovraSso.h"
#include "platform/File.h"
#include "suite/AdapterList.h"

namespace tarnex {

// Applies administrator packages to the machine, each item through the library that owns its kind of data. An item
// that fails is logged, does not stop the later ones, and does not undo the earlier ones.
class CItImport {
public:
    // `messageId` is that of the settings-change broadcast.
    explicit CItImport(UINT messageId);

    // The log stays the caller's. Without one, failures are only traced.
    void SetLogFile(const File* log) { m_log = log; }
    bool WriteImportLog(const std::string& text) const;

    // When the failure says nothing about the package (the file cannot be opened or read, or memory has run out),
    // `systemError` receives the reason.
    bool ImportPackageFile(const std::string& path, DWORD* systemError = nullptr);
    bool ApplyPackage(CKovraSso& package);
    static bool IsSsoFile(const std::string& path);

    // Puts back the administrator store that an import had set aside and never finished with, or removes it once the
    // import's new store was checked. A set-aside store that the service has not recorded is removed unused: anyone may
    // have put it there. False while a recorded store still waits, since its name is held, or when the service stops
    // before the profile store is free.
    static bool RecoverProfileStore();

private:
    using Profiles = SecretVector<_QUELT_WLAN_PROFILE_V120>;

    bool ApplyLegacyProfile(const CKovraProfile& profile) const;

    // True when the package has items to apply and all of them were.
    bool ApplyItSso(CITSso& sso);
    // ItImportSettings.cpp. An item whose writes the library refused in part has failed.
    bool ApplyLegacySetting(const CKovraItSetting& setting) const;
    bool ApplyItSetting(const CITSetting& setting) const;
    bool CheckSettingWrite(uint32_t id, uint32_t status) const;
    // ItImportAdapter.cpp. Values that the adapter refuses are logged, but are no failure of the item.
    bool ApplyItAdapterSetting(const CITAdapter& values);
    bool ApplyItQosProfiles(const CITCodec& codec) const;
    bool ApplyItAid(const CITAid& aid) const;

    bool ApplyProfileItem(const CITProfile& profile) const;
    bool ApplyItProfiles(const CITProfile& profile) const;
    // Has the library import the store at `path`, and checks what it wrote. Logs `refusal` when the library refused.
    bool ImportItStore(const char* path, const char* refusal) const;
    static void CollectPreLogonProfiles(Profiles& profiles);

    struct Removal {
        Profiles profiles;
        // False when there was no store to set aside.
        bool storeSetAside;
        // The file that was set aside, as recorded.
        std::optional<FileIdentity> identity;
        // The store set aside, open so that nothing writes into it meanwhile. Closed before it is put back or deleted.
        File held;
    };
    // Sets the administrator store aside and takes its pre-logon profiles off the interface. Nothing, with nothing
    // changed, when the store could not be set aside.
    std::optional<Removal> RemovePreLogonProfiles() const;
    static void UndoRemoval(const Removal& removed);
    static bool RestorePreLogonProfiles();
    static void NotifyAdapterOfImport(const KovraAdapterRecord* adapter);
    // RecoverProfileStore, under the locks that the caller holds.
    static bool SettleRecordedStore();

    // Asks the driver again as long as no adapter is known.
    bool FindAdapter();
    bool IsVoiceAdapter() const;
    // Traces the text and logs it.
    void ReportFailure(uint32_t messageId, const std::string& text) const;

    const UINT m_messageId;
    std::optional<AdapterList> m_adapters;
    // The last of m_adapters, or null.
    const KovraAdapterRecord* m_adapter = nullptr;
    const File* m_log = nullptr;
};

}  // namespace tarnex
