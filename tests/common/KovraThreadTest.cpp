#include "common/KovraThread.h"

#include "tests/support/Test.h"

namespace tarnex::test {
namespace {

struct Worker {
    explicit Worker(const CKovraThread& thread) {
        thread.GetStartedEvent(&started);
        thread.GetStopEvent(&stop);
        thread.GetExitedEvent(&exited);
    }

    static DWORD Run(Worker* worker) {
        SetEvent(worker->started);
        worker->mayGoOn.Wait();
        worker->eventsWereValid =
            WaitForSingleObject(worker->stop, kPatienceMs) == WAIT_OBJECT_0 && SetEvent(worker->exited);
        return 0;
    }

    HANDLE started, stop, exited;
    Event mayGoOn = Event::Create(ResetMode::Manual);
    bool eventsWereValid = false;
};

TEST(KovraThread, StopEndsTheWorkerAndClosesItsEvents) {
    CKovraThread thread;
    Worker worker(thread);
    worker.mayGoOn.Set();
    ASSERT_NE(thread.Start(Worker::Run, &worker), nullptr);

    EXPECT_TRUE(thread.Stop(kPatienceMs));
    EXPECT_TRUE(worker.eventsWereValid);
    EXPECT_FALSE(Thread::AnyRunning());
    EXPECT_FALSE(SetEvent(worker.stop));
    EXPECT_TRUE(thread.Stop(INFINITE));
}

TEST(KovraThread, StopWaitsForTheExitedEventOfAStartedWorkerOnly) {
    CKovraThread idle;
    HANDLE stop = nullptr;
    idle.GetStopEvent(&stop);
    const DWORD idleBegan = GetTickCount();
    EXPECT_TRUE(idle.Stop(kPatienceMs));
    EXPECT_LT(GetTickCount() - idleBegan, kPatienceMs / 2);
    EXPECT_FALSE(SetEvent(stop));

    // A worker that ends without setting its exited event costs the owner the whole time-out.
    CKovraThread silent;
    HANDLE started = nullptr;
    silent.GetStartedEvent(&started);
    DWORD (*const announceAndEnd)(HANDLE*) = [](HANDLE* event) -> DWORD { return !SetEvent(*event); };
    ASSERT_NE(silent.Start(announceAndEnd, &started), nullptr);
    const DWORD silentBegan = GetTickCount();
    EXPECT_TRUE(silent.Stop(400));
    EXPECT_GE(GetTickCount() - silentBegan, 350u);
}

TEST(KovraThread, AWorkerThatOutlivesItsTimeOutKeepsItsEvents) {
    auto thread = std::make_unique<CKovraThread>();
    Worker worker(*thread);
    thread->Start(Worker::Run, &worker);
    EXPECT_FALSE(thread->Stop(10));
    thread.reset();
    EXPECT_TRUE(Thread::AnyRunning());

    worker.mayGoOn.Set();
    ASSERT_TRUE(Eventually([] { return !Thread::AnyRunning(); }));
    EXPECT_TRUE(worker.eventsWereValid);
}

}  // namespace
}  // namespace tarnex::test
