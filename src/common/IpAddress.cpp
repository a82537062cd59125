#include "common/IpAddress.h"

#include "platform/Text.h"

namespace tarnex {

bool IsUsableIPv4Address(std::string_view text) {
    return !text.empty() && text != "0.0.0.0" && !text.starts_with("169.254.");
}

bool IsUsableIPv6Address(std::string_view text) {
    return !text.empty() && text != "0:0:0:0:0:0:0:0" && text != "0::0" && text != "::" &&
           !EqualsNoCase(text.substr(0, 5), "fe80:");
}

}  // namespace tarnex
