/*
 * Runs the loops of an endpoint group, a request client loop and a ReceiverLoop on real threads,
 * and checks how they start, name their threads, deliver, stop and fail. Where messages flow, one
 * endpoint binds an address in a SocketFolder, a peer connects to it, and a RecordingReceiver
 * takes what the loop's passes deliver. Receivers and callbacks are set before the loop starts,
 * because its thread may use them at once. Results that the loop thread writes without a lock are
 * read after a flag, a counted message or a stop has put the two threads in order.
 */
#include "ipc/transport/loop.h"
#include "ipc/transport/messageendpointgroup.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/receiverloop.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace Quelmarsh::IPC
{
namespace
{

using namespace Testing;

std::string currentThreadName()
{
    // On Linux the call needs room for 16 bytes, the closing null included. The zeroed buffer
    // gives an empty string if the call fails.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// The process's message system, with the loop list kept where a test can see it.
class ListedLoops final : public IMessageSystem
{
public:
    std::unique_ptr<IMessageEndpoint> createEndpoint(const EndpointConfig& config) override
    {
        return real.createEndpoint(config);
    }
    int32 receive(int32 groupId, int32 timeout) override { return real.receive(groupId, timeout); }
    bool flush(int32 groupId) override { return real.flush(groupId); }
    int32 newGroupId() override { return real.newGroupId(); }
    void setObserver(std::unique_ptr<IMessageSystemObserver> observer) override
    {
        real.setObserver(std::move(observer));
    }
    // Not passed on to `real`, so the process's system does not know of these loops and the list
    // here is the one record of them.
    void registerLoop(IMessageWorker* worker) override
    {
        std::lock_guard lock(mutex);
        loops.push_back(worker);
    }
    void unregisterLoop(IMessageWorker* worker) override
    {
        std::lock_guard lock(mutex);
        // The worker must be in the list: erasing end() is undefined.
        loops.erase(std::find(loops.begin(), loops.end(), worker));
    }
    // Left empty, since forwarding it would end the socket library for the tests that run later in
    // the same process.
    void shutdown() override {}

    std::size_t loopCount()
    {
        std::lock_guard lock(mutex);
        return loops.size();
    }

private:
    // Borrowed, not owned. Endpoints, group ids and passes all come from this one system, so
    // endpoints made through the wrapper and directly on the process's system can talk to each
    // other.
    IMessageSystem& real = *NanoMsg::messageSystem();
    std::mutex mutex;
    std::vector<IMessageWorker*> loops;
};

TEST(EndpointGroupLoops, AnUnnamedLoopRunsOnMessageEndpointGroup)
{
    IMessageSystem& system = *NanoMsg::messageSystem();
    MessageEndpointGroup group(&system);
    std::string seen;
    std::atomic<bool> started{false};
    LoopConfig config;
    config.onStart = [&]
    {
        // Written before `started` is stored, so a test thread that has seen `started` true can
        // read the string without a lock.
        seen = currentThreadName();
        started = true;
    };
    ASSERT_TRUE(group.startLoop(MessageEndpointGroup::kFlushLoop, std::move(config)));
    EXPECT_TRUE(group.isLoopRunning(MessageEndpointGroup::kFlushLoop));
    EXPECT_FALSE(group.startLoop(MessageEndpointGroup::kFlushLoop, {})); // running already
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    group.stopLoop(MessageEndpointGroup::kFlushLoop);
    EXPECT_EQ(seen, "MessageEndpoint"); // the system keeps 15 bytes of the name
    EXPECT_FALSE(group.isLoopRunning(MessageEndpointGroup::kFlushLoop));
}

TEST(EndpointGroupLoops, ReceiveAndFlushLoopsServeTheGroupOnTheirThreads)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    MessageEndpointGroup group(&system);
    IMessageEndpoint* served = group.addEndpoint(endpointConfig(kDedicated, 1, folder.address("g")));
    EXPECT_EQ(served->groupId(), group.groupId());
    auto peer = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("g")));
    RecordingReceiver receiver;
    std::vector<std::string> threads;
    // While the loop runs, its thread does the appending, and the test reads the vector after
    // stopLoops, so no lock is needed. The pass on demand at the end appends from the test's own
    // thread.
    receiver.onEach = [&](const std::string&) { threads.push_back(currentThreadName()); };
    served->setReceiver(&receiver);

    LoopConfig receiveConfig;
    receiveConfig.name = "Receive Loop";
    LoopConfig flushConfig;
    flushConfig.name = "Flush Loop";
    // Keeps an idle receive pass to 50 ms, so a loop that has merely been asked to stop soon comes
    // to the end of its pass.
    group.setReceiveTimeout(50);
    ASSERT_TRUE(group.startLoop(MessageEndpointGroup::kReceiveLoop, std::move(receiveConfig)));
    ASSERT_TRUE(group.startLoop(MessageEndpointGroup::kFlushLoop, std::move(flushConfig)));
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(sendText(*peer, text));
    ASSERT_TRUE(receiver.waitForCount(3));
    // The receiver's flush returns false here, so a third call shows that the flush loop goes on
    // making passes after one that returned false.
    ASSERT_TRUE(eventually([&] { return receiver.flushes > 2; }));

    group.requestStop(MessageEndpointGroup::kReceiveLoop); // ends after its current pass
    // The request alone makes this false, even if the thread is still finishing its pass. That is
    // why stopLoops follows before the results are compared.
    EXPECT_FALSE(group.isLoopRunning(MessageEndpointGroup::kReceiveLoop));
    group.stopLoops();
    EXPECT_EQ(receiver.received(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(threads, std::vector<std::string>(3, "Receive Loop"));
    // Taken once both loops have stopped. The receive pass below must raise the message count from
    // 3 to 4 and leave this number as it is.
    const int flushes = receiver.flushes;
    ASSERT_TRUE(sendText(*peer, "after"));
    EXPECT_EQ(group.receive(10000), kOk); // the group still serves passes on demand
    EXPECT_EQ(receiver.count(), 4u);
    EXPECT_EQ(receiver.flushes, flushes);
}

// A receive pass that waits is woken by the stop, whichever way the group is stopped,
// and the wake-up leaves nothing behind that would cut the next run's passes short.
TEST(EndpointGroupLoops, StoppingAReceiveLoopEndsTheWaitingPassAtOnce)
{
    using Clock = std::chrono::steady_clock;
    // Far above what a stop takes on a loaded machine, far below the passes' 60 s time-out.
    constexpr auto kStopBound = std::chrono::seconds(10);
    // The callables take the unique_ptr itself and not the group, so that the last one can destroy
    // the group while its loop is waiting.
    const std::function<void(std::unique_ptr<MessageEndpointGroup>&)> stops[] = {
        [](std::unique_ptr<MessageEndpointGroup>& group) { group->stopLoop(MessageEndpointGroup::kReceiveLoop); },
        [](std::unique_ptr<MessageEndpointGroup>& group) { group->stopLoops(); },
        [](std::unique_ptr<MessageEndpointGroup>& group) { group->stop(); },
        [](std::unique_ptr<MessageEndpointGroup>& group) { group.reset(); },
    };
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    for (std::size_t way = 0; way < std::size(stops); ++way)
    {
        SCOPED_TRACE(way);
        auto group = std::make_unique<MessageEndpointGroup>(&system);
        // One address for each way, "w0" to "w3", so a round does not meet the socket file of the
        // round before.
        const std::string address = folder.address("w" + std::to_string(way));
        IMessageEndpoint* served = group->addEndpoint(endpointConfig(kDedicated, 1, address));
        auto peer = system.createEndpoint(endpointConfig(kDedicated, 0, address));
        RecordingReceiver receiver;
        served->setReceiver(&receiver);
        group->setReceiveTimeout(60000);

        // Two runs: the second shows that the first stop's wake-up was taken back.
        for (int run = 0; run < 2; ++run)
        {
            ASSERT_TRUE(group->startLoop(MessageEndpointGroup::kReceiveLoop, {}));
            ASSERT_TRUE(sendText(*peer, "in pass"));
            // The receiver keeps its messages across both runs, so run 0 waits for one message and
            // run 1 for two.
            ASSERT_TRUE(receiver.waitForCount(std::size_t(run) + 1)); // the loop is in its passes
            // Without the pause the stop could come while the loop is still between two passes,
            // and the wake-up of a waiting pass would go untested.
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // back in the wait
            const Clock::time_point before = Clock::now();
            // Run 0 stops the loop alone, which leaves the group and its endpoint fit for a second
            // start. The way under test comes last because stop() lets go of the endpoints and
            // reset() of the group.
            if (run == 0)
                group->stopLoop(MessageEndpointGroup::kReceiveLoop);
            else
                stops[way](group);
            EXPECT_LT(Clock::now() - before, kStopBound);
            // After reset() the pointer is null and the checks below would dereference it.
            if (!group) break;
            EXPECT_FALSE(group->isLoopRunning(MessageEndpointGroup::kReceiveLoop));
            // After stop() the slot is still counted but holds null, so there is no endpoint left
            // to run a loop for.
            if (group->endpointCount() == 0 || !group->endpointAt(0)) break;
        }
    }
}

TEST(EndpointGroupLoops, AReceiverThatThrowsEndsTheReceiveLoop)
{
    SocketFolder folder;
    // Declared before the group, which holds its address, so that it is destroyed after the group.
    ListedLoops system;
    MessageEndpointGroup group(&system);
    IMessageEndpoint* served = group.addEndpoint(endpointConfig(kDedicated, 1, folder.address("b")));
    auto peer = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("b")));
    RecordingReceiver throwing;
    // Thrown on the loop's thread in the middle of a pass. The loop has to catch it, write its
    // text to stderr and still go through its normal exit; otherwise the exception would end the
    // process.
    throwing.onEach = [](const std::string&) { throw std::runtime_error("boom"); };
    served->setReceiver(&throwing);
    std::atomic<bool> exited{false};
    LoopConfig config;
    config.onExit = [&] { exited = true; };

    // Started before the loop, so that nothing its thread writes is missed.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(group.startLoop(MessageEndpointGroup::kReceiveLoop, std::move(config)));
    // Checked without waiting: the loop has to be registered by the time startLoop returns.
    EXPECT_EQ(system.loopCount(), 1u);
    ASSERT_TRUE(sendText(*peer, "x"));
    // Waits for both signs of the end, so the test does not depend on whether onExit or the
    // unregistering comes first. The result is stored and asserted later, so that the capture is
    // closed before a failed wait can leave the test.
    const bool ended = eventually([&] { return exited && system.loopCount() == 0; });
    const std::string written = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(written, "boom");
    EXPECT_FALSE(group.isLoopRunning(MessageEndpointGroup::kReceiveLoop));
    // Stopping a loop that has already ended by itself must return normally.
    group.stopLoop(MessageEndpointGroup::kReceiveLoop);
}

