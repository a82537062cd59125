/*
 * Writes the state of a wireless link to its adapter's node and raises a driver event when the
 * link comes into or goes out of range. The driver stack is kept as a stored flag, from which its
 * named event is made.
 */
#include "sim/state/Link.h"

#include "platform/Text.h"
#include "suite/Names.h"

namespace sim {

void SetBand(KovraPhy phy, const Node& adapter) {
    adapter.Set("Phy", phy);
    adapter.Set("Channel", phy == ePhy11a ? 36 : phy == ePhy11b ? 1 : 6);
}

void Roam(const std::string& ssid, const Node& adapter) {
    auto profile = MakeProfile(ssid, ssid, "");
    SetFieldCut(profile.StaticIp, adapter.Text("Address").value_or(""));
    const MachineLock lock;
    adapter.Set("Roams", adapter.Number("Roams").value_or(0) + 1);
    adapter.Set("Readings", 0);
    Associate(profile, adapter);
}

void SetInRange(bool inRange, const Node& adapter) {
    adapter.Set("Associated", inRange);
    RaiseDriverEvent(inRange ? LINK_UP : LINK_DOWN);
}

Event DriverStackEvent() {
    Event event = Event::CreateOpen(ResetMode::Manual, kDriverStackUpEvent);
    if (Node("Driver").Flag("StackUp")) event.Set();
    return event;
}

void SetDriverStack(bool up) {
    Node("Driver").Set("StackUp", up);
    const Event event = DriverStackEvent();
    // DriverStackEvent sets the event but does not clear it, so one that others already hold open
    // needs this reset.
    if (!up) event.Reset();
}

}  // namespace sim
