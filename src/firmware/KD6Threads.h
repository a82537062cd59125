// The two threads of the profile synchronisation. The listener turns named events into messages; the worker runs
// g_KD6ProfileSync on them and on the driver's events, in the order of their arrival.
#pragma once

#include "platform/Thread.h"

namespace tarnex {

// The listener.
extern Thread g_hKD6Thread;

// 0, or 1 when the listener could not be started.
DWORD StartKD6Thread();
// 0 when the threads ended in time; 1 when the listener did not, or when the synchronisation was not running.
DWORD StopKD6Thread();
// The longest that StopKD6Thread waits.
constexpr DWORD kKD6StopTimeoutMs = 7000;

}  // namespace tarnex
