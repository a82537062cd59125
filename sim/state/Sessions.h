// Who is logged on, and the trace sessions.
#pragma once

#include "sim/state/Machine.h"

namespace sim {

// "Console": the session attached to the console. "User": the one in which a user is logged on and runs the shell,
// absent when there is none.
inline Node Sessions() { return Node("Sessions"); }

// A child for each logon session, named by its decimal id: "Type", "Time" (the low half), "Sid", and "User" unless it
// is the caller's own account.
inline Node LogonSessions() { return Node("LogonSessions"); }

// Carries WTS event numbers to the service's control handler.
constexpr char kSessionChannel[] = "SessionChanges";

// Exists while the session runs: "Handle", and once a provider is enabled "Provider", "Flags" and "Level".
inline Node TraceSession(const std::string& name) { return Node("TraceSessions").Child(name); }

// Posts the settings-change message to the windows of the services' own window station, which a broadcast from the
// desktop does not reach.
bool BroadcastToServices(DWORD setting);
// Runs `action` on a thread that sees those windows.
bool OnServiceDesktop(const std::function<void()>& action);

}  // namespace sim
