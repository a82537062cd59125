#include "tests/support/Footprint.h"

#include <psapi.h>
#include <winternl.h>

#include <algorithm>

#include "platform/Library.h"

namespace tarnex::test {
namespace {

constexpr int kWarmUpRounds = 100;
constexpr int kRounds = 1000;
// Less than a path's worth for each round.
constexpr size_t kMemorySlack = 64 << 10;

// Wine's GetProcessHandleCount always gives 0.
size_t HandleCount(HANDLE process) {
    static CachedEntryPoint<decltype(NtQuerySystemInformation)> s_query("ntdll.dll", "NtQuerySystemInformation");
    Bytes table(1 << 20);
    EXPECT_EQ(s_query.Get()(SystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), nullptr), 0);
    const auto& handles = *reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(table.data());
    return std::ranges::count(std::span(+handles.Handle, handles.Count), GetProcessId(process),
                              &SYSTEM_HANDLE_ENTRY::OwnerPid);
}

size_t PrivateBytes(HANDLE process) {
    PROCESS_MEMORY_COUNTERS memory{};
    EXPECT_TRUE(GetProcessMemoryInfo(process, &memory, sizeof memory));
    return memory.PagefileUsage;
}

}  // namespace

void ExpectNoGrowth(HANDLE process, const std::function<void()>& action) {
    const auto repeat = [&](int rounds) {
        while (rounds-- > 0 && !testing::Test::HasFailure()) action();
    };
    repeat(kWarmUpRounds);
    const size_t handles = HandleCount(process);
    const size_t memory = PrivateBytes(process);
    ASSERT_TRUE(handles > 0 && memory > 0);

    repeat(kRounds);
    EXPECT_LE(PrivateBytes(process), memory + kMemorySlack);
    // Another thread may have one open just now.
    EXPECT_TRUE(Eventually([&] { return HandleCount(process) <= handles; }))
        << handles << " handles became " << HandleCount(process);
}

}  // namespace tarnex::test