TEST(EndpointGroupLoops, StopShutdownAndReopenLetGoOfEndpointsInTheirOwnWays)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    MessageEndpointGroup group(&system);
    IMessageEndpoint* first = group.addEndpoint(endpointConfig(kDedicated, 1, folder.address("r1")));
    group.addEndpoint(endpointConfig(kReply, 1, folder.address("r2")));
    // No endpoint can be made for type 9, yet the group keeps a slot for it. That is why three
    // endpoints are counted below although two exist.
    EXPECT_EQ(group.addEndpoint(endpointConfig(9, 1, folder.address("r3"))), nullptr);
    ASSERT_EQ(group.endpointCount(), 3u);
    RecordingReceiver old;
    first->setReceiver(&old);
    ASSERT_TRUE(group.startLoop(MessageEndpointGroup::kReceiveLoop, {}));

    group.stop();
    EXPECT_FALSE(group.isLoopRunning(MessageEndpointGroup::kReceiveLoop));
    // stop() empties the slots but keeps their number, which lets reopen() put the endpoints back
    // at the same indexes.
    ASSERT_EQ(group.endpointCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(group.endpointAt(i), nullptr);

    group.reopen();
    // Reopening makes endpoints again but restarts no loop, not even the receive loop that was
    // running before the stop.
    EXPECT_FALSE(group.isLoopRunning(MessageEndpointGroup::kReceiveLoop));
    EXPECT_FALSE(group.isLoopRunning(MessageEndpointGroup::kFlushLoop));
    IMessageEndpoint* reopened = group.endpointAt(0);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->type(), kDedicated);
    EXPECT_EQ(group.endpointAt(1)->type(), kReply);
    // The slot that could not be filled the first time stays null and does not shift the others.
    EXPECT_EQ(group.endpointAt(2), nullptr);

    // The new endpoint is bound again, without a receiver.
    auto peer = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("r1")));
    ASSERT_TRUE(sendText(*peer, "unheard"));
    // The pass takes the message and ends with kOk although no receiver is set. The old receiver
    // hears nothing, as reopening does not carry it over.
    EXPECT_EQ(group.receive(10000), kOk);
    EXPECT_EQ(old.count(), 0u);

    group.shutdown();
    // Unlike stop(), this drops the slots as well, so the count goes from 3 to 0.
    EXPECT_EQ(group.endpointCount(), 0u);
}

