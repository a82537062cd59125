// One call of a stand-in refused once, and the function that it served working again at its next event.
#pragma once

#include <functional>

#include "tests/support/Scenario.h"

namespace tarnex::test {

// Whether a stand-in has made its last refusal.
inline bool RefusalTaken(const std::string& call) {
    return sim::Node("Faults").Child(call).Number("Times").value_or(0) == 0;
}

// Makes the function's next event happen, and gives what tells, once it holds, that the function did its work for it.
using NextEvent = std::function<std::function<bool()>()>;

struct Refusal {
    const char* call;
    DWORD status;
    // At the service's start, or at an event after it has begun its work.
    bool atStart;
    NextEvent event;
};

class RefusalScenario : public Scenario {
protected:
    // Runs before the row's start, and once the service runs.
    std::function<void()> m_beforeStart = [] {};
    std::function<void()> m_started = [] {};

    void ExpectWorksAgain(const Refusal& row) {
        SCOPED_TRACE(testing::Message() << row.call << (row.atStart ? " at the start" : " during the work"));
        m_beforeStart();
        if (row.atStart) sim::Fail(row.call, row.status, 1);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(m_started());
        if (!row.atStart) {
            sim::Fail(row.call, row.status, 1);
            // What this event does is up to the refusal.
            row.event();
        }
        ASSERT_TRUE(Eventually([&] { return RefusalTaken(row.call); })) << "the call was never made";
        const auto worked = row.event();
        EXPECT_TRUE(Eventually(worked));
        Stop();
        sim::Mend(row.call);
    }

    void ExpectEachWorksAgain(std::initializer_list<Refusal> rows) {
        for (const Refusal& row : rows) ASSERT_NO_FATAL_FAILURE(ExpectWorksAgain(row));
    }

    // A refusal that lasts, asked again while the service stops with its shared events held by another process: the
    // stop is not held up, and the next run, refused nothing, serves the row's event.
    void ExpectStopsWhileAskingAgain(const Refusal& row) {
        SCOPED_TRACE(testing::Message() << row.call << " refused at every try");
        constexpr DWORD kLasting = 1000;
        const auto refusals = [&] {
            return kLasting - sim::Node("Faults").Child(row.call).Number("Times").value_or(0);
        };
        m_beforeStart();
        sim::Fail(row.call, row.status, kLasting);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(m_started());
        ASSERT_TRUE(Eventually([&] { return refusals() >= 2; })) << "the call was not asked again";
        {
            const std::vector<Event> held = HoldEvents(kSharedEvents);
            ASSERT_NO_FATAL_FAILURE(Stop());
            sim::Mend(row.call);
            ASSERT_NO_FATAL_FAILURE(Start());
        }
        ASSERT_NO_FATAL_FAILURE(m_started());
        const auto worked = row.event();
        EXPECT_TRUE(Eventually(worked));
        Stop();
    }

    void ExpectEachStopsWhileAskingAgain(std::initializer_list<Refusal> rows) {
        for (const Refusal& row : rows) ASSERT_NO_FATAL_FAILURE(ExpectStopsWhileAskingAgain(row));
    }
};

}  // namespace tarnex::test
