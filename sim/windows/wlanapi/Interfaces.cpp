// Stand-in for Native Wifi: the interfaces, their settings and their connections.
#include "platform/Text.h"
#include "sim/windows/wlanapi/Client.h"

using namespace sim;

namespace {

// Windows' own numbers, in the order of ProfileAuthMode and of ProfileCipher.
constexpr DWORD kAuthAlgorithms[] = {1, 1, 2, 3, 4, 6, 7, 1};
constexpr DWORD kCipherAlgorithms[] = {0, 0, 1, 5, 1, 5, 2, 4};

template <class Record>
Bytes Copy(const Record& record) {
    return {BytesOf(record).begin(), BytesOf(record).end()};
}

WLAN_INTERFACE_STATE StateOf(const Node& adapter) {
    const auto actual = adapter.Flag("Associated") ? wlan_interface_state_connected : wlan_interface_state_disconnected;
    return static_cast<WLAN_INTERFACE_STATE>(NativeInterface(adapter).Number("State").value_or(actual));
}

WLAN_CONNECTION_ATTRIBUTES ConnectionOf(const Node& adapter) {
    const auto profile = ActiveProfile(adapter);
    WLAN_CONNECTION_ATTRIBUTES connection{};
    connection.isState = StateOf(adapter);
    connection.wlanConnectionMode = static_cast<WLAN_CONNECTION_MODE>(
        NativeInterface(adapter).Number("ConnectionMode").value_or(wlan_connection_mode_profile));
    SetFieldCut(connection.strProfileName, ToWide(FieldText(profile.szProfileName)));

    auto& association = connection.wlanAssociationAttributes;
    const std::string ssid = FieldText(profile.szESSID).substr(0, sizeof association.dot11Ssid.ucSSID);
    association.dot11Ssid.uSSIDLength = static_cast<ULONG>(ssid.size());
    std::ranges::copy(ssid, association.dot11Ssid.ucSSID);
    association.dot11BssType = profile.eOpMode == eAdhoc ? dot11_BSS_type_independent : dot11_BSS_type_infrastructure;

    connection.wlanSecurityAttributes = {
        profile.eAlgorithm != eNoWep, profile.bDot1xEnabled != 0,
        static_cast<DOT11_AUTH_ALGORITHM>(kAuthAlgorithms[profile.eAuthMode % std::size(kAuthAlgorithms)]),
        static_cast<DOT11_CIPHER_ALGORITHM>(kCipherAlgorithms[profile.eAlgorithm % std::size(kCipherAlgorithms)])};
    return connection;
}

WLAN_RADIO_STATE RadiosOf(const Node& adapter) {
    const auto state = [](bool off) { return off ? dot11_radio_state_off : dot11_radio_state_on; };
    return {1, {{0, state(adapter.Flag("RadioOff")), state(NativeInterface(adapter).Flag("HardwareRadioOff"))}}};
}

DWORD Answer(const Node& adapter, WLAN_INTF_OPCODE opcode, Bytes& answer) {
    const Node native = NativeInterface(adapter);
    if (const auto forced = native.Data("Reply" + std::to_string(opcode))) {
        answer = *forced;
        return ERROR_SUCCESS;
    }
    switch (opcode) {
        case wlan_intf_opcode_autoconf_enabled: answer = Copy(BOOL{AutoConfigEnabled(adapter)}); break;
        case wlan_intf_opcode_background_scan_enabled:
            answer = Copy(native.Number("BackgroundScan").value_or(1));
            break;
        case wlan_intf_opcode_radio_state: answer = Copy(RadiosOf(adapter)); break;
        case wlan_intf_opcode_interface_state: answer = Copy(StateOf(adapter)); break;
        case wlan_intf_opcode_current_connection:
            if (StateOf(adapter) == wlan_interface_state_disconnected) return ERROR_INVALID_STATE;
            answer = Copy(ConnectionOf(adapter));
            break;
        default: return ERROR_NOT_SUPPORTED;
    }
    return ERROR_SUCCESS;
}

void NotifyConnection(const Node& adapter, WLAN_NOTIFICATION_ACM code) {
    const WLAN_CONNECTION_ATTRIBUTES connection = ConnectionOf(adapter);
    WLAN_CONNECTION_NOTIFICATION_DATA data{};
    data.wlanConnectionMode = connection.wlanConnectionMode;
    std::ranges::copy(connection.strProfileName, data.strProfileName);
    data.dot11Ssid = connection.wlanAssociationAttributes.dot11Ssid;
    data.dot11BssType = connection.wlanAssociationAttributes.dot11BssType;
    data.bSecurityEnabled = connection.wlanSecurityAttributes.bSecurityEnabled;
    NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM, code, BytesOf(data), adapter);
}

}  // namespace

