#include "netmon/AdapterSwitchingThread.h"

#include "common/OsVersion.h"
#include "common/Trace.h"
#include "netmon/MediaNotification.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/WlanClient.h"
#include "suite/AdapterList.h"
#include "suite/Settings.h"

namespace tarnex {
namespace {

constexpr uint32_t kMessageAdapterArrived = 0x42CE0;
constexpr DWORD kBindPauseMs = 1000;
constexpr int kMediaRetries = 50;
constexpr DWORD kMediaRetryPauseMs = 250;

bool IsAdapterSwitchingEnabled() {
    const auto setting = ReadBoolSetting(eAdapterSwitching);
    if (!setting) TRACE(kTraceWarning, "AdapterSwitchingThread- GetBoolSetting FAILED\n");
    return setting.value_or(0) != 0;
}

std::optional<KovraAdapterRecord> FirstDadavavuAdapter() {
    const AdapterList list;
    if (list.Status() != 0) return std::nullopt;
    for (const KovraAdapterRecord& adapter : list.Adapters()) {
        // The library also lists adapters of these two types, which are not ours to switch.
        if (adapter.type != 0 && adapter.type != 11) return adapter;
    }
    return std::nullopt;
}

bool AnyDadavavuAdapterPresent() { return FirstDadavavuAdapter().has_value(); }

enum class AdapterWait { Found, Stopped, Failed };

AdapterWait WaitForDadavavuAdapter(AdapterSwitchingParams* params) {
    const Event bind = Event::CreateOpen(ResetMode::Manual, "Global\\KOVRA_BIND_EVENT");
    if (!bind) {
        TRACE(kTraceNormal, "CreateEvent FAILED; QUELT_BIND_EVENT");
        return AdapterWait::Failed;
    }

    for (bool woken = false;; woken = true) {
        if (const auto adapter = FirstDadavavuAdapter()) {
            std::ranges::copy(adapter->mac, params->mac);
            params->adapterId = adapter->id;
            params->interfaceGuid = adapter->interfaceGuid;
            std::ranges::copy(adapter->registryPath, params->adapterKeyPath);
            return AdapterWait::Found;
        }

        const DWORD result = WaitAny({params->stopEvent, bind.Get()});
        if (result == WAIT_OBJECT_0) return AdapterWait::Stopped;
        if (result != WAIT_OBJECT_0 + 1) {
            TRACE(kTraceNormal, "WaitForSingleObject FAILED while waiting for adapters\n");
            return AdapterWait::Failed;
        }
        // The event is set outside the service and left to its setter, so it may stay set: from the second wake-up
        // on, the looks are paced. The list is read after the pause, so that an adapter which comes during it is not
        // missed.
        if (woken) Clock::PauseUnless(params->stopEvent, kBindPauseMs);
    }
}

// The key of "AdapterSwitchingState", when its path fits where the driver keeps it.
std::optional<std::string> StateKeyPath(const AdapterSwitchingParams& params) {
    std::string path = FieldText(params.adapterKeyPath) + "\\Application";
    if (path.size() >= sizeof params.adapterKeyPath) return std::nullopt;
    return path;
}

// For the suite's other programs: 1 while it is adapter switching that keeps the radio off.
void WriteAdapterSwitchingState(const AdapterSwitchingParams* params, DWORD value) {
    if (!params) {
        TRACE(kTraceNormal, "pAS is NULL, returning\n");
        return;
    }
    const auto path = StateKeyPath(*params);
    CRegApi key;
    if (path && key.OpenKey(HKEY_LOCAL_MACHINE, *path, KEY_WRITE) == ERROR_SUCCESS) {
        key.SetValue("AdapterSwitchingState", value);
    }
}

// An earlier run may have switched the wireless off and ended before the cable went, and the radio may read as on by
// the time this one starts: switched on by hand or at boot, or through a failed query.
bool EarlierRunSwitchedOff(const AdapterSwitchingParams& params) {
    const auto path = StateKeyPath(params);
    return path && ReadMachineDword(*path, "AdapterSwitchingState") == 1u;
}

// What is needed to connect again once the cable is gone.
struct CachedConnection {
    std::optional<std::wstring> profile;

