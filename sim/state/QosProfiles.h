// The machine's VoIP QoS profiles, and the file in which they travel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/state/Machine.h"

namespace sim {

// A profile is known here only by its name, which is one line of text.
using QosProfiles = std::vector<std::string>;

Bytes QosProfileFile(const QosProfiles& profiles);
// Nothing unless the bytes are a whole QoS profile file.
std::optional<QosProfiles> ParseQosProfileFile(ByteView file);

QosProfiles InstalledQosProfiles();
void InstallQosProfiles(const QosProfiles& profiles);

}  // namespace sim
