#pragma once

#include <windows.h>

#include <wlanapi.h>

#include <array>
#include <atomic>
#include <map>

#include "platform/Bytes.h"
#include "platform/Sync.h"
#include "suite/KovraApi.h"

namespace tarnex {

// In all of these, 0 stands for "not known yet" or "none of the others".
enum class AssocStatus : uint32_t { Associated = 1, NotAssociated = 2, AdHocFormed = 3 };
enum class AuthStatus : uint32_t { None = 1, Authenticating = 2, NotAuthenticated = 3, Authenticated = 4 };
enum class Dot11State : uint32_t {
    Disconnected = 1,
    Idle = 4,
    Associating = 5,
    Authenticating = 6,
    Authenticated = 7,
    NotAuthenticated = 9,
};
enum class AcmBssType : uint32_t { Any = 1, Independent = 3, Infrastructure = 4 };
enum class AcmPowerSetting : uint32_t { MaximumSaving = 1, LowSaving = 2, MediumSaving = 4, NoSaving = 5 };
enum class AcmCipher : uint32_t { None = 1, Wep40 = 2, Wep104 = 3, Tkip = 6, Ccmp = 7 };

struct AcmRadio {
    static constexpr uint32_t kOn = 1;

    uint32_t phyIndex;
    uint32_t softwareState;
    uint32_t hardwareState;
};
static_assert(sizeof(AcmRadio) == sizeof(WLAN_PHY_RADIO_STATE));

// What is known of one interface.
struct AcmNotificationRecord {
    AssocStatus assocStatus;
    AuthStatus authStatus;
    Dot11State dot11State;
    AcmBssType bssType;
    AcmPowerSetting powerSetting;
    uint32_t autoConfigEnabled;
    uint32_t backgroundScanEnabled;
    uint32_t radioCount;
    AcmRadio radios[64];
    uint32_t dot1xInUse;  // also set for a pre-shared key
    AcmCipher cipher;
    // The last connection notification, with the names of the current connection once that has been queried.
    WLAN_CONNECTION_NOTIFICATION_DATA connection;
};
static_assert(sizeof(AcmNotificationRecord) == 1380 && offsetof(AcmNotificationRecord, dot1xInUse) == 800 &&
              offsetof(AcmNotificationRecord, connection) == 808);

struct AcmAssocInfo {
    uint32_t associated;
    char profileName[64];
    uint8_t reserved68[52];
    uint32_t dot1xInUse;
    uint32_t reserved124;
    AcmCipher cipher;
};
static_assert(offsetof(AcmAssocInfo, dot1xInUse) == 120 && offsetof(AcmAssocInfo, cipher) == 128);

// Keeps the Native Wifi state of the wireless interfaces current from notifications.
//
// The owner lends it a client handle and the loaded library, and a callback that passes each notification on to
// UpdateNotificationTable. It must end the notifications (DeleteNotificationMapTable) before it destroys the handler.
class CAcmNotificationHandler {
public:
    static constexpr uint32_t kNullPointer = 0x46A1E;
    // An unknown interface, a missing entry point, a call that failed or an answer that makes no sense.
    static constexpr uint32_t kFailed = 0x80045202;

    struct GuidLess {
        bool operator()(const GUID& left, const GUID& right) const { return memcmp(&left, &right, sizeof left) < 0; }
    };
    using NotificationMap = std::map<GUID, AcmNotificationRecord, GuidLess>;

    struct HandlerFields {
        NotificationMap notificationMap;
        WLAN_NOTIFICATION_CALLBACK callback;
        HANDLE client;
    };

    // Comes before everything else.
    void LoadWlanFunctions(HANDLE client, WLAN_NOTIFICATION_CALLBACK callback, HMODULE module);
    bool IsHostedNetworkApiLoaded() const { return m_hostedNetworkApiLoaded; }
    void CopyHandlerFields(HandlerFields* out);

    // Starts afresh with these adapters.
    void AddNotificationMapTable(const KovraAdapterList* adapters);
    void DeleteNotificationMapTable();
    void InitializeNotificationData(const GUID& interfaceGuid);

