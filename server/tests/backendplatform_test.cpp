/*
 * Exercises the idle loop of the platform object: handlers are called in passes, and each pass
 * runs as a job on the global job queue and posts its successor. The first add starts the loop
 * with an immediate pass. Taking out the last handler leaves the loop running empty, and only a
 * further remove that finds the list empty ends it. The tests drive the queue by hand, so every
 * expected count is one immediate pass plus one pass per drain.
 */
#include "server/backendplatform.h"

#include "base/classfactory.h"
#include "framework/services/eventqueueworker.h"
#include "framework/services/localhostclasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

// Counts its calls and can run an action from inside a call, to change the handler list in the
// middle of a pass. The tests keep it on the stack, so addRef and release count nothing and must
// not delete it.
struct Handler final : IIdleHandler
{
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onIdle() override
    {
        ++calls;
        if (action) action();
    }

    std::atomic<int> calls{0};
    std::function<void()> action;
};

// One drain of the application event queue, as the update timer does it.
void drain()
{
    // A pass posted during the drain has to wait for the next one; the tests' counts of one pass
    // per drain rest on this.
    getGlobalJobQueue().processAll();
}

class BackendPlatformTest : public ::testing::Test
{
protected:
    // Gives back the reference that the member initialiser below takes for each test.
    void TearDown() override { platform->release(); }

    IPlatform* platform = BackendPlatform::instance();
};

TEST_F(BackendPlatformTest, FirstHandlerIsCalledBeforeTheAddReturnsThenOncePerDrain)
{
    Handler handler;
    EXPECT_EQ(platform->addIdleHandler(&handler), kResultOk);
    EXPECT_EQ(handler.calls, 1);
    drain();
    drain();
    EXPECT_EQ(handler.calls, 3);
}

TEST_F(BackendPlatformTest, EmptyLoopPostsItselfUntilARemoveFindsTheListEmpty)
{
    Handler handler;
    platform->addIdleHandler(&handler);
    EXPECT_EQ(platform->removeIdleHandler(&handler), kResultOk);
    // The expected number is what is still queued after the job has run: 1 for the successor
    // posted here, 0 once the loop has been stopped.
    EXPECT_EQ(getGlobalJobQueue().processOne(), 1u) << "the empty loop posted its next pass";

    EXPECT_EQ(platform->removeIdleHandler(&handler), kInvalidArgument);
    EXPECT_EQ(getGlobalJobQueue().processOne(), 0u) << "the pass of the stopped loop posted nothing";

    platform->addIdleHandler(&handler);
    // The first add made one call and this one the second; the two passes between ran over an
    // empty list.
    EXPECT_EQ(handler.calls, 2) << "a later add starts the loop again";
}

TEST_F(BackendPlatformTest, HandlerAddedTwiceIsCalledTwicePerPassAndLeavesAfterTwoRemoves)
{
    Handler handler;
    platform->addIdleHandler(&handler);
    platform->addIdleHandler(&handler);
    EXPECT_EQ(handler.calls, 1) << "only the first add runs a pass";
    drain();
    // The list holds the handler twice, so one pass adds two calls: 1 + 2 = 3. After one remove a
    // pass adds a single call, which gives 4.
    EXPECT_EQ(handler.calls, 3);

    EXPECT_EQ(platform->removeIdleHandler(&handler), kResultOk);
    drain();
    EXPECT_EQ(handler.calls, 4);
    EXPECT_EQ(platform->removeIdleHandler(&handler), kResultOk);
    EXPECT_EQ(platform->removeIdleHandler(&handler), kInvalidArgument);
}

TEST_F(BackendPlatformTest, RemovalDuringAPassIsHonouredAtOnce)
{
    Handler first, second;
    platform->addIdleHandler(&first);
    platform->addIdleHandler(&second);

    // The first takes the second out: the second is not called in that pass.
    first.action = [&] { platform->removeIdleHandler(&second); };
    // Still 0 here: the second handler was added to a running loop, which makes no immediate pass.
    const int secondBefore = second.calls;
    drain();
    EXPECT_EQ(second.calls, secondBefore);

    // The first takes itself out: the second, which moves into its place, is still called.
    platform->addIdleHandler(&second);
    first.action = [&] { platform->removeIdleHandler(&first); };
    drain();
    EXPECT_EQ(second.calls, secondBefore + 1);
    drain();
    // One call from the add and one from each of the first two drains; the third drain no longer
    // reaches it.
    EXPECT_EQ(first.calls, 3) << "removed in the pass before";
}

TEST_F(BackendPlatformTest, StopAndRestartWithinOneDrainLeaveOneLoop)
{
    Handler handler;
    platform->addIdleHandler(&handler);
    platform->removeIdleHandler(&handler);
    platform->removeIdleHandler(&handler); // stops the loop; its posted pass is still queued
    platform->addIdleHandler(&handler);    // a new loop, with a pass at once
    EXPECT_EQ(handler.calls, 2);

    // If the pass left over from the stopped loop carried on beside the new one, each drain would
    // add two calls instead of one.
    for (int expected = 3; expected <= 5; ++expected)
    {
        drain();
        EXPECT_EQ(handler.calls, expected) << "one call per drain";
    }
}

TEST_F(BackendPlatformTest, HandlersComeAndGoFromOtherThreadsWhileTheMainThreadDrains)
{
    Handler anchor; // keeps the loop alive throughout
    platform->addIdleHandler(&anchor);
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                // The handler lives on its thread's stack, so no pass may call it once its last
                // remove has returned.
                Handler own;
                for (int round = 0; round < 200; ++round)
                {
                    platform->addIdleHandler(&own);
                    EXPECT_EQ(platform->removeIdleHandler(&own), kResultOk);
                }
            });
    // The joining is done on a thread of its own, so that the main thread can go on draining while
    // the handlers come and go.
    std::thread finisher(
        [&]
        {
            for (std::thread& thread : threads)
                thread.join();
            done = true;
        });
    while (!done)
        drain();
    finisher.join();

    const int before = anchor.calls;
    drain();
    EXPECT_EQ(anchor.calls, before + 1) << "still one loop";
}

// Both routes must give the very object the fixture holds, not a second platform, and each hands
// out a reference that is released here.
TEST_F(BackendPlatformTest, TheClassFactoryAndTheHostClassesGiveTheOnePlatform)
{
    FUnknown* made = ClassFactory::instance()->createObject(&IPlatform::iid);
    EXPECT_EQ(made, static_cast<FUnknown*>(platform));
    made->release();

    IHostClasses* hostClasses = newLocalHostClasses();
    void* viaHost = nullptr;
    ASSERT_EQ(hostClasses->createInstance(IPlatform::iid, &viaHost), kResultOk);
    EXPECT_EQ(static_cast<IPlatform*>(viaHost), platform);
    static_cast<IPlatform*>(viaHost)->release();
    hostClasses->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia
