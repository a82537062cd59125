// Starts programs in the user's session when the radio is toggled and when a connection is made. A launch that cannot
// be made is left out silently.
#pragma once

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace tarnex {

extern Event g_hLauncherStop;
extern Thread g_hLauncherThread;

// Runs until g_hLauncherStop is set; with a null parameter it ends at once.
DWORD ConnectionEventThread(const void* parameter);

// Tells the user, through the helper program, that the radio was toggled.
bool LaunchHelperCommand();

// A primary token of whoever runs the desktop shell.
bool GetShellUserToken(Handle* token);

// Runs the connection application of every adapter's active profile, once DHCP has given the adapter an address.
void LaunchConnectionApplications();

}  // namespace tarnex