    // The registration is the client's, and so covers every interface.
    uint32_t RegisterNotifications(const GUID& interfaceGuid, DWORD sources);
    uint32_t UnRegisterNotifications();

    void UpdateNotificationTable(const WLAN_NOTIFICATION_DATA* notification);
    void PulseNotificationEvent(const WLAN_NOTIFICATION_DATA* notification);

    // These answer from the record. They ask Native Wifi first when `refresh` is set, and whenever the last
    // initialisation was incomplete.
    uint32_t AcmGetAssocStatus(const GUID& interfaceGuid, AssocStatus* out, bool refresh);
    uint32_t AcmGetAuthStatus(const GUID& interfaceGuid, AuthStatus* out, bool refresh);
    uint32_t AcmGet80211State(const GUID& interfaceGuid, Dot11State* out, bool refresh);
    uint32_t AcmIsAutoConfigEnabled(const GUID& interfaceGuid, uint32_t* out, bool refresh);
    uint32_t AcmIsBackgroundScanning(const GUID& interfaceGuid, uint32_t* out, bool refresh);
    // 1 when any of the interface's radios is on.
    uint32_t AcmGetRadioState(const GUID& interfaceGuid, uint32_t* out, bool refresh);
    uint32_t AcmGetHWRadioState(const GUID& interfaceGuid, uint32_t* out, bool refresh);
    uint32_t AcmGetAssocInfo(const GUID& interfaceGuid, AcmAssocInfo* out, bool refresh);

    // Gives the vendor service's own result, or kFailed when there is none. `code` tells whether the service refused.
    // Reply data of more than `outMax` bytes is not delivered.
    uint32_t CallIHVService(const GUID& interfaceGuid, uint32_t type, uint32_t inLength, const void* in,
                            uint32_t outMax, void* out, uint32_t* outLength, uint32_t* code) const;

    static void PulseGlobalEvent(const char* name);

private:
    using Record = AcmNotificationRecord;

    Record* FindRecord(const GUID& interfaceGuid);
    void ParseNotificationSource(const WLAN_NOTIFICATION_DATA& notification, Record* record);

    template <class Value, class Refresh, class Read>
    uint32_t Query(const char* method, const GUID& interfaceGuid, Value* out, bool refresh, Refresh update, Read read);
    uint32_t QueryFlag(const char* method, const GUID& interfaceGuid, uint32_t* out, bool refresh,
                       WLAN_INTF_OPCODE opcode, uint32_t Record::*flag);
    // Empty when the query fails.
    Bytes QueryInterface(const GUID& interfaceGuid, WLAN_INTF_OPCODE opcode) const;
    bool UpdateRadios(const GUID& interfaceGuid, Record& record) const;
    bool UpdateAssocInfo(const GUID& interfaceGuid, Record* record) const;

    // Guards the map, its records and m_initialized. Never held while notifications are registered or ended: that waits
    // for a callback under way, which takes the lock.
    CriticalSection m_lock;
    NotificationMap m_notificationMap;
    bool m_initialized = true;
    std::atomic<bool> m_registered = false;

    WLAN_NOTIFICATION_CALLBACK m_callback = nullptr;
    HANDLE m_client = nullptr;
    decltype(&WlanRegisterNotification) m_pfWlanRegisterNotification = nullptr;
    decltype(&WlanQueryInterface) m_pfWlanQueryInterface = nullptr;
    decltype(&WlanFreeMemory) m_pfWlanFreeMemory = nullptr;
    decltype(&WlanIhvControl) m_pfWlanIhvControl = nullptr;

    // From NT 6.1 on.
    std::array<FARPROC, 11> m_hostedNetworkFunctions{};
    DWORD(WINAPI* m_pfWlanRegisterVirtualStationNotification)(HANDLE, BOOL, void*) = nullptr;
    bool m_hostedNetworkApiLoaded = false;
};

}  // namespace tarnex