    // Points into this object.
    WLAN_CONNECTION_PARAMETERS Parameters() const {
        WLAN_CONNECTION_PARAMETERS parameters{};
        if (profile) {
            parameters.wlanConnectionMode = wlan_connection_mode_profile;
            parameters.strProfile = profile->c_str();
            parameters.dot11BssType = dot11_BSS_type_any;
        }
        return parameters;
    }
};

// An answer that is too short for `value` counts as a failure.
template <class Value>
DWORD QueryWlanInterface(const WlanClient& wlan, const GUID& guid, WLAN_INTF_OPCODE opcode, Value& value) {
    DWORD size = 0;
    void* data = nullptr;
    const DWORD status = WLAN_CALL(wlan, WlanQueryInterface, &guid, opcode, nullptr, &size, &data, nullptr);
    if (status != ERROR_SUCCESS) return status;

    const auto memory = wlan.Own(static_cast<uint8_t*>(data));
    const auto answer = ReadRecord<Value>(ByteView(memory.get(), memory ? size : 0));
    if (!answer) return ERROR_INVALID_DATA;
    value = *answer;
    return ERROR_SUCCESS;
}

std::optional<std::wstring> ConnectedProfile(const WlanClient& wlan, const GUID& guid) {
    BOOL autoConfiguration = FALSE;
    DWORD status = QueryWlanInterface(wlan, guid, wlan_intf_opcode_autoconf_enabled, autoConfiguration);
    if (status != ERROR_SUCCESS || !autoConfiguration) {
        TRACE(kTraceNormal, "ACM disabled, or WlanQueryInterface FAILED dwRet [%lu]", status);
        return std::nullopt;
    }

    WLAN_CONNECTION_ATTRIBUTES connection{};
    status = QueryWlanInterface(wlan, guid, wlan_intf_opcode_current_connection, connection);
    if (status != ERROR_SUCCESS) {
        TRACE(kTraceNormal, "WlanQueryInterface FAILED dwRet [%lu]", status);
        return std::nullopt;
    }
    const WLAN_CONNECTION_MODE mode = connection.wlanConnectionMode;
    if (mode != wlan_connection_mode_profile && mode != wlan_connection_mode_auto) return std::nullopt;
    return FieldText(connection.strProfileName);
}

// Traces the failure of a Native Wifi call; true when it succeeded.
bool Check(DWORD status, FormatFor<DWORD> failure) {
    if (status != ERROR_SUCCESS) TRACE(kTraceFailure, failure, status);
    return status == ERROR_SUCCESS;
}

void CloseWlan(WlanClient& wlan) { Check(wlan.Close(), "WlanCloseHandle FAILED dwRet [%lu]"); }

bool CacheCurrentProfile(const GUID& guid, CachedConnection& cached) {
    WlanClient wlan;
    Check(wlan.Status(), "WlanOpenHandle FAILED dwRet [%lu]");
    if (!wlan) return false;

    const auto profile = ConnectedProfile(wlan, guid);
    if (profile) {
        cached.profile = profile;
        TRACE(kTraceNormal, "Cached profile [%ws]", *profile);
    }
    CloseWlan(wlan);
    return profile.has_value();
}

bool SetAutoConfiguration(const WlanClient& wlan, const GUID& guid, BOOL enable) {
    return Check(
        WLAN_CALL(wlan, WlanSetInterface, &guid, wlan_intf_opcode_autoconf_enabled, sizeof enable, &enable, nullptr),
        "WlanSetInterface FAILED dwRet [%lu]");
}

void Reconnect(const WlanClient& wlan, const GUID& guid, const CachedConnection& cached) {
    WLAN_CONNECTION_PARAMETERS parameters = cached.Parameters();
    TRACE(kTraceNormal, "Attempting to connect: profile [%ws] dwFlags [%lu] connMode [%d]",
          cached.profile.value_or(L""), parameters.dwFlags, parameters.wlanConnectionMode);
    Check(WLAN_CALL(wlan, WlanConnect, &guid, &parameters, nullptr), "WlanConnect FAILED dwRet [%lu]");
}

// True when automatic configuration was set as asked. A reconnect that fails is only traced: the profile may be out of
// reach, and automatic configuration, once on, finds a network of its own.
bool SetAcmAndConnect(const GUID& guid, bool enable, const CachedConnection* cached) {
    WlanClient wlan;
    if (!wlan) {
        TRACE(kTraceWarning, "WlanOpenHandle FAILED dwRet [%lu]", wlan.Status());
        return false;
    }
    bool set = false;
    if (enable) {
        set = SetAutoConfiguration(wlan, guid, TRUE);
        if (cached) Reconnect(wlan, guid, *cached);
    } else {
        Check(WLAN_CALL(wlan, WlanDisconnect, &guid, nullptr), "WlanDisconnect FAILED dwRet [%lu]");
        set = SetAutoConfiguration(wlan, guid, FALSE);
    }
    CloseWlan(wlan);
    return set;
}

// The thread's state machine. It sleeps until an event arrives, except while it polls: for a wired address, for an
// adapter that was announced but is not listed yet, or for a driver that cannot switch its radio on yet.
class AdapterSwitcher {
public:
    AdapterSwitcher(AdapterSwitchingParams& params, CMediaNotification& media) : m_params(params), m_media(media) {}

