#include "tests/support/Scenario.h"

namespace tarnex::test {
namespace {

using Host = Scenario;

TEST_F(Host, Smoke) {
    Start();
    EXPECT_TRUE(Contains(Snapshot(), "CreateEvents() - return 1"));
    sim::BroadcastToServices(611);
    EXPECT_TRUE(AwaitTrace("Tarnex: Settings changed"));
}

}  // namespace
}  // namespace tarnex::test
