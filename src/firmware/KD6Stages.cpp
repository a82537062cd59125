// A pass: stage 1 brings the lists up to date and finds the active profile, stage 2 judges it and asks the user where
// that is needed, stage 3 writes it into the firmware.
#include "common/HelperProgram.h"
#include "common/LogonUser.h"
#include "common/OsVersion.h"
#include "firmware/KD6Log.h"
#include "firmware/KD6ProfileSync.h"
#include "firmware/KD6Record.h"
#include "platform/Text.h"

namespace tarnex {
namespace {

constexpr int kDialogCommand = 29;

// The driver's name for a connection that has no stored profile.
constexpr char kDirectProfile[] = "@direct@";

}  // namespace

void CKD6ProfileSync::HandleCode(uint32_t code) {
    if (!m_firmwareReady && code != LINK_UP) return;

    switch (code) {
        case LINK_UP:
            m_state = STATE_LINK_UP;
            KD6DialogTerminate();
            Evt_Stage1(false);
            break;
        case LINK_DOWN:
        case PROFILE_FAIL:
        case AUTH_FAILED:
        case DHCP_FAILED:
            if (code == LINK_DOWN && m_state == STATE_WAIT_DHCP) {
                SyncLog("KD6Eng - KD6 QueltCallback() LINK_DOWN received while dhcp is enabled");
            } else {
                m_state = STATE_RESET;
            }
            KD6DialogTerminate();
            break;
        case DHCP_SUCCESS:
        case CONN_END_EVENT:
            if (m_state == STATE_WAIT_DHCP || m_state == STATE_STAGE2_RETRY) Evt_Stage2();
            break;
        case DLG_ACCEPT_ALL:
        case DLG_REJECT_ALL:
        case DLG_ACCEPT_THIS_ONE:
        case DLG_REJECT_THIS_ONE: Evt_DLG_COMPLETE(code); break;
        case EVENT_PROFILE_UPD:
        case EVENT_PROFILE_ADD:
            if (m_state == STATE_STAGE2_RETRY) {
                SyncLog("KD6Eng - KD6WorkerThread() STAGE_2 Detection **************");
                Evt_Stage2();
            } else {
                Evt_Stage1(true);
            }
            break;
        case EVENT_PROFILE_DEL:
        case KNR_UPDATE: Evt_Stage1(true); break;
    }
}

void CKD6ProfileSync::ExitStage(const std::string& reason) {
    SyncLog("KD6Eng : %s", reason);
    m_state = STATE_RESET;
}

void CKD6ProfileSync::Evt_Stage1(bool bMaintenanceOnly) {
    if (!WaitForFirmwareReady()) return;
    AppSettingsUpdate();
    if (bMaintenanceOnly) {
        if (m_state != STATE_RESET && m_state != STATE_WAIT_DHCP) {
            return SyncLog("KD6Eng - Evt_Stage1 - ************ Nesting Avoidance ************");
        }
        m_state = STATE_MAINTENANCE;
    }
    if (!(m_EnableState & kSyncEnabled)) return ExitStage("KD6Eng - Evt_Stage1 - Not Globally Enabled");
    if (m_bPreLoggon) {
        SyncLog("KD6Eng - Evt_Stage1 - m_bPreLoggon == true");
        LoadCurrentUserName();
    }

    if (!RefreshStores()) return;
    DumpAllStores();
    if (m_state == STATE_MAINTENANCE) return ExitStage("KD6Eng - Evt_Stage1 - bMaintenanceOnly --> Exit");
    BeginActiveProfile();
}

// Reloads the six lists and purges what has left the database. False when that has ended the pass.
bool CKD6ProfileSync::RefreshStores() {
    const auto require = [this](bool succeeded, const char* reason) {
        if (!succeeded) ExitStage(reason);
        return succeeded;
    };
    const auto enumerate = [&] {
        return require(FW_ProfileEnumerate(), "KD6Eng - Evt_Stage1 - FATAL - FW_ProfileEnumerate()");
    };
    if (!require(SW_ReadProfiles(), "KD6Eng - Evt_Stage1 - FATAL - SW_ReadProfiles()") || !enumerate()) return false;

    const uint32_t loaded = DB_LoadProfiles();
    if (!require(loaded != 0, "KD6Eng - Evt_Stage1 - FATAL - DB_LoadProfiles()")) return false;
    if (loaded != (kUserListLoaded | kAdminListLoaded)) {
        SyncLog("KD6Eng - Evt_Stage1 - Partial Profile Load - DB_LoadProfiles()");
        return true;
    }

    SyncLog("KD6Eng - Evt_Stage1 - Calling SW_PurgeDeletedProfiles()");
    if (SW_PurgeDeletedProfiles()) {
        SW_WriteProfiles();
        if (!enumerate()) return false;
    }
    m_history.SW_History_Purge(m_database.user);
    SyncLog("KD6Eng - Evt_Stage1 - Calling SW_History_Purge()");
    return true;
}

void CKD6ProfileSync::BeginActiveProfile() {
    if (!LoadActiveProfile()) return ExitStage("KD6Eng - Evt_Stage1 - Cannot get Active profile");
    m_hostName = FieldText(m_profile.szProfileName);
    m_name = m_hostName.substr(0, sizeof m_record.name - 1);
    if (m_name != m_hostName) {
        SyncLog("KD6Eng - Evt_Stage1 - Profiles with names more than 31 characters will be truncated.");
        SetFieldCut(m_profile.szProfileName, m_name);
    }
    if (m_name == kDirectProfile) return ExitStage("KD6Eng - Evt_Stage1 - @direct@ - EXIT *****");
    DumpWlanProfile(m_profile);
    if (m_profile.eOpMode != eInfrastructure) return ExitStage("KD6Eng - Evt_Stage1 - Not BSS Profile");

    if (IsDhcpEnabled()) {
        m_state = STATE_WAIT_DHCP;
        return SyncLog("KD6Eng - Evt_Stage1 - DHCP is Enabled");
    }
    SyncLog("KD6Eng - Evt_Stage1 - Auto Transition - Static IP");
    Evt_Stage2();
}

void CKD6ProfileSync::Evt_Stage2() {
    if (m_state == STATE_RESET || m_state == STATE_MAINTENANCE) {
        return ExitStage("KD6Eng - Evt_Stage2 - STATE_RESET/MANTENANCE - EXIT *****");
    }
    m_state = STATE_LINK_UP;
    if (!LoadProfileForFirmware()) return;

    m_kind = m_profile.dwProfileType & PROFILE_TYPE_ITPROFILE ? eAdminProfiles : eUserProfiles;
    SyncLog("KD6Eng - ========= %s ==========", m_kind == eUserProfiles ? "USER" : "ADMIN");
    if (m_kind == eUserProfiles) {
        if (m_EnableState & kUserRejectedAll) return ExitStage("KD6Eng - Evt_Stage2 - User not locally Enabled");
        if (!(m_EnableState & kUserProfilesEnabled)) return ExitStage("KD6Eng - Evt_Stage2 - User not globaly Enabled");
    }
    if (ProfileInOtherStore()) {
        return ExitStage(Format("KD6Eng - Evt_Stage2 - Profile %s is in other storage - REJECTED *****", m_name));
    }
    CompareProfileStores();
    DumpStore(m_stored.admin, "SW - Admin");
    DumpStore(m_stored.user, "SW - User");

    if (!IsProfileValid(m_profile, m_kind) || !m_recordWhole) {
        if (m_fwResult != PR_IS_NEW) FW_ProfileDelete(m_kind, m_name);
        return ExitStage(Format("KD6Eng - Evt_Stage2 - Profile %s is not valid - REJECTED *****", m_name));
    }
    if (m_swResult == PR_DUPLICATE && m_fwResult == PR_IS_NEW) m_swResult = PR_UPDATED;
    const bool isNew = m_swResult == PR_IS_NEW || m_fwResult == PR_IS_NEW;
    if (m_kind == eUserProfiles && !(m_EnableState & kUserAcceptedAll) && isNew) return OfferProfile();
    Evt_Stage3();
}

// Makes the firmware's record from the database's copy of the active profile. False when the pass cannot go on.
bool CKD6ProfileSync::LoadProfileForFirmware() {
    const auto load = [this](uint32_t kind) { return LoadProfileData(m_hostName, kind); };
    const auto end = [this](const char* reason) {
        ExitStage(reason);
        return false;
    };

    if (!g_bVistaOrLater) {
        // Failing both, the driver's copy serves.
        if (!load(PROFILE_TYPE_USERPROFILE)) load(PROFILE_TYPE_ITPROFILE);
    } else if (!load(PROFILE_TYPE_INTERFACE) && !load(PROFILE_TYPE_ITPROFILE) && !load(PROFILE_TYPE_USERPROFILE)) {
        SyncLog("KD6Eng - Evt_Stage2 - LoadProfileData Not Available - Retry Possible");
        m_state = STATE_STAGE2_RETRY;
        return false;
    }
    if (m_profile.dwOptions & kOptionSecretsEncrypted) {
        return end("KD6Eng - Evt_Stage2 - The profile's secrets cannot be decrypted - EXIT *****");
    }
    const KeyMaterial key = g_bVistaOrLater ? UnprotectKeyMaterial(m_profile) : KeyMaterial::Ready;
    if (key == KeyMaterial::Unreadable) {
        return end("KD6Eng - Evt_Stage2 - The key material cannot be unprotected - EXIT *****");
    }
    if (g_bVistaOrLater) SetVistaProfileType();

    DumpWlanProfile(m_profile);
    if (FieldText(m_profile.szProfileName) == kDirectProfile) return end("KD6Eng - Evt_Stage2 - @direct@ - EXIT *****");

    m_recordWhole = ConvertToFirmwareProfile(m_profile, m_record) && key == KeyMaterial::Ready;
    m_name = FieldText(m_record.name);
    DumpWifiSettings(m_record, m_userName);
    m_checksum = ChecksumOf(m_record);
    return true;
}

void CKD6ProfileSync::OfferProfile() {
    KD6DialogTerminate();
    if (m_history.SW_History_Exists(m_name)) {
        return ExitStage("KD6Eng - Evt_Stage2 - Profile has been previously dismissed *****");
    }
    SyncLog("KD6Eng - Evt_Stage2 - Waiting for Dialog");
    // No answer can come then, and every later maintenance pass would stop at the pass that waits for one.
    if (!KD6Dialog()) ExitStage("KD6Eng - Evt_Stage2 - The dialog cannot be started - EXIT *****");
}

void CKD6ProfileSync::Evt_Stage3() {
    SyncLog("KD6Eng - Evt_Stage3");
    if (m_state == STATE_RESET) return ExitStage("KD6Eng - Evt_Stage3 - STATE_RESET - EXIT *****");
    DumpProfileState();

    if (bFWStorageFull) {
        const auto orphan = FW_FindOrphan(ListOf(m_firmware, m_kind), ListOf(m_stored, m_kind), m_kind);
        if (orphan && !FW_ProfileDelete(m_kind, *orphan)) {
            return ExitStage("KD6Eng - Evt_Stage3 - FW Profiles Delete Error - EXIT *****");
        }
    }
    if (m_fwResult == PR_IS_NEW ? FW_ProfileAdd() : FW_ProfileUpdate()) SW_WriteProfiles();
    ExitStage("KD6Eng - Evt_Stage3 - Complete");
}

// The user's choice for all profiles stands whenever it comes; what an answer says of one profile only counts once the
// pass has judged its profile.
void CKD6ProfileSync::Evt_DLG_COMPLETE(uint32_t answer) {
    switch (answer) {
        case DLG_ACCEPT_ALL:
            m_EnableState |= kUserAcceptedAll;
            SyncLog("KD6Eng - Evt_DLG_COMPLETE - ACCEPT_ALL");
            WriteEnableState(m_EnableState);
            if (IsProfileJudged()) Evt_Stage3();
            break;
        case DLG_REJECT_ALL:
            m_EnableState |= kUserRejectedAll;
            SyncLog("KD6Eng - Evt_DLG_COMPLETE - REJECT_ALL");
            WriteEnableState(m_EnableState);
            if (IsProfileJudged()) m_state = STATE_RESET;
            break;
        case DLG_ACCEPT_THIS_ONE:
            SyncLog("KD6Eng - Evt_DLG_COMPLETE - ACCEPT_THIS_ONE");
            if (IsProfileJudged()) Evt_Stage3();
            break;
        case DLG_REJECT_THIS_ONE:
            SyncLog("KD6Eng - Evt_DLG_COMPLETE - REJECT_THIS_ONE");
            if (!IsProfileJudged()) break;
            m_history.SW_History_Add(m_name);
            m_state = STATE_RESET;
            break;
    }
}

bool CKD6ProfileSync::IsProfileJudged() const {
    // An answer can come late, and anyone can set its event. Until this pass has judged its profile, the record is
    // that of an earlier one, which may have been refused, and the user has not been asked about this one.
    if (m_state != STATE_WAIT_DHCP && m_state != STATE_STAGE2_RETRY) return true;
    SyncLog("KD6Eng - Evt_DLG_COMPLETE - No profile is waiting for an answer");
    return false;
}

bool CKD6ProfileSync::KD6Dialog() {
    SyncLog("KD6Eng - KD6Dialog");
    const std::string commandLine = Format("Pivex.exe /CMD:%d %s", kDialogCommand, m_name);
    CLogonUser user;
    const HANDLE token = user.GetUserToken();
    if (!token) return false;
    SyncLog("KD6Eng - KD6Dialog - LaunchPivexCmd - Got Token");

    m_dialog = StartHelperAsUser(token, commandLine);
    if (!m_dialog) {
        g_KD6Util.LastError();
        return false;
    }
    SyncLog("KD6Eng - KD6Dialog - LaunchPivexCmd - process created (%d)", m_dialog.Id());
    return true;
}

bool CKD6ProfileSync::KD6DialogTerminate() {
    const Process dialog = std::move(m_dialog);
    if (!dialog.Running()) return false;
    SyncLog("KD6Eng - KD6Dialog - KD6DialogTerminate - Forced Terminate");
    dialog.Terminate(0);
    return true;
}

}  // namespace tarnex
