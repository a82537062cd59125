// Keeps the management firmware's wireless profiles in step with those that the host connects with.
#pragma once

#include <string>

#include "firmware/KD6Lists.h"
#include "firmware/KD6Util.h"
#include "platform/Process.h"
#include "platform/Sync.h"
#include "suite/KovraApi.h"

namespace tarnex {

// What the worker is told besides the driver's event codes.
enum KD6Code : uint32_t {
    DLG_ACCEPT_ALL = 1,
    DLG_REJECT_ALL,
    DLG_ACCEPT_THIS_ONE,
    DLG_REJECT_THIS_ONE,
    EVENT_PROFILE_UPD,
    EVENT_PROFILE_ADD,
    EVENT_PROFILE_DEL,
    KNR_UPDATE,
};

enum KD6State {
    STATE_RESET,
    // A pass is running, or waits for the user's answer.
    STATE_LINK_UP,
    STATE_WAIT_DHCP,
    // The profile was not in the database yet.
    STATE_STAGE2_RETRY,
    STATE_MAINTENANCE,
};

// The state machine. It takes no lock: but for the three signals below, it belongs to one thread at a time.
class CKD6ProfileSync {
public:
    // Creates the events behind the signals, before any thread uses them.
    bool CreateSignals();
    // Each cuts a wait for the firmware short; the second also every later one.
    void SignalLinkUp() const { m_linkUp.Set(); }
    bool SignalShutdown() const { return m_shutdown.Set() && m_linkUp.Set(); }
    const Event& ShutdownEvent() const { return m_shutdown; }

    // Writes the registry's defaults, and reads the settings, the user's name and KD6.dat.
    void Initialize();
    // Takes a KD6Code or a KovraEventCode.
    void HandleCode(uint32_t code);
    // Ends the dialog if it is still open.
    bool KD6DialogTerminate();

    KD6State State() const { return m_state; }

private:
    // Bits of m_EnableState. The firmware sets the first two, the user's answers the others.
    static constexpr DWORD kSyncEnabled = 0x03;
    static constexpr DWORD kUserProfilesEnabled = 0x02;
    static constexpr DWORD kUserAcceptedAll = 0x10;
    static constexpr DWORD kUserRejectedAll = 0x20;

    // Bits of what DB_LoadProfiles gives. Only the first two together make the lists whole.
    static constexpr uint32_t kUserListLoaded = 0x1;
    static constexpr uint32_t kAdminListLoaded = 0x2;
    static constexpr uint32_t kUserListPartlyLoaded = 0x4;

    // KD6Stages.cpp
    void Evt_Stage1(bool bMaintenanceOnly);
    bool RefreshStores();
    void BeginActiveProfile();
    void Evt_Stage2();
    bool LoadProfileForFirmware();
    void OfferProfile();
    void Evt_Stage3();
    void Evt_DLG_COMPLETE(uint32_t answer);
    bool IsProfileJudged() const;
    void ExitStage(const std::string& reason);
    bool KD6Dialog();

    // KD6ProfileSync.cpp: the settings and the firmware
    void AppSettingsUpdate();
    void WriteEnableState(DWORD state) const;
    bool AppGetLocalSystemAccount();
    bool WaitForFirmwareReady();
    bool FW_isZMGPresent();
    bool FW_ProfileEnumerate();
    bool FW_ProfileAdd() const;
    bool FW_ProfileUpdate() const;
    bool FW_ProfileDelete(KD6ProfileKind kind, const std::string& name) const;

    // KD6Stores.cpp
    bool SW_ReadProfiles();
    bool SW_WriteProfiles() const;
    void CompareProfileStores();
    bool ProfileInOtherStore();
    bool SW_PurgeDeletedProfiles();
    bool SW_PurgeStore(KD6ProfileKind kind, KD6ProfileList& stored, const KD6ProfileList& database);
    void DumpAllStores() const;
    void DumpProfileState() const;

    // KD6ProfileData.cpp
    void LoadCurrentUserName();
    bool LoadActiveProfile();
    bool IsDhcpEnabled() const;
    bool LoadProfileData(const std::string& name, uint32_t kind);
    void SetVistaProfileType();
    uint32_t DB_LoadProfiles();
    bool DB_LoadProfileType(uint32_t kind);
    void DB_AddProfile(std::string name, uint32_t flags);

    Event m_shutdown;
    Event m_linkUp;

    KD6State m_state = STATE_RESET;
    DWORD m_EnableState = 0;
    bool m_accountReady = false;
    bool m_firmwareReady = false;
    std::string m_userName = "SYSTEM";
    bool m_bPreLoggon = true;
    DismissedProfiles m_history;
    Process m_dialog;

    KD6ProfileListPair m_database{};
    KD6ProfileListPair m_firmware{};
    KD6ProfileListPair m_stored{};
    bool m_firmwareAdminListRead = false;

    // The pass that is under way.
    uint32_t m_adapterId = 0;
    GUID m_interfaceGuid{};
    // The profile's whole name, by which the host knows it, and the one cut to fit the firmware and the lists.
    std::string m_hostName;
    std::string m_name;
    _QUELT_WLAN_PROFILE_V120 m_profile{};
    KD6ProfileKind m_kind = eUserProfiles;
    KD6FirmwareProfile m_record{};
    uint32_t m_checksum = 0;
    // The SSID and the key in m_record are the profile's own, uncut.
    bool m_recordWhole = false;
    CompareResult m_swResult = PR_IS_NEW;
    CompareResult m_fwResult = PR_IS_NEW;
    bool bSWStorageFull = false;
    bool bFWStorageFull = false;
};

extern CKD6ProfileSync g_KD6ProfileSync;

}  // namespace tarnex