    // False when the wait for the wireless adapter failed.
    bool Run() {
        m_wirelessPresent = AnyDadavavuAdapterPresent();
        const AdapterWait adapter = WaitForDadavavuAdapter(&m_params);
        if (adapter != AdapterWait::Found) return adapter == AdapterWait::Stopped;
        m_radioSwitchedOff = EarlierRunSwitchedOff(m_params);
        m_autoConfigurationSwitchedOff = m_radioSwitchedOff && g_bVistaOrLater;

        m_media.RegisterAdapterByMac(&m_params);
        if (!InitMedia()) {
            OutputDebugStringA("AdapterSwitchingThread - failed to wait for LAN adapter!");
            return true;
        }
        TRACE(kTraceNormal, "AdapterSwitchingThread- Initialized successfully\n");
        SetEvent(m_params.startedEvent);

        OnStart();
        while (HandleNextEvent()) continue;
        return true;
    }

private:
    enum WaitResult : DWORD { kConnect, kDisconnect, kArrival, kRemoval, kStop, kSettingChanged, kResume };

    // WMI may refuse while the system boots, and without it the thread would never learn of a cable for the run.
    bool InitMedia() {
        if (m_media.Init()) return true;
        for (int retry = 0; retry < kMediaRetries && Clock::PauseUnless(m_params.stopEvent, kMediaRetryPauseMs);
             ++retry) {
            if (m_media.Init()) return true;
        }
        return false;
    }

    // False when the thread is to end.
    bool HandleNextEvent() {
        // The wait prefers the adapters' events, and a flapping adapter always has one pending.
        if (WaitAny({m_params.stopEvent}, 0) == WAIT_OBJECT_0) return false;
        const HANDLE events[] = {
            m_media.EventFor(eMediaConnect).Get(),
            m_media.EventFor(eMediaDisconnect).Get(),
            m_media.EventFor(eAdapterArrival).Get(),
            m_media.EventFor(eAdapterRemoval).Get(),
            m_params.stopEvent,
            m_params.switchingEvent,
            m_media.ResumeEvent().Get(),
        };
        switch (WaitAny(events, m_polling ? m_params.retryPeriodMs : INFINITE)) {
            case kConnect: OnMediaConnect(); return true;
            case kDisconnect: OnMediaDisconnect(); return true;
            case kArrival: OnAdapterArrival(); return true;
            case kRemoval: OnAdapterRemoval(); return true;
            case kStop: return false;
            case kSettingChanged: OnSettingChanged(); return true;
            case kResume: OnResume(); return true;
            case WAIT_TIMEOUT: OnTimeout(); return true;
            default:
                TRACE(kTraceNormal, "AdapterSwitchingThread --- Wait Error - Force thread to exit [%lu]",
                      GetLastError());
                return false;
        }
    }

