#include "sim/state/Sessions.h"

#include "suite/Names.h"

namespace sim {

bool OnServiceDesktop(const std::function<void()>& action) {
    const HWINSTA home = GetProcessWindowStation();
    const Owned<HWINSTA, CloseWindowStation> station(
        OpenWindowStationA("__wineservice_winstation", FALSE, GENERIC_ALL));
    if (!station || !SetProcessWindowStation(station.Get())) return false;
    const Owned<HDESK, CloseDesktop> desktop(OpenDesktopA("Default", 0, FALSE, GENERIC_ALL));

    // A thread that already has windows cannot change its desktop.
    bool arrived = false;
    Thread::Start([&] {
        arrived = desktop && SetThreadDesktop(desktop.Get());
        if (arrived) action();
        return 0;
    }).Join();
    SetProcessWindowStation(home);
    return arrived;
}

bool BroadcastToServices(DWORD setting) {
    return OnServiceDesktop(
        [=] { PostMessageA(HWND_BROADCAST, RegisterWindowMessageA(kSettingsChangedMessage), setting, 0); });
}

}  // namespace sim
