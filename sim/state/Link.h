// A wireless adapter's link to its access point, and the driver stack below it.
#pragma once

#include "sim/state/Wireless.h"
#include "suite/KovraStatistics.h"

namespace sim {

// sim/machine/Statistics.reg shows the adapter's values. A binary value "RateStatistics", "ExtendedRateStatistics" or
// "LinkStatistics" pins that record; otherwise the counters grow with every reading that finds the adapter in range.

// Moves the link to that band's usual channel.
void SetBand(KovraPhy phy, const Node& adapter = WirelessAdapter());
// Associates with another access point, of the network `ssid`.
void Roam(const std::string& ssid, const Node& adapter = WirelessAdapter());
void SetInRange(bool inRange, const Node& adapter = WirelessAdapter());

// The stack's event, set if the stack is up. It lasts as long as someone holds it.
Event DriverStackEvent();
void SetDriverStack(bool up);

}  // namespace sim