    void OnStart() {
        StartDeadline();
        if (IsAdapterSwitchingEnabled()) {
            TRACE(kTraceNormal, "AdapterSwitchingThread- AS feature enabled\n");
            m_media.EnableNotifications();
            m_media.CountConnectedWiredAdapters(m_wired);
            TurnAdapterSwitching();
            m_polling = !m_wired;
        } else {
            TRACE(kTraceNormal, "AdapterSwitchingThread - AdapterSwitching: feature is disabled\n");
            TurnAdapterSwitching();
        }
    }

    void OnMediaConnect() {
        TRACE(kTraceNormal, "AdapterSwitchingThread- Media CONNECT on LAN\n");
        m_retryingRadio = false;
        m_media.RefreshMediaState();
        StartPolling();
        TurnAdapterSwitching();
    }

    void OnMediaDisconnect() {
        TRACE(kTraceNormal, "AdapterSwitchingThread- MEDIA DISCONNECT on LAN\n");
        StopPolling();
        m_media.RefreshMediaState();
        TurnAdapterSwitching();
    }

    void OnAdapterArrival() {
        TRACE(kTraceNormal, "AdapterSwitchingThread - AdapterSwitching: LAN ADAPTER ADDED\n");
        m_retryingRadio = false;
        m_wirelessPresent = AnyDadavavuAdapterPresent();
        StartPolling();
        m_enumerationPending = m_media.ReEnumerateWiredAdapters() == 0;
        TraceMessage(kMessageLevel, kMessageAdapterArrived,
                     "AdapterSwitchingThread - AdapterSwitching: LAN adapter ARRIVED");
        TurnAdapterSwitching();
    }

    void OnAdapterRemoval() {
        StopPolling();
        m_enumerationPending = false;
        m_media.ReEnumerateWiredAdapters();
        m_wirelessPresent = AnyDadavavuAdapterPresent();
        TRACE(kTraceNormal, "AdapterSwitchingThread- Adapter REMOVED\n");
        TurnAdapterSwitching();
    }

    // The two named events may have been made first by another process, as manual-reset: one setting is one request.
    void OnSettingChanged() {
        ResetEvent(m_params.switchingEvent);
        TRACE(kTraceNormal, "AdapterSwitchingThread-IT Package has been applied\n");
        StopPolling();
        m_wired = false;
        if (!IsAdapterSwitchingEnabled()) {
            TRACE(kTraceNormal, "AdapterSwitchingThread --- AdapterSwitching is now DISABLED ---");
            TurnAdapterSwitching();
            m_media.DisableNotifications();
            return;
        }

        TRACE(kTraceNormal, "AdapterSwitchingThread- AdapterSwitching is now ENABLED ---");
        m_media.EnableNotifications();
        if (m_media.ReEnumerateWiredAdapters() == 0) {
            OutputDebugStringA("AdapterSwitchingThread-NO lan adapters found\n");
            // With no wired adapter, a wireless that is not whole yet is still to be given back at the next poll.
            if (SwitchedOff()) KeepGivingBack();
            return;
        }
        TRACE(kTraceNormal, "AdapterSwitchingThread-found a lan adapter in wait_object_0 + 5\n");
        m_enumerationPending = false;
        StartDeadline();
        TurnAdapterSwitching();
    }

    void OnResume() {
        m_media.ResumeEvent().Reset();
        const bool enabled = IsAdapterSwitchingEnabled();
        m_media.RefreshMediaState();
        TRACE(kTraceNormal, "AdapterSwitchingThread - System Resume Event Received");
        if (enabled) {
            m_polling = true;
        } else if (SwitchedOff()) {
            // With the setting off, adapter and media events are disarmed: a resume starts the polls again for a
            // wireless that is not whole yet.
            StartPolling();
        }
    }