TEST(EndpointGroupLoops, ARequestClientLoopRunsOnePassWhenWoken)
{
    SocketFolder folder;
    ListedLoops system;
    // Set on the process's system, which is where ListedLoops sends its receive passes.
    ObservedPasses observed(*NanoMsg::messageSystem());
    const int32 group = system.newGroupId();
    auto served = system.createEndpoint(endpointConfig(kDedicated, 1, folder.address("c"), group));
    auto peer = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("c")));
    RecordingReceiver receiver;
    served->setReceiver(&receiver);

    RequestClientGroupLoop loop;
    // Set before the start, so the first pass already serves the right group.
    loop.setGroupId(group);
    ASSERT_TRUE(Loop::start(loop, &system, {}));
    // Both messages are sent before the first wake. As a pass takes at most one from an endpoint,
    // two wakes are needed: the count goes from 0 to 1 and then to 2.
    ASSERT_TRUE(sendText(*peer, "first"));
    ASSERT_TRUE(sendText(*peer, "second"));
    loop.wake();
    ASSERT_TRUE(eventually([&] { return observed.passesOf(group).size() == 1; }));
    // Read without waiting, which relies on the observer being told of a pass after its message
    // has been delivered.
    EXPECT_EQ(receiver.count(), 1u);
    loop.wake();
    ASSERT_TRUE(eventually([&] { return observed.passesOf(group).size() == 2; }));
    EXPECT_EQ(receiver.count(), 2u);
    loop.stop();
    // stop() has to end the waiting loop without running a third pass.
    EXPECT_EQ(observed.passesOf(group).size(), 2u);
    EXPECT_EQ(system.loopCount(), 0u);
}

