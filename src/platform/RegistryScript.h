#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarnex {

// Writes, or removes again, the keys and values of a registry script:
//
//   HKCR { [NoRemove | ForceRemove] key [= s 'default value'] [{ val name = s 'text'  subkeys... }] ... }
//
// A NoRemove key stays on removal. A ForceRemove key goes with everything below it, and is made anew on registration.
// Any other key goes once it has no subkeys left. %MODULE% in a value stands for `modulePath`.
HRESULT ApplyRegistryScript(std::string_view script, const std::string& modulePath, bool registering);

}  // namespace tarnex