    void OnTimeout() {
        const bool enabled = IsAdapterSwitchingEnabled();
        if (m_enumerationPending) {
            m_enumerationPending = m_media.ReEnumerateWiredAdapters() == 0;
            if (m_enumerationPending) {
                TRACE(kTraceWarning, "AdapterSwitchingThread - NONE found\n");
                if (m_retryingRadio) return RetryRadioOn(enabled);
                // The machine may have no wired adapter at all, and the wireless must not stay off for want of one;
                // the adapter that was announced is looked for all the same.
                if (SwitchedOff()) {
                    TurnAdapterSwitching();
                    m_polling = true;
                }
                return;
            }
        }
        if (m_retryingRadio) return RetryRadioOn(enabled);

        m_media.CountConnectedWiredAdapters(m_wired);
        if (enabled) {
            m_deadline.reset();
            m_polling = !m_wired;
            TurnAdapterSwitching();
            return;
        }
        // With the setting off, the thread polls only to give back a wireless that is not whole yet.
        if (SwitchedOff()) TurnAdapterSwitching();
        if (DeadlinePassed()) {
            TRACE(kTraceNormal,
                  "AdapterSwitchingThread - LAN Connectivity Timeout Reached - going back to wait for events\n");
            m_polling = false;
        }
    }

    void RetryRadioOn(bool enabled) {
        if (SetRadioStateEx(m_params.adapterId, 1) == 0) {
            RadioSwitchedOn();
            TRACE(kTraceNormal, "AdapterSwitchingThread -- ToggleRadio turned radio ON!");
            m_retryingRadio = false;
        }
        if (DeadlinePassed()) {
            TRACE(kTraceNormal,
                  "AdapterSwitchingThread - RetryToggleRadio Timeout reached - going back to wait for events\n");
            m_retryingRadio = false;
        }
        if (m_retryingRadio) return;
        StopPolling();
        m_polling = enabled && m_enumerationPending;
        // The radio is back, but automatic configuration was refused on the way: the next poll tries again.
        if (!m_radioSwitchedOff && m_autoConfigurationSwitchedOff) KeepGivingBack();
    }

    // The decision rests on what the driver reports, so a radio that is off for any other reason comes back on too;
    // and what this thread switched off comes back even when the radio reads as on, as a failed query does.
    void TurnAdapterSwitching() {
        if (!m_wirelessPresent && !AnyDadavavuAdapterPresent()) return;
        m_wired = false;
        m_media.RefreshMediaState();
        m_media.CountConnectedWiredAdapters(m_wired);

        const bool enabled = IsAdapterSwitchingEnabled();
        uint32_t radio = 0;
        GetRadioState(m_params.adapterId, &radio);
        if (enabled && m_wired) {
            if (radio != kRadioStateOff) SwitchToWired();
        } else if (radio == kRadioStateOff || SwitchedOff()) {
            SwitchToWireless(enabled);
        } else if (enabled) {
            TRACE(kTraceNormal, "LAN OFF, ADSW already OFF - do nothing!\n");
        }
    }

    // The wireless goes off whole or not at all. A radio that refuses leaves the wireless connected and under
    // automatic configuration, as it is without adapter switching; taking only its connection away would leave a
    // wireless that no later evaluation of the radio gives back. The state tells what the service did.
    void SwitchToWired() {
        if (const uint32_t result = SetRadioStateEx(m_params.adapterId, 0); result != 0) {
            TRACE(kTraceWarning,
                  "AdapterSwitchingThread - SetRadioStateEx OFF failed [0x%x] - wireless left as it is\n", result);
            WriteAdapterSwitchingState(&m_params, SwitchedOff() ? 1 : 0);
            return;
        }
        WriteAdapterSwitchingState(&m_params, 1);
        m_radioSwitchedOff = true;
        if (!g_bVistaOrLater) return;
        CacheCurrentProfile(m_params.interfaceGuid, m_cached);
        // Only what Native Wifi took away is owed back: where it refuses, automatic configuration stays on.
        if (SetAcmAndConnect(m_params.interfaceGuid, false, nullptr)) m_autoConfigurationSwitchedOff = true;
    }

