#include "common/IpAddress.h"

#include "common/OsVersion.h"
#include "sim/state/Network.h"
#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

TEST(IpAddress, OnlyItsBeginningMakesAnAddressLinkLocal) {
    for (const char* text : {"192.0.2.1", "10.169.254.7", "10.0.169.254", "169.25.4.1"}) {
        EXPECT_TRUE(IsUsableIPv4Address(text)) << text;
    }
    for (const char* text : {"", "0.0.0.0", "169.254.0.1"}) EXPECT_FALSE(IsUsableIPv4Address(text)) << text;

    for (const char* text : {"2001:db8::1", "2001:db8::fe80", "2001:fe80::1", "fe8"}) {
        EXPECT_TRUE(IsUsableIPv6Address(text)) << text;
    }
    for (const char* text : {"", "0:0:0:0:0:0:0:0", "0::0", "::", "fe80::1", "FE80::1", "Fe80:0:0:0:0:0:0:1"}) {
        EXPECT_FALSE(IsUsableIPv6Address(text)) << text;
    }
}

TEST(IpAddress, StackPresenceFollowsTheInstalledStacks) {
    for (const auto& [ipv4, ipv6, expected] : {std::tuple{1, 0, 0u}, {0, 1, 1u}, {1, 1, 2u}, {0, 0, 3u}}) {
        sim::Network().Set("Ipv4", ipv4);
        sim::Network().Set("Ipv6", ipv6);
        EXPECT_EQ(IpStackPresence().GetIpStackPresence(), expected);
    }
}

}  // namespace
}  // namespace tarnex::test
