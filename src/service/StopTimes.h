// How long each step of a stop may wait, in the order in which the run thread takes them. The control manager hears of
// each step, and whoever waits for a stop waits for all of them.
#pragma once

#include "firmware/iZMGMonitor.h"
#include "firmware/KD6Threads.h"

namespace tarnex {

// From the request to the end of the message loop: the message in hand may be a system shutdown's, which gives the
// statistics log 20 s.
constexpr DWORD kStopLeaveLoopMs = 20000;
constexpr DWORD kStopSynchronisationMs = kKD6StopTimeoutMs;
constexpr DWORD kStopEventLogMonitorMs = kIZMGStopTimeoutMs;
// Native Wifi waits for a notification under way, which may be held up in a library call.
constexpr DWORD kStopNativeWifiMs = 5000;
constexpr DWORD kStopAdapterSwitchingMs = 5000;
constexpr DWORD kStopWorkersMs = 10000;
constexpr DWORD kStopAlertWorkerMs = 30000;
// Releasing the engine and the class objects waits for nothing that can be held up, but its own step is not free.
constexpr DWORD kStopReleaseMs = 5000;
// Besides its wait, each step sets events and makes library calls.
constexpr DWORD kStopStepMarginMs = 1000;
constexpr int kStopSteps = 8;

constexpr DWORD kLongestStopMs = kStopLeaveLoopMs + kStopSynchronisationMs + kStopEventLogMonitorMs +
                                 kStopNativeWifiMs + kStopAdapterSwitchingMs + kStopWorkersMs + kStopAlertWorkerMs +
                                 kStopReleaseMs + kStopSteps * kStopStepMarginMs;

// "/Service" and "/UnregServer" wait for the service to stop: first this long for one that is still starting, which
// Windows lets no stop reach, to report that it runs. It does so after COM, the launcher and the event-log monitor have
// started.
constexpr DWORD kLongestStartMs = 30000;
// Then for as long as its stop may take, and once it has reported that it has stopped, this long for its process to
// end, which by then only runs its exit destructors.
constexpr DWORD kProcessEndMs = 10000;

}  // namespace tarnex