    // What was switched off comes back whole: until automatic configuration and the radio are both back, the thread
    // remembers the switch-off, the state keeps saying 1, and the next poll or event tries again.
    void SwitchToWireless(bool enabled) {
        if (enabled) TRACE(kTraceNormal, "AdapterSwitchingThread - TurnAdapterSwitching - set AdapterSwitching OFF\n");
        if (g_bVistaOrLater) {
            TRACE(kTraceNormal, "AdapterSwitchingThread- enabling acm now\n");
            CacheCurrentProfile(m_params.interfaceGuid, m_cached);
            if (SetAcmAndConnect(m_params.interfaceGuid, true, &m_cached)) m_autoConfigurationSwitchedOff = false;
        }

        TRACE(kTraceNormal,
              "AdapterSwitchingThread - TurnAdapterSwitchingOff - AdapterSwitching OFF, turning radio on\n");
        const uint32_t result = SetRadioStateEx(m_params.adapterId, 1);
        if (result == 0) RadioSwitchedOn();
        if (result == kKovraNotYet) {
            TRACE(kTraceNormal,
                  "AdapterSwitchingThread - TurnAdapterSwitchingOff - SetRadioStateEx failed, turn on ToggleRadio!\n");
            m_retryingRadio = true;
            StartPolling();
        } else if (SwitchedOff()) {
            KeepGivingBack();
        } else {
            if (enabled) OutputDebugStringA("TurnAdapterSwitching - turned radio ON - going to sleep.");
            m_polling = false;
        }
    }

    // The state says 0 only once the wireless is whole again.
    void RadioSwitchedOn() {
        m_radioSwitchedOff = false;
        if (!SwitchedOff()) WriteAdapterSwitchingState(&m_params, 0);
    }

    // Polls as for a radio that cannot switch on yet. With the setting on, the polls go on while no cable is in; with
    // it off, they end at the deadline, and the next event tries again.
    void KeepGivingBack() {
        m_polling = true;
        if (!m_deadline) StartDeadline();
    }

    void StartPolling() {
        m_polling = true;
        StartDeadline();
    }

    void StopPolling() {
        m_polling = m_retryingRadio = false;
        m_deadline.reset();
    }

    void StartDeadline() { m_deadline.emplace(m_params.retryTimeoutMs); }
    bool DeadlinePassed() const { return m_deadline && m_deadline->Passed(); }

    AdapterSwitchingParams& m_params;
    CMediaNotification& m_media;

    bool m_polling = false;
    bool m_retryingRadio = false;
    bool m_enumerationPending = false;
    std::optional<Deadline> m_deadline;

    bool m_wired = false;
    bool m_wirelessPresent = false;
    // This thread, or a run before it, has switched the radio off, and on NT 6 automatic configuration with it, and
    // not yet back on.
    bool m_radioSwitchedOff = false;
    bool m_autoConfigurationSwitchedOff = false;
    bool SwitchedOff() const { return m_radioSwitchedOff || m_autoConfigurationSwitchedOff; }
    CachedConnection m_cached;
};

}  // namespace

DWORD AdapterSwitchingThread(AdapterSwitchingParams* params) {
    CMediaNotification media;
    TRACE(kTraceNormal, "AdapterSwitchingThread- Started\n");
    {
        const ComApartment com(COINIT_MULTITHREADED);
        if (!com) {
            TRACE(kTraceNormal, "AdapterSwitchingThread - CoInitializeEx() failed - returned 0x%x", com.Result());
            return 0;
        }
        if (!AdapterSwitcher(*params, media).Run()) {
            TRACE(kTraceWarning,
                  "AdapterSwitchingThread - Critical error, failed when waiting for wireless adapters\n");
            return 0;
        }
        media.DisableNotifications();
        media.Uninit();
    }
    TRACE(kTraceNormal, "AdapterSwitchingThread- Exiting\n");
    SetEvent(params->exitedEvent);
    return 0;
}

}  // namespace tarnex
