#pragma once

#include <windows.h>

#include <wlanapi.h>

#include <atomic>

#include "platform/Library.h"

namespace tarnex {

// What the holder publishes for the profile guard. Null is what is missing: the library, the client or an interface.
extern decltype(&WlanGetProfileCustomUserData) g_pfWlanGetProfileCustomUserData;
extern decltype(&WlanGetProfile) g_pfWlanGetProfile;
extern decltype(&WlanGetProfileList) g_pfWlanGetProfileList;
extern decltype(&WlanFreeMemory) g_pfWlanFreeMemory;
extern decltype(&WlanSetProfilePosition) g_pfWlanSetProfilePosition;
// Closing the client does not wait for the guard, whose calls then fail.
extern std::atomic<HANDLE> g_hWlanClient;
// Set on the notification thread too, when an interface arrives while none was known.
extern std::atomic<const GUID*> g_pFirstWlanInterfaceGuid;

// The service's Native Wifi client, which turns notifications into work. It owns the process-wide state above, so only
// one may exist at a time.
class CAcmHandler {
public:
    CAcmHandler();
    CAcmHandler(const CAcmHandler&) = delete;
    CAcmHandler& operator=(const CAcmHandler&) = delete;
    // Waits for a running guard.
    ~CAcmHandler();

    // False also when the client is open but there is no interface.
    bool OpenMsAcmHandle();
    void CloseMsAcmHandle();

    HRESULT RegisterAcmNotification(DWORD sourceMask, void* context);
    HRESULT StartAcmNotifications();
    // Native Wifi lets a callback that is under way finish first.
    HRESULT StopAcmNotifications();

private:
    Library m_hWlanApi = SystemLibrary("wlanapi.dll");
    decltype(&WlanOpenHandle) m_pfWlanOpenHandle = nullptr;
    decltype(&WlanCloseHandle) m_pfWlanCloseHandle = nullptr;
    decltype(&WlanRegisterNotification) m_pfWlanRegisterNotification = nullptr;
    HANDLE m_hClient = nullptr;
    bool m_callbackRegistered = false;
};

}  // namespace tarnex
