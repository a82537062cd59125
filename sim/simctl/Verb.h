#pragma once

#include <string>
#include <vector>

#include "sim/state/Machine.h"

namespace sim {

// What follows the verb on the command line.
using Arguments = std::vector<std::string>;

// A verb throws this for arguments that it does not take, and std::runtime_error when its work fails.
struct BadUsage {};

// Defining one at namespace scope adds it to simctl.
struct Verb {
    Verb(const char* name, const char* usage, const char* effect, void (*run)(const Arguments&));

    const char* name;
    const char* usage;
    const char* effect;
    void (*run)(const Arguments&);
};

inline void Require(bool condition) {
    if (!condition) throw BadUsage();
}

// Decimal, or hexadecimal after "0x".
DWORD ParseNumber(const std::string& text);

}  // namespace sim
