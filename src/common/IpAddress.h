// Whether an adapter's address, as text, can reach beyond its own link.
#pragma once

#include <string_view>

namespace tarnex {

// False for no address, the unspecified address and a link-local one.
bool IsUsableIPv4Address(std::string_view text);
bool IsUsableIPv6Address(std::string_view text);

}  // namespace tarnex
