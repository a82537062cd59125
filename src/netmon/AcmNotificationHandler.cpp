#include "netmon/AcmNotificationHandler.h"

#include <bit>
#include <memory>
#include <mutex>

#include "common/OsVersion.h"
#include "common/Trace.h"
#include "platform/Library.h"
#include "platform/Text.h"
#include "suite/AdapterList.h"

namespace tarnex {
namespace {

using Record = AcmNotificationRecord;

constexpr DWORD kAllSources = 0xFFFF;

// MinGW's headers lack these.
enum MsmCode : DWORD {
    eMsmAssociating = 1,
    eMsmAssociated = 2,
    eMsmAuthenticating = 3,
    eMsmConnected = 4,
    eMsmRadioStateChange = 7,
    eMsmDisconnected = 10,
};

constexpr std::array kHostedNetworkFunctions = {
    "WlanHostedNetworkStartUsing",
    "WlanHostedNetworkStopUsing",
    "WlanHostedNetworkForceStart",
    "WlanHostedNetworkForceStop",
    "WlanHostedNetworkRefreshSecuritySettings",
    "WlanHostedNetworkQueryStatus",
    "WlanHostedNetworkQueryProperty",
    "WlanHostedNetworkSetProperty",
    "WlanHostedNetworkInitSettings",
    "WlanHostedNetworkSetSecondaryKey",
    "WlanHostedNetworkQuerySecondaryKey",
};

// The data follows either header.
struct IhvRequestHeader {
    uint32_t type;
    uint32_t reserved4[3];
    uint32_t length;
};
struct IhvReplyHeader {
    static constexpr uint32_t kRefused = 0x45B8F;