DWORD WINAPI WlanEnumInterfaces(HANDLE client, void* reserved, WLAN_INTERFACE_INFO_LIST** list) {
    if (const auto status = Fault(__func__)) return *status;
    if (!client || reserved || !list) return ERROR_INVALID_PARAMETER;
    if (!IsOpenClient(client)) return ERROR_INVALID_HANDLE;
    std::vector<WLAN_INTERFACE_INFO> interfaces;
    for (const Node& adapter : WirelessAdapters().Children()) {
        const KovraAdapterRecord record = AdapterRecordOf(adapter);
        interfaces.push_back({record.interfaceGuid, {}, StateOf(adapter)});
        SetFieldCut(interfaces.back().strInterfaceDescription, ToWide(FieldText(record.name)));
    }
    *list = HandOutList<WLAN_INTERFACE_INFO_LIST>(interfaces);
    return ERROR_SUCCESS;
}

DWORD WINAPI WlanQueryInterface(HANDLE client, const GUID* guid, WLAN_INTF_OPCODE opcode, void* reserved, DWORD* size,
                                void** data, WLAN_OPCODE_VALUE_TYPE* type) {
    return InterfaceCall(__func__, client, guid, !reserved && size && data, [&](const Node& adapter) {
        Bytes answer;
        const DWORD status = Answer(adapter, opcode, answer);
        if (status != ERROR_SUCCESS) return status;
        *size = static_cast<DWORD>(answer.size());
        *data = HandOut(answer);
        if (type) *type = wlan_opcode_value_type_set_by_user;
        return status;
    });
}

DWORD WINAPI WlanSetInterface(HANDLE client, const GUID* guid, WLAN_INTF_OPCODE opcode, DWORD size, const PVOID data,
                              void* reserved) {
    return InterfaceCall(__func__, client, guid, size == sizeof(BOOL) && data && !reserved, [&](const Node& adapter) {
        if (opcode != wlan_intf_opcode_autoconf_enabled) return ERROR_NOT_SUPPORTED;
        const bool on = *static_cast<const BOOL*>(data);
        NativeInterface(adapter).Set("AutoConfig", on);
        Journal("WlanSetInterface autoconf %s", on ? "on" : "off");
        NotifyWlan(WLAN_NOTIFICATION_SOURCE_ACM,
                   on ? wlan_notification_acm_autoconf_enabled : wlan_notification_acm_autoconf_disabled, {}, adapter);
        return ERROR_SUCCESS;
    });
}

// Connects by profile only: one of the native list, or the one that the adapter used last.
DWORD WINAPI WlanConnect(HANDLE client, const GUID* guid, const PWLAN_CONNECTION_PARAMETERS how, void* reserved) {
    const bool valid = how && how->wlanConnectionMode == wlan_connection_mode_profile && how->strProfile && !reserved;
    return InterfaceCall(__func__, client, guid, valid, [&](const Node& adapter) {
        if (!AutoConfigEnabled(adapter)) return ERROR_INVALID_STATE;
        const std::string name = ToAnsi(how->strProfile);
        auto profile = ActiveProfile(adapter);
        if (FieldText(profile.szProfileName) != name) {
            if (!FindNativeProfile(name, adapter)) return ERROR_NOT_FOUND;
            profile = MakeProfile(name, name, "");
        }
        Associate(profile, adapter);
        Journal("WlanConnect %s", name);
        NotifyConnection(adapter, wlan_notification_acm_connection_complete);
        return ERROR_SUCCESS;
    });
}

DWORD WINAPI WlanDisconnect(HANDLE client, const GUID* guid, void* reserved) {
    return InterfaceCall(__func__, client, guid, !reserved, [&](const Node& adapter) {
        const bool wasConnected = adapter.Flag("Associated");
        adapter.Set("Associated", DWORD{0});
        Journal("WlanDisconnect");
        if (wasConnected) NotifyConnection(adapter, wlan_notification_acm_disconnected);
        return ERROR_SUCCESS;
    });
}

// Like a careless vendor service, it reports the reply's whole length even when the buffer took less.
DWORD WINAPI WlanIhvControl(HANDLE client, const GUID* guid, WLAN_IHV_CONTROL_TYPE type, DWORD inSize, void* in,
                            DWORD outSize, void* out, DWORD* returned) {
    const bool valid = type == wlan_ihv_control_type_service && in && (out || !outSize) && returned;
    return InterfaceCall(__func__, client, guid, valid, [&](const Node& adapter) {
        NativeInterface(adapter).SetData("IhvRequest", {static_cast<const uint8_t*>(in), inSize});
        Journal("WlanIhvControl");
        const auto reply = NativeInterface(adapter).Data("IhvReply");
        if (!reply) return ERROR_NOT_SUPPORTED;
        std::copy_n(reply->begin(), std::min<size_t>(reply->size(), outSize), static_cast<uint8_t*>(out));
        *returned = static_cast<DWORD>(reply->size());
        return ERROR_SUCCESS;
    });
}
