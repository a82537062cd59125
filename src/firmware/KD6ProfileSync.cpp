// The synchronisation's settings and its calls into the firmware.
#include "firmware/KD6ProfileSync.h"

#include "common/StartOrder.h"
#include "firmware/KD6Log.h"
#include "firmware/Paxi.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "suite/Prefdex.h"

namespace tarnex {
namespace {

constexpr int kFirmwareTries = 3;
constexpr DWORD kFirmwareRetryMs = 60000;

constexpr size_t kHostCapacity = 32;
// The longest user name and password, the ";" between them, and a terminator.
constexpr size_t kAccountCapacity = sizeof(LocalSystemAccount);
constexpr size_t kEncodedAccountCapacity = 2 * (kAccountCapacity - 1) + 1;
constexpr size_t kPackageAccountLength = 64;

std::string ReadText(const char* name, size_t capacity) {
    std::string text;
    g_KD6Util.QueryString(HKEY_LOCAL_MACHINE, kKD6Key, name, text, capacity);
    return text;
}

void WriteText(const char* name, const std::string& text) {
    g_KD6Util.SetString(HKEY_LOCAL_MACHINE, kKD6Key, name, text);
}

DWORD ReadEnableState() {
    DWORD state = 0;
    g_KD6Util.GetDWORD(HKEY_LOCAL_MACHINE, kKD6Key, kEnableValue, &state);
    return state;
}

void StoreAccount(std::string account) {
    const WipeOnExit wipe(account);
    WriteText(kAccountValue, g_KD6Util.Encode(account));
}

// An administrator's package can bring an account, encoded already, which then replaces the firmware's local one.
void AdoptPackageAccount() {
    char setting[kPackageAccountLength + 1] = {};
    if (CQueltSettings(eMachineSettings, 0, 0).GetSetting(eKD6Data, setting, sizeof setting) != 0) return;
    const auto supplied = TerminatedText(setting);
    if (!supplied || supplied->size() <= 4) return;

    SyncLog("KD6Eng - CheckAppSettings - GetSetting S - %s", kAccountMask);
    const std::string stored = ReadText(kAccountValue, kEncodedAccountCapacity);
    SyncLog("KD6Eng - CheckAppSettings - GetSetting R - %s", kAccountMask);
    if (stored.substr(0, kPackageAccountLength) != *supplied) WriteText(kAccountValue, *supplied);
}

}  // namespace

CKD6ProfileSync g_KD6ProfileSync BUILT_AT(kRankProfileSync);

bool CKD6ProfileSync::CreateSignals() {
    m_shutdown = Event::Create(ResetMode::Manual);
    m_linkUp = Event::Create(ResetMode::Manual);
    return m_shutdown && m_linkUp;
}

void CKD6ProfileSync::Initialize() {
    if (std::string host; g_KD6Util.QueryString(HKEY_LOCAL_MACHINE, kKD6Key, kHostValue, host, kHostCapacity) != 0) {
        WriteText(kHostValue, "127.0.0.1");
    }
    if (g_KD6Util.GetDWORD(HKEY_LOCAL_MACHINE, kKD6Key, kEnableValue, &m_EnableState) != 0) {
        m_EnableState = kSyncEnabled;
        WriteEnableState(m_EnableState);
    }
    AppSettingsUpdate();
    LoadCurrentUserName();
    SW_ReadProfiles();
}

void CKD6ProfileSync::WriteEnableState(DWORD state) const {
    g_KD6Util.SetDWORD(HKEY_LOCAL_MACHINE, kKD6Key, kEnableValue, state);
}

void CKD6ProfileSync::AppSettingsUpdate() {
    const DWORD before = std::exchange(m_EnableState, ReadEnableState());
    SyncLog("KD6Eng - CheckAppSettings: m_EnableState[%04x] %s", m_EnableState,
            m_EnableState == before ? "Unchanged" : "Changed");
    AdoptPackageAccount();
}

bool CKD6ProfileSync::AppGetLocalSystemAccount() {
    if (m_accountReady) return true;

    LocalSystemAccount account{};
    const WipeOnExit wipe(account);
    m_accountReady = GetLocalSystemAccount(&account) == kAccountOk;
    if (m_accountReady) {
        SyncLog("KD6Eng - AppSettingsInitialize: GetLocalSystemAccount Valid");
        StoreAccount(Format("%s;%s", account.UserName, account.Password));
    } else {
        SyncLog("KD6Eng - AppSettingsInitialize: Error");
        StoreAccount(ReadText(kDefaultAccountValue, kAccountCapacity));
    }
    return m_accountReady;
}

bool CKD6ProfileSync::WaitForFirmwareReady() {
    m_linkUp.Reset();
    m_firmwareReady = false;
    // The shutdown sets the link-up event after its own, so it is never missed between this test and the pause.
    for (int tries = 0; tries < kFirmwareTries && !m_shutdown.Wait(0); ++tries) {
        m_firmwareReady = AppGetLocalSystemAccount() && FW_isZMGPresent();
        if (m_firmwareReady) break;
        const bool timedOut = Clock::PauseUnless(m_linkUp.Get(), kFirmwareRetryMs);
        m_linkUp.Reset();
        if (!timedOut) break;
    }
    return m_firmwareReady;
}

bool CKD6ProfileSync::FW_isZMGPresent() {
    SyncLog("KD6Eng - FW_isZMGPresent Entry");
    std::string account = g_KD6Util.Decode(ReadText(kAccountValue, kEncodedAccountCapacity));
    std::string user;
    std::string password;
    g_KD6Util.SplitAccount(user, password, account);
    const WipeOnExit wipeAccount(account);
    const WipeOnExit wipePassword(password);

    const std::string host = ReadText(kHostValue, kHostCapacity);
    const DWORD answers = ReadEnableState() & (kUserAcceptedAll | kUserRejectedAll);
    uint32_t flags = m_EnableState;
    const bool present = ZmglinkConnect(&flags, user.c_str(), password.c_str(), host.c_str()) == 0;
    m_EnableState = flags;
    if (!present) SyncLog("KD6Eng - FW_isZMGPresent NOT PRESENT");
    WriteEnableState(m_EnableState | answers);
    return present;
}

bool CKD6ProfileSync::FW_ProfileEnumerate() {
    SyncLog("KD6Eng - FW_ProfileEnumerate");
    m_firmwareAdminListRead = ZmglinkEnumProfiles(eAdminProfiles, &m_firmware) == 0;
    m_kind = eUserProfiles;
    const bool read = ZmglinkEnumProfiles(eUserProfiles, &m_firmware) == 0;
    BoundCounts(m_firmware);
    return read;
}

bool CKD6ProfileSync::FW_ProfileAdd() const {
    SyncLog("KD6Eng - FW_ProfileAdd");
    DumpWifiSettings(m_record, m_userName);
    return ZmglinkAddProfile(m_kind, &m_record) == 0;
}

bool CKD6ProfileSync::FW_ProfileUpdate() const {
    SyncLog("KD6Eng - FW_ProfileUpdate");
    DumpWifiSettings(m_record, m_userName);
    return ZmglinkUpdateProfile(m_kind, &m_record) == 0;
}

bool CKD6ProfileSync::FW_ProfileDelete(KD6ProfileKind kind, const std::string& name) const {
    SyncLog("KD6Eng - FW_ProfileDelete -- [%s]", name);
    return ZmglinkDeleteProfile(kind, name.c_str()) == 0;
}

}  // namespace tarnex
