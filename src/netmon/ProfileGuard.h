// Keeps the store's pre-logon profiles in the native list of the first wireless interface: all there, in the store's
// order right after the group-policy profiles, and unaltered. Works with what CAcmHandler publishes.
#pragma once

#include "platform/Bytes.h"
#include "platform/Thread.h"

namespace tarnex {

// The guard's latest thread, as a handle of the caller's own, which the start of a later run does not close. Once the
// service is stopping no run starts, so this is then the last one.
Thread ProfileCheckThread();

// Has the guard run on its thread. There is never more than one run at a time; any number of requests during a run
// make one more.
void RequestProfileCheck();

enum class GuardOutcome {
    Unchanged,
    Corrected,
    // A correction was made, but the fault is still there.
    Futile,
};

// Tells when the guard is to give up on a fault: at the third run in a row whose correction did not remove it.
class FutileRuns {
public:
    // Giving up starts the count again.
    bool GiveUpAfter(GuardOutcome outcome);

private:
    int m_inARow = 0;
};

// One run, which makes at most one kind of correction. Gives 0 when Native Wifi lacks an entry point, else 1.
DWORD CheckAndCorrectProfileUpdates(GuardOutcome& outcome);

// Undoes the renaming of a stored profile. The data is the old and the new name, both wide and terminated.
void OnProfileNameChange(ByteView data);

}  // namespace tarnex