    uint32_t reserved0;
    uint32_t result;
    uint32_t status;
    uint32_t reserved12[2];
};
static_assert(sizeof(IhvRequestHeader) == 20 && sizeof(IhvReplyHeader) == 20);

// Frames a method in the trace: "Enter CAcmNotificationHandler::RegisterNotifications\n" at its start,
// "Exit CAcmNotificationHandler::UnRegisterNotifications" at its end.
class MethodTrace {
public:
    explicit MethodTrace(const char* method) : m_method(method) {
        TRACE(kTraceNormal, "Enter CAcmNotificationHandler::%s\n", m_method);
    }
    MethodTrace(const MethodTrace&) = delete;
    MethodTrace& operator=(const MethodTrace&) = delete;
    ~MethodTrace() { TRACE(kTraceNormal, "Exit CAcmNotificationHandler::%s", m_method); }

private:
    const char* m_method;
};

ByteView DataOf(const WLAN_NOTIFICATION_DATA& notification) {
    return {static_cast<const uint8_t*>(notification.pData), notification.pData ? notification.dwDataSize : 0};
}

std::span<AcmRadio> RadiosOf(Record& record) { return std::span(record.radios).first(record.radioCount); }

AssocStatus AssocStatusOf(DWORD interfaceState) {
    switch (interfaceState) {
        case wlan_interface_state_connected:
        case wlan_interface_state_authenticating: return AssocStatus::Associated;
        case wlan_interface_state_ad_hoc_network_formed: return AssocStatus::AdHocFormed;
        default: return AssocStatus::NotAssociated;
    }
}

AcmBssType BssTypeOf(DWORD type) {
    switch (type) {
        case dot11_BSS_type_any: return AcmBssType::Any;
        case dot11_BSS_type_independent: return AcmBssType::Independent;
        default: return AcmBssType::Infrastructure;
    }
}

AcmPowerSetting PowerSettingOf(DWORD setting) {
    using enum AcmPowerSetting;
    constexpr AcmPowerSetting kSettings[] = {NoSaving, LowSaving, MediumSaving, MaximumSaving};
    return setting < std::size(kSettings) ? kSettings[setting] : AcmPowerSetting{};
}

AcmCipher CipherOf(DWORD algorithm) {
    switch (algorithm) {
        case DOT11_CIPHER_ALGO_NONE: return AcmCipher::None;
        case DOT11_CIPHER_ALGO_WEP40: return AcmCipher::Wep40;
        case DOT11_CIPHER_ALGO_TKIP: return AcmCipher::Tkip;
        case DOT11_CIPHER_ALGO_CCMP: return AcmCipher::Ccmp;
        case DOT11_CIPHER_ALGO_WEP104:
        case DOT11_CIPHER_ALGO_WEP: return AcmCipher::Wep104;
        default: return {};
    }
}

// The Store functions take the answer to a query. They refuse one that is too short, and then change nothing.

bool StoreAssocStatus(Record& record, ByteView answer) {
    const auto state = ReadRecord<DWORD>(answer);
    if (!state) return false;
    record.assocStatus = AssocStatusOf(*state);
    if (record.assocStatus == AssocStatus::Associated) {
        TRACE(kTraceNormal, "CAcmNotificationHandler::AcmGetAssocStatus - Associated\n");
    } else if (record.assocStatus == AssocStatus::NotAssociated) {
        TRACE(kTraceWarning, "CAcmNotificationHandler::AcmGetAssocStatus - Not Associated\n");
    }
    return true;
}

bool StoreAuthStatus(Record& record, ByteView answer) {
    const auto state = ReadRecord<DWORD>(answer);
    if (!state) return false;
    const auto set = [&](AuthStatus status, Dot11State dot11State) {
        record.authStatus = status;
        record.dot11State = dot11State;
    };
    switch (*state) {
        case wlan_interface_state_connected:
        case wlan_interface_state_ad_hoc_network_formed:
            set(AuthStatus::Authenticated, Dot11State::Authenticated);
            TRACE(kTraceNormal, "CAcmNotificationHandler::AcmGetAuthStatus - Authenticated\n");
            break;
        case wlan_interface_state_disconnecting:
        case wlan_interface_state_disconnected:
            set(AuthStatus::NotAuthenticated, Dot11State::NotAuthenticated);
            TRACE(kTraceNormal, "CAcmNotificationHandler::AcmGetAuthStatus - Un Authenticated\n");
            break;
        case wlan_interface_state_authenticating:
            set(AuthStatus::Authenticating, Dot11State::Authenticating);
            TRACE(kTraceNormal, "CAcmNotificationHandler::AcmGetAuthStatus - Authenticating\n");
            break;
        case wlan_interface_state_associating: record.dot11State = Dot11State::Associating; break;
        default: set(AuthStatus::None, Dot11State::Idle);
    }
    return true;
}

bool StoreRadios(Record& record, ByteView answer) {
    const auto count = ReadRecord<DWORD>(answer);
    if (!count || *count > std::size(record.radios)) return false;
    const ByteView entries = answer.subspan(sizeof *count);
    if (entries.size() < *count * sizeof(AcmRadio)) return false;
    record.radioCount = *count;
    std::memcpy(record.radios, entries.data(), *count * sizeof(AcmRadio));
    return true;
}

bool StoreConnection(Record& record, ByteView answer) {
    const auto connection = ReadRecord<WLAN_CONNECTION_ATTRIBUTES>(answer);
    if (!connection) return false;
    const WLAN_ASSOCIATION_ATTRIBUTES& association = connection->wlanAssociationAttributes;
    const WLAN_SECURITY_ATTRIBUTES& security = connection->wlanSecurityAttributes;

    record.assocStatus = AssocStatusOf(std::bit_cast<DWORD>(connection->isState));
    if (record.assocStatus == AssocStatus::Associated) TRACE(kTraceNormal, "Associated\n");
    if (record.assocStatus == AssocStatus::NotAssociated) TRACE(kTraceWarning, "Not Associated\n");

    SetFieldCut(record.connection.strProfileName, FieldText(connection->strProfileName));
    record.connection.dot11Ssid = association.dot11Ssid;
    std::ranges::copy(BytesOf(association.dot11BssType), WritableBytesOf(record.connection.dot11BssType).begin());
    record.connection.bSecurityEnabled = security.bSecurityEnabled;
    record.dot1xInUse = security.bOneXEnabled || security.dot11AuthAlgorithm == DOT11_AUTH_ALGO_WPA_PSK ||
                        security.dot11AuthAlgorithm == DOT11_AUTH_ALGO_RSNA_PSK;
    record.cipher = CipherOf(security.dot11CipherAlgorithm);
    return true;
}

bool AnyRadioOn(Record& record, uint32_t AcmRadio::*state, FormatFor<uint32_t, const char*> line) {
    if (record.radioCount == 0) TRACE(kTraceWarning, "No Radios on the adapter\n");
    bool anyOn = false;
    for (const AcmRadio& radio : RadiosOf(record)) {
        const bool on = radio.*state == AcmRadio::kOn;
        TRACE(kTraceNormal, line, radio.phyIndex, on ? "ON" : "OFF");
        anyOn |= on;
    }
    return anyOn;
}

bool IsConnectionEvent(DWORD acmCode) {
    switch (acmCode) {
        case wlan_notification_acm_connection_start:
        case wlan_notification_acm_connection_complete:
        case wlan_notification_acm_connection_attempt_fail:
        case wlan_notification_acm_disconnecting:
        case wlan_notification_acm_disconnected: return true;
        default: return false;
    }
}

void UpdateConnectionData(ByteView data, Record* record) {
    TRACE(kTraceNormal, "CAcmNotificationHandler::UpdateAcmNotification - connection event\n");
    // The profile's XML, which ends the data, may be of any length.
    if (!record || data.size() < offsetof(WLAN_CONNECTION_NOTIFICATION_DATA, strProfileXml)) {
        TRACE(kTraceWarning, "CAcmNotificatioHandler::UpdateAcmNotification - Invalid notification data\n");
        return;
    }
    record->connection = {};
    std::memcpy(&record->connection, data.data(), std::min(data.size(), sizeof record->connection));
}

// False when the notification lacks the value that it announces.
bool UpdateAcmSetting(DWORD code, std::optional<DWORD> value, Record& record) {
    switch (code) {
        case wlan_notification_acm_autoconf_enabled:
            TRACE(kTraceNormal,
                  "CAcmNotificationHandler::UpdateAcmNotification - wlan_notification_acm_autoconf_enabled\n");
            record.autoConfigEnabled = 1;
            return true;
        case wlan_notification_acm_autoconf_disabled: record.autoConfigEnabled = 0; return true;
        case wlan_notification_acm_background_scan_enabled: record.backgroundScanEnabled = 1; return true;
        case wlan_notification_acm_background_scan_disabled: record.backgroundScanEnabled = 0; return true;
        case wlan_notification_acm_bss_type_change:
            TRACE(kTraceNormal,
                  "CAcmNotificationHandler::UpdateAcmNotification - wlan_notification_acm_bss_type_change\n");
            if (value) record.bssType = BssTypeOf(*value);
            return value.has_value();
        case wlan_notification_acm_power_setting_change:
            TRACE(kTraceNormal,
                  "CAcmNotificationHandler::UpdateAcmNotification - wlan_notification_acm_power_setting_change\n");
            if (value) record.powerSetting = PowerSettingOf(*value);
            return value.has_value();
        default: return true;
    }
}

void UpdateAcmNotification(DWORD code, ByteView data, Record* record) {
    const MethodTrace trace(__func__);
    if (IsConnectionEvent(code)) {
        UpdateConnectionData(data, record);
    } else if (!record || !UpdateAcmSetting(code, ReadRecord<DWORD>(data), *record)) {
        TRACE(kTraceWarning, "CAcmNotificationHandler::UpdateAcmNotification - Invalid notification data\n");
    }
}

void UpdateRadio(ByteView data, Record* record) {
    const auto notified = ReadRecord<AcmRadio>(data);
    if (!record || !notified) {
        TRACE(kTraceWarning, "CAcmNotificationHandler::UpdateMsmNotification - Invalid notification data\n");
        return;
    }
    for (AcmRadio& radio : RadiosOf(*record)) {
        if (radio.phyIndex == notified->phyIndex) radio = *notified;
    }
}

// What an MSM notification makes of the three states.
struct MsmEffect {
    MsmCode code;
    const char* name;
    std::optional<AssocStatus> assocStatus = {};
    std::optional<AuthStatus> authStatus = {};
    std::optional<Dot11State> dot11State = {};
};

constexpr MsmEffect kMsmEffects[] = {
    {eMsmAssociating, "wlan_notification_msm_associating"},
    {eMsmAssociated, "wlan_notification_msm_associated", AssocStatus::Associated},
    {eMsmAuthenticating, "wlan_notification_msm_authenticating", std::nullopt, AuthStatus::Authenticating,
     Dot11State::Authenticating},
    {eMsmConnected, "wlan_notification_msm_connected", std::nullopt, AuthStatus::Authenticated},
    {eMsmRadioStateChange, "wlan_notification_msm_radio_state_change"},
    {eMsmDisconnected, "wlan_notification_msm_disconnected", AssocStatus::NotAssociated, AuthStatus::None,
     Dot11State::Disconnected},
};

void UpdateMsmNotification(DWORD code, ByteView data, Record* record) {
    const MethodTrace trace(__func__);
    const auto effect = std::ranges::find(kMsmEffects, code, &MsmEffect::code);
    if (effect == std::end(kMsmEffects)) return;
    TRACE(kTraceNormal, "CAcmNotificationHandler::UpdateMsmNotification - %s\n", effect->name);

    if (code == eMsmRadioStateChange) UpdateRadio(data, record);
    if (!record) return;
    record->assocStatus = effect->assocStatus.value_or(record->assocStatus);
    record->authStatus = effect->authStatus.value_or(record->authStatus);
    record->dot11State = effect->dot11State.value_or(record->dot11State);
}

uint32_t IhvException() {
    TRACE(kTraceFailure, "CAcmNotificationHandler::CallIHVService - Exception\n");
    return CAcmNotificationHandler::kFailed;
}

}  // namespace

void CAcmNotificationHandler::LoadWlanFunctions(HANDLE client, WLAN_NOTIFICATION_CALLBACK callback, HMODULE module) {
    const MethodTrace trace(__func__);
    m_client = client;
    m_callback = callback;
    FindEntryPoint(module, "WlanRegisterNotification", m_pfWlanRegisterNotification);
    FindEntryPoint(module, "WlanQueryInterface", m_pfWlanQueryInterface);
    FindEntryPoint(module, "WlanFreeMemory", m_pfWlanFreeMemory);
    FindEntryPoint(module, "WlanIhvControl", m_pfWlanIhvControl);
    if (!IsOsVersion(eOsWin7OrLater)) return;

    static_assert(kHostedNetworkFunctions.size() == std::tuple_size_v<decltype(m_hostedNetworkFunctions)>);
    for (size_t i = 0; i < kHostedNetworkFunctions.size(); ++i) {
        FindEntryPoint(module, kHostedNetworkFunctions[i], m_hostedNetworkFunctions[i]);
    }
    FindEntryPoint(module, "WlanRegisterVirtualStationNotification", m_pfWlanRegisterVirtualStationNotification);
    m_hostedNetworkApiLoaded = true;
}

void CAcmNotificationHandler::CopyHandlerFields(HandlerFields* out) {
    const std::lock_guard lock(m_lock);
    if (out) *out = {m_notificationMap, m_callback, m_client};
}

void CAcmNotificationHandler::AddNotificationMapTable(const KovraAdapterList* adapters) {
    const MethodTrace trace(__func__);
    DeleteNotificationMapTable();
    if (!adapters) return;
    for (const KovraAdapterRecord& adapter : AdapterList::AdaptersOf(*adapters)) {
        const std::lock_guard lock(m_lock);
        TRACE(kTraceNormal, "CAcmNotificationHandler::AddNotificationMapTable - Adding m_notificationMap");
        m_notificationMap[adapter.interfaceGuid] = {};
        InitializeNotificationData(adapter.interfaceGuid);
    }
    RegisterNotifications(GUID{}, kAllSources);
}

void CAcmNotificationHandler::DeleteNotificationMapTable() {
    const MethodTrace trace(__func__);
    UnRegisterNotifications();
    const std::lock_guard lock(m_lock);
    m_notificationMap.clear();
}

void CAcmNotificationHandler::InitializeNotificationData(const GUID& interfaceGuid) {
    const MethodTrace trace(__func__);
    const std::lock_guard lock(m_lock);
    m_initialized = true;
    const auto check = [this](uint32_t status, FormatFor<> failure) {
        if (status == 0) return;
        TRACE(kTraceWarning, failure);
        m_initialized = false;
    };

    AssocStatus assocStatus;
    AuthStatus authStatus;
    uint32_t flag;
    AcmAssocInfo info;
    check(AcmGetAssocStatus(interfaceGuid, &assocStatus, true), "Failed in AcmGetAssocStatus\n");
    check(AcmGetAuthStatus(interfaceGuid, &authStatus, true), "Failed in AcmGetAuthStatus\n");
    check(AcmIsAutoConfigEnabled(interfaceGuid, &flag, true), "Failed in AcmIsAutoConfigEnabled\n");
    check(AcmIsBackgroundScanning(interfaceGuid, &flag, true), "Failed in AcmIsBackgroundScanning\n");
    check(AcmGetRadioState(interfaceGuid, &flag, true), "Failed in AcmGetRadioState\n");
    check(AcmGetAssocInfo(interfaceGuid, &info, true), "Failed in AcmGetAssocInfo\n");
}

uint32_t CAcmNotificationHandler::RegisterNotifications(const GUID&, DWORD sources) {
    const MethodTrace trace(__func__);
    if (!m_pfWlanRegisterNotification) {
        TRACE(kTraceFailure, "CAcmNotificationHandler -  NULL function pointer m_pfWlanRegisterNotification\n");
        return kFailed;
    }
    const DWORD status = m_pfWlanRegisterNotification(m_client, sources, TRUE, m_callback, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) m_registered = true;
    if (m_pfWlanRegisterVirtualStationNotification) m_pfWlanRegisterVirtualStationNotification(m_client, TRUE, nullptr);
    return status == ERROR_SUCCESS ? 0 : kFailed;
}

uint32_t CAcmNotificationHandler::UnRegisterNotifications() {
    const MethodTrace trace(__func__);
    m_registered = false;
    if (!m_pfWlanRegisterNotification) return kFailed;
    const DWORD status =
        m_pfWlanRegisterNotification(m_client, WLAN_NOTIFICATION_SOURCE_NONE, TRUE, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS ? 0 : kFailed;
}

Record* CAcmNotificationHandler::FindRecord(const GUID& interfaceGuid) {
    const auto found = m_notificationMap.find(interfaceGuid);
    return found == m_notificationMap.end() ? nullptr : &found->second;
}

void CAcmNotificationHandler::UpdateNotificationTable(const WLAN_NOTIFICATION_DATA* notification) {
    const MethodTrace trace(__func__);
    if (!notification || !m_registered) return;
    const std::lock_guard lock(m_lock);
    if (Record* record = FindRecord(notification->InterfaceGuid)) ParseNotificationSource(*notification, record);
}

void CAcmNotificationHandler::PulseNotificationEvent(const WLAN_NOTIFICATION_DATA* notification) {
    const MethodTrace trace(__func__);
    if (notification) ParseNotificationSource(*notification, nullptr);
}

void CAcmNotificationHandler::ParseNotificationSource(const WLAN_NOTIFICATION_DATA& notification, Record* record) {
    const MethodTrace trace(__func__);
    const DWORD code = notification.NotificationCode;
    if (notification.NotificationSource == WLAN_NOTIFICATION_SOURCE_ACM) {
        UpdateAcmNotification(code, DataOf(notification), record);
        AssocStatus status;
        if (IsConnectionEvent(code)) AcmGetAssocStatus(notification.InterfaceGuid, &status, true);
    } else if (notification.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM) {
        UpdateMsmNotification(code, DataOf(notification), record);
        if (code == eMsmAssociated || code == eMsmConnected) {
            UpdateAssocInfo(notification.InterfaceGuid, record);
        }
    }
}

Bytes CAcmNotificationHandler::QueryInterface(const GUID& interfaceGuid, WLAN_INTF_OPCODE opcode) const {
    if (!m_pfWlanQueryInterface || !m_pfWlanFreeMemory) {
        TRACE(kTraceFailure, "CAcmNotificationHandler - NULL function pointer m_pfWlanQueryInterface\n");
        return {};
    }
    DWORD size = 0;
    void* data = nullptr;
    if (m_pfWlanQueryInterface(m_client, &interfaceGuid, opcode, nullptr, &size, &data, nullptr) != ERROR_SUCCESS) {
        return {};
    }
    const std::unique_ptr<uint8_t, decltype(m_pfWlanFreeMemory)> answer(static_cast<uint8_t*>(data),
                                                                        m_pfWlanFreeMemory);
    return answer ? Bytes(answer.get(), answer.get() + size) : Bytes();
}

bool CAcmNotificationHandler::UpdateAssocInfo(const GUID& interfaceGuid, Record* record) const {
    const MethodTrace trace(__func__);
    if (record && StoreConnection(*record, QueryInterface(interfaceGuid, wlan_intf_opcode_current_connection))) {
        return true;
    }
    TRACE(kTraceFailure, "CAcmNotificationHandler - caught exception.");
    return false;
}

// The frame of every query. `update` brings the record up to date or fails; `read` takes the answer from it.
// A failure is traced as "CAcmNotificationHandler::AcmGetAssocStatus - Exception\n", and an unforeseen one as
// "CAcmNotificationHandler::AcmGetAssocStatus Exception - default\n".
template <class Value, class Refresh, class Read>
uint32_t CAcmNotificationHandler::Query(const char* method, const GUID& interfaceGuid, Value* out, bool refresh,
                                        Refresh update, Read read) {
    const MethodTrace trace(method);
    try {
        const std::lock_guard lock(m_lock);
        Record* record = FindRecord(interfaceGuid);
        const bool recordWillDo = !refresh && m_initialized;
        if (out && record && (recordWillDo || update(*record))) {
            read(*record);
            return 0;
        }
        TRACE(kTraceFailure, "CAcmNotificationHandler::%s - Exception\n", method);
        return out ? kFailed : kNullPointer;
    } catch (const std::exception&) {
        TRACE(kTraceFailure, "CAcmNotificationHandler::%s Exception - default\n", method);
        return kFailed;
    }
}

uint32_t CAcmNotificationHandler::AcmGetAssocStatus(const GUID& interfaceGuid, AssocStatus* out, bool refresh) {
    const auto update = [&](Record& record) {
        return StoreAssocStatus(record, QueryInterface(interfaceGuid, wlan_intf_opcode_interface_state));
    };
    return Query(__func__, interfaceGuid, out, refresh, update, [&](Record& record) { *out = record.assocStatus; });
}

uint32_t CAcmNotificationHandler::AcmGetAuthStatus(const GUID& interfaceGuid, AuthStatus* out, bool refresh) {
    const auto update = [&](Record& record) {
        return StoreAuthStatus(record, QueryInterface(interfaceGuid, wlan_intf_opcode_interface_state));
    };
    return Query(__func__, interfaceGuid, out, refresh, update, [&](Record& record) { *out = record.authStatus; });
}

uint32_t CAcmNotificationHandler::AcmGet80211State(const GUID& interfaceGuid, Dot11State* out, bool refresh) {
    AuthStatus status;
    const auto update = [&](Record&) { return AcmGetAuthStatus(interfaceGuid, &status, true) == 0; };
    return Query(__func__, interfaceGuid, out, refresh, update, [&](Record& record) { *out = record.dot11State; });
}

uint32_t CAcmNotificationHandler::QueryFlag(const char* method, const GUID& interfaceGuid, uint32_t* out, bool refresh,
                                            WLAN_INTF_OPCODE opcode, uint32_t Record::*flag) {
    const auto update = [&](Record& record) {
        const auto value = ReadRecord<uint32_t>(QueryInterface(interfaceGuid, opcode));
        if (value) record.*flag = *value;
        return value.has_value();
    };
    return Query(method, interfaceGuid, out, refresh, update, [&](Record& record) { *out = record.*flag; });
}

uint32_t CAcmNotificationHandler::AcmIsAutoConfigEnabled(const GUID& interfaceGuid, uint32_t* out, bool refresh) {
    return QueryFlag(__func__, interfaceGuid, out, refresh, wlan_intf_opcode_autoconf_enabled,
                     &Record::autoConfigEnabled);
}

uint32_t CAcmNotificationHandler::AcmIsBackgroundScanning(const GUID& interfaceGuid, uint32_t* out, bool refresh) {
    return QueryFlag(__func__, interfaceGuid, out, refresh, wlan_intf_opcode_background_scan_enabled,
                     &Record::backgroundScanEnabled);
}

bool CAcmNotificationHandler::UpdateRadios(const GUID& interfaceGuid, Record& record) const {
    return StoreRadios(record, QueryInterface(interfaceGuid, wlan_intf_opcode_radio_state));
}

uint32_t CAcmNotificationHandler::AcmGetRadioState(const GUID& interfaceGuid, uint32_t* out, bool refresh) {
    const auto update = [&](Record& record) { return UpdateRadios(interfaceGuid, record); };
    return Query(__func__, interfaceGuid, out, refresh, update, [&](Record& record) {
        *out = AnyRadioOn(record, &AcmRadio::softwareState, "Radio Index - %d State - %s\n");
    });
}

uint32_t CAcmNotificationHandler::AcmGetHWRadioState(const GUID& interfaceGuid, uint32_t* out, bool refresh) {
    const auto update = [&](Record& record) { return UpdateRadios(interfaceGuid, record); };
    return Query(__func__, interfaceGuid, out, refresh, update, [&](Record& record) {
        *out = AnyRadioOn(record, &AcmRadio::hardwareState, "HW Radio Index - %d State - %s\n");
    });
}

uint32_t CAcmNotificationHandler::AcmGetAssocInfo(const GUID& interfaceGuid, AcmAssocInfo* out, bool refresh) {
    const auto update = [&](Record& record) { return UpdateAssocInfo(interfaceGuid, &record); };
    return Query(__func__, interfaceGuid, out, refresh, update, [&](Record& record) {
        out->associated =
            record.assocStatus == AssocStatus::Associated || record.assocStatus == AssocStatus::AdHocFormed;
        SetFieldCut(out->profileName, ToAnsi(FieldText(record.connection.strProfileName)));
        out->dot1xInUse = record.dot1xInUse;
        out->cipher = record.cipher;
    });
}

uint32_t CAcmNotificationHandler::CallIHVService(const GUID& interfaceGuid, uint32_t type, uint32_t inLength,
                                                 const void* in, uint32_t outMax, void* out, uint32_t* outLength,
                                                 uint32_t* code) const try {
    const MethodTrace trace(__func__);
    if (!m_pfWlanIhvControl) return kFailed;
    if (!outLength || !code || (!out && outMax != 0) || (!in && inLength != 0)) {
        IhvException();
        return kNullPointer;
    }
    *outLength = 0;
    *code = kFailed;
    const size_t requestSize = sizeof(IhvRequestHeader) + inLength;
    const size_t replySize = sizeof(IhvReplyHeader) + outMax + 1;
    if (requestSize > MAXDWORD || replySize > MAXDWORD) return IhvException();

    Bytes request(requestSize);
    const auto data = std::ranges::copy(BytesOf(IhvRequestHeader{type, {}, inLength}), request.begin()).out;
    std::copy_n(static_cast<const uint8_t*>(in), inLength, data);
    Bytes reply(replySize);
    DWORD returned = 0;
    if (m_pfWlanIhvControl(m_client, &interfaceGuid, wlan_ihv_control_type_service, static_cast<DWORD>(requestSize),
                           request.data(), static_cast<DWORD>(replySize), reply.data(), &returned) != ERROR_SUCCESS) {
        TRACE(kTraceFailure, "WlanIhvControl - Failed\n");
        return kFailed;
    }
    if (returned < sizeof(IhvReplyHeader) || returned > replySize) return IhvException();

    const auto header = ReadRecord<IhvReplyHeader>(reply).value();
    const ByteView replyData = ByteView(reply).first(returned).subspan(sizeof header);
    *code = header.status == IhvReplyHeader::kRefused ? kFailed : 0;
    if (replyData.size() <= outMax) {
        std::ranges::copy(replyData, static_cast<uint8_t*>(out));
        *outLength = static_cast<uint32_t>(replyData.size());
    }
    return header.result;
} catch (const std::exception&) {
    return IhvException();
}

void CAcmNotificationHandler::PulseGlobalEvent(const char* name) {
    const MethodTrace trace(__func__);
    Event::CreateOpen(ResetMode::Manual, name).Pulse();
}

}  // namespace tarnex
