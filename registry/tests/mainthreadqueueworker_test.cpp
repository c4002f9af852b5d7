/*
 * Checks on which thread jobs run when a MainThreadQueueWorker serves the event queue. The thread
 * that made the worker counts as the event thread and runs its sends at once. Jobs sent from
 * another thread run when the worker's thread processes the global job queue, so the test keeps
 * doing that until the sender is done.
 */
#include "framework/services/tests/eventqueuestateguard.h"
#include "registry/mainthreadqueueworker.h"

#include "core/locatorbindings.h"
#include "framework/services/eventqueueworker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Quelmarsh::MediaRemote
{
namespace
{

using Testing::EventQueueStateGuard;

using namespace std::chrono_literals;

TEST(MainThreadQueueWorker, RunsJobsAtOnceOnlyOnTheThreadThatMadeIt)
{
    MainThreadQueueWorker worker;
    EXPECT_TRUE(worker.canRunNow());
    // Starts as true, so the check fails unless the other thread really stores false. The join
    // makes the value readable here.
    bool elsewhere = true;
    std::thread([&] { elsewhere = worker.canRunNow(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(MainThreadQueueWorker, OtherThreadsSendThroughTheMainThread)
{
    EventQueueStateGuard restore;
    MainThreadQueueWorker worker;
    installEventQueueWorker(&worker);
    Model::IEventQueue& queue = Core::getComponent<Model::IEventQueue>();
    EXPECT_TRUE(queue.isEventThread());
    bool otherIsEventThread = true;
    std::thread([&] { otherIsEventThread = Core::getComponent<Model::IEventQueue>().isEventThread(); })
        .join();
    EXPECT_FALSE(otherIsEventThread);

    std::atomic<bool> senderDone{false};
    Threading::ThreadId ranOn = 0;
    bool answer = true;
    std::thread sender(
        [&]
        {
            answer = Core::getComponent<Model::IEventQueue>().send([&ranOn]
                                                                   { ranOn = Threading::currentThreadId(); });
            senderDone = true;
        });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The queue has to be processed before the join, since the job runs only on this thread. The
    // deadline bounds this loop.
    while (!senderDone && std::chrono::steady_clock::now() < deadline)
    {
        getGlobalJobQueue().processAll();
        std::this_thread::sleep_for(1ms);
    }
    sender.join();
    // False goes with a job passed to another thread, true with one run inline as below.
    EXPECT_FALSE(answer);
    EXPECT_EQ(ranOn, Threading::currentThreadId());

    // On the main thread a send runs at once.
    bool ranInline = false;
    EXPECT_TRUE(queue.send([&ranInline] { ranInline = true; }));
    EXPECT_TRUE(ranInline);
}

} // namespace
} // namespace Quelmarsh::MediaRemote
