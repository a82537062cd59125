// Windows' own folder change notification, which can be told to fail.
#include "sim/windows/simwin/Takeover.h"

using namespace sim;

TAKE_OVER(HANDLE, FindFirstChangeNotificationA, LPCSTR folder, BOOL subtree, DWORD filter) {
    if (FaultAsLastError("FindFirstChangeNotification")) return INVALID_HANDLE_VALUE;
    return FindFirstChangeNotificationA(folder, subtree, filter);
}

TAKE_OVER(BOOL, FindNextChangeNotification, HANDLE notification) {
    return !FaultAsLastError("FindNextChangeNotification") && FindNextChangeNotification(notification);
}
