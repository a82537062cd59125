#pragma once

#include <type_traits>

#include "sim/state/Machine.h"

// Begins the definition of the function that takes over the Windows call `name`; simwin.def exports it as
// "name = Sim_name". Inside this library, `name` itself is still Windows' own.
#define TAKE_OVER(result, name, ...)                                       \
    extern "C" result WINAPI Sim_##name(__VA_ARGS__);                      \
    static_assert(std::is_same_v<decltype(&Sim_##name), decltype(&name)>); \
    extern "C" result WINAPI Sim_##name(__VA_ARGS__)

namespace sim {

// For a call that reports through the last error: sets it when the call was told to fail.
inline bool FaultAsLastError(const char* operation) {
    const auto status = Fault(operation);
    if (status) SetLastError(*status);
    return status.has_value();
}

}  // namespace sim
