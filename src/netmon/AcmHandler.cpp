#include "netmon/AcmHandler.h"

#include "common/HelperProgram.h"
#include "common/ServiceState.h"
#include "common/Trace.h"
#include "netmon/ProfileGuard.h"
#include "platform/Clock.h"

namespace tarnex {

decltype(&WlanGetProfileCustomUserData) g_pfWlanGetProfileCustomUserData = nullptr;
decltype(&WlanGetProfile) g_pfWlanGetProfile = nullptr;
decltype(&WlanGetProfileList) g_pfWlanGetProfileList = nullptr;
decltype(&WlanFreeMemory) g_pfWlanFreeMemory = nullptr;
decltype(&WlanSetProfilePosition) g_pfWlanSetProfilePosition = nullptr;
std::atomic<HANDLE> g_hWlanClient = nullptr;
std::atomic<const GUID*> g_pFirstWlanInterfaceGuid = nullptr;

namespace {

constexpr DWORD kClientVersion = 1;
constexpr DWORD kAllSources = 0xFFFF;
constexpr int kRetries = 50;
constexpr DWORD kRetryPauseMs = 250;

WLAN_INTERFACE_INFO_LIST* g_pWlanInterfaceList = nullptr;
// The notification thread lists the interfaces too, and must not rely on the holder.
decltype(&WlanEnumInterfaces) g_pfWlanEnumInterfaces = nullptr;

// Null clears them.
void PublishEntryPoints(HMODULE library) {
    FindEntryPoint(library, "WlanEnumInterfaces", g_pfWlanEnumInterfaces);
    FindEntryPoint(library, "WlanGetProfileCustomUserData", g_pfWlanGetProfileCustomUserData);
    FindEntryPoint(library, "WlanGetProfile", g_pfWlanGetProfile);
    FindEntryPoint(library, "WlanGetProfileList", g_pfWlanGetProfileList);
    FindEntryPoint(library, "WlanFreeMemory", g_pfWlanFreeMemory);
    FindEntryPoint(library, "WlanSetProfilePosition", g_pfWlanSetProfilePosition);
}

void FreeInterfaceList() {
    if (g_pWlanInterfaceList && g_pfWlanFreeMemory) g_pfWlanFreeMemory(g_pWlanInterfaceList);
    g_pWlanInterfaceList = nullptr;
}

void ForgetInterfaces() {
    ProfileCheckThread().Join();
    g_pFirstWlanInterfaceGuid = nullptr;
    FreeInterfaceList();
}

// Takes the place of a list that nobody looks at: none, or one without interfaces.
bool EnumerateInterfaces() {
    WLAN_INTERFACE_INFO_LIST* interfaces = nullptr;
    if (!g_pfWlanEnumInterfaces || g_pfWlanEnumInterfaces(g_hWlanClient, nullptr, &interfaces) != ERROR_SUCCESS) {
        TRACE(kTraceNormal, "Failure enumerting Wlan interface");
        return false;
    }
    FreeInterfaceList();
    g_pWlanInterfaceList = interfaces;
    if (!interfaces || interfaces->dwNumberOfItems == 0) {
        TRACE(kTraceFailure, "No wireless adapter in the system");
        return false;
    }
    g_pFirstWlanInterfaceGuid = &interfaces->InterfaceInfo[0].InterfaceGuid;
    return true;
}

// While the system boots, its wireless service may be up later than this one.
template <class Attempt>
bool Retry(Attempt attempt) {
    for (int retry = 0; retry < kRetries && Clock::PauseUnless(g_serviceStopping.Get(), kRetryPauseMs); ++retry) {
        if (attempt()) return true;
    }
    return false;
}

// A listing that was refused when the handle was opened leaves the guard and the rename handler without an interface,
// although Native Wifi tells of one's profiles.
void ListInterfacesIfNone() {
    if (!g_pFirstWlanInterfaceGuid && g_hWlanClient) EnumerateInterfaces();
}

void OnAcmNotification(DWORD code, ByteView data) {
    switch (code) {
        case wlan_notification_acm_interface_arrival:
            TRACE(kTraceNormal, "Received wlan_notification_acm_interface_arrival event");
            // Until now the guard and the rename handler had no interface to look at, and the guard has a list to
            // complete.
            if (!g_pFirstWlanInterfaceGuid && EnumerateInterfaces()) RequestProfileCheck();
            StartIHVService(true);
            break;
        case wlan_notification_acm_profile_change:
            ListInterfacesIfNone();
            RequestProfileCheck();
            break;
        case wlan_notification_acm_profile_name_change:
            ListInterfacesIfNone();
            OnProfileNameChange(data);
            break;
    }
}

void WINAPI AcmNotificationCallback(WLAN_NOTIFICATION_DATA* notification, void* context) {
    if (!context || !notification) return;
    if (notification->NotificationSource != WLAN_NOTIFICATION_SOURCE_ACM) {
        TRACE(kTraceNormal, "CAcmNotificationHandler::UpdateNotificationTable- Unsupported notification type (%d)",
              notification->NotificationSource);
        return;
    }
    const auto* data = static_cast<const uint8_t*>(notification->pData);
    OnAcmNotification(notification->NotificationCode, {data, data ? notification->dwDataSize : 0});
}

}  // namespace

CAcmHandler::CAcmHandler() {
    m_hWlanApi.Find("WlanOpenHandle", m_pfWlanOpenHandle);
    m_hWlanApi.Find("WlanCloseHandle", m_pfWlanCloseHandle);
    m_hWlanApi.Find("WlanRegisterNotification", m_pfWlanRegisterNotification);
    PublishEntryPoints(m_hWlanApi.Get());
}

CAcmHandler::~CAcmHandler() {
    CloseMsAcmHandle();
    if (m_callbackRegistered) {
        // Native Wifi refused to let go, and the close has marked the process to end without its exit destructors.
        // The callback does not touch this object, and everything else stays for it.
        m_hWlanApi.Detach();
        return;
    }
    ForgetInterfaces();
    PublishEntryPoints(nullptr);
}

bool CAcmHandler::OpenMsAcmHandle() {
    if (m_hClient) return true;
    if (!m_pfWlanOpenHandle) return false;

    const auto open = [this] {
        DWORD version = 0;
        if (m_pfWlanOpenHandle(kClientVersion, nullptr, &version, &m_hClient) == ERROR_SUCCESS) return true;
        m_hClient = nullptr;
        return false;
    };
    if (!open()) {
        TRACE(kTraceFailure, "Failed OpenMsAcmHandle");
        if (!Retry(open)) return false;
    }
    TRACE(kTraceNormal, "Success OpenMsAcmHandle");
    ForgetInterfaces();
    g_hWlanClient = m_hClient;
    return EnumerateInterfaces();
}

void CAcmHandler::CloseMsAcmHandle() {
    if (!m_hClient || !m_pfWlanCloseHandle) return;
    if (m_pfWlanCloseHandle(m_hClient, nullptr) == ERROR_SUCCESS) {
        TRACE(kTraceNormal, "Success CloseMsAcmHandle");
        m_callbackRegistered = false;
    } else {
        TRACE(kTraceFailure, "Failed CloseMsAcmHandle");
        // Native Wifi refused to unregister as well, so its callback may come for as long as the process lives, and
        // the process's exit must destroy nothing that it uses. The mark is left here and not by the destructor, since
        // the engine that holds this object is kept, and never destroyed, when the stop's calls overrun.
        if (m_callbackRegistered) Thread::LeaveRunningForGood();
    }
    g_hWlanClient = m_hClient = nullptr;
}

HRESULT CAcmHandler::RegisterAcmNotification(DWORD sourceMask, void* context) {
    if (!m_pfWlanRegisterNotification) {
        TRACE(kTraceNormal, "NULL function m_pfWlanRegisterNotification\n");
        return E_FAIL;
    }
    const auto attempt = [&] {
        DWORD previousMask = 0;
        return m_pfWlanRegisterNotification(m_hClient, sourceMask, FALSE, AcmNotificationCallback, context, nullptr,
                                            &previousMask) == ERROR_SUCCESS;
    };
    if (attempt()) {
        TRACE(kTraceNormal, "Success WlanRegisterNotification");
    } else {
        TRACE(kTraceWarning, "Failed WlanRegisterNotification");
        if (!Retry(attempt)) return E_FAIL;
    }
    m_callbackRegistered = sourceMask != WLAN_NOTIFICATION_SOURCE_NONE;
    return S_OK;
}

HRESULT CAcmHandler::StartAcmNotifications() {
    OpenMsAcmHandle();
    const HRESULT result = RegisterAcmNotification(kAllSources, this);
    // The import starts earlier and relies on the guard to complete the native list: nobody has heard its changes yet.
    if (SUCCEEDED(result)) RequestProfileCheck();
    return result;
}

HRESULT CAcmHandler::StopAcmNotifications() { return RegisterAcmNotification(WLAN_NOTIFICATION_SOURCE_NONE, nullptr); }

}  // namespace tarnex