TEST(ReceiverLoop, DeliversOnItsThreadUntilStopped)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    auto served = system.createEndpoint(endpointConfig(kDedicated, 1, folder.address("v")));
    auto peer = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("v")));
    RecordingReceiver receiver;
    std::string threadName;
    receiver.onEach = [&](const std::string&) { threadName = currentThreadName(); };
    served->setReceiver(&receiver);
    std::atomic<int> starts{0};
    std::atomic<int> exits{0};

    // The loop takes over the endpoint and `served` is null from here on, so the receiver had to
    // be set before the move.
    ReceiverLoop loop(
        std::move(served), {}, [&] { ++starts; }, [&] { ++exits; });
    ASSERT_TRUE(loop.isStarted());
    ASSERT_TRUE(sendText(*peer, "a"));
    ASSERT_TRUE(sendText(*peer, "b"));
    ASSERT_TRUE(receiver.waitForCount(2));
    loop.stop(); // the blocking receive ends with the endpoint
    EXPECT_FALSE(loop.isStarted());
    EXPECT_EQ(receiver.received(), (std::vector<std::string>{"a", "b"}));
    // Again 15 bytes, so the name breaks off after "Lo".
    EXPECT_EQ(threadName, "IPC Receiver Lo");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(exits, 1);
}

} // namespace
} // namespace Quelmarsh::IPC
