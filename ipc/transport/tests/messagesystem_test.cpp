/*
 * Calls receive and flush passes straight on the message system and checks their results, their
 * timing and what an observer hears, then replaces the system through its provider slot and shuts
 * it down. A group id ties endpoints to the passes run over it, and peers that merely send are
 * made without one. Time limits lie well apart from the time-outs they are compared with, so a
 * slow machine does not change the verdict. The tests that shut the system down or leave loops
 * running at exit do so in a child process and report through its exit code and stderr.
 */
#include "core/locator.h"
#include "ipc/transport/asyncendpoints.h"
#include "ipc/transport/messageendpointgroup.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace Quelmarsh::IPC
{
namespace
{

using namespace Testing;
using Clock = std::chrono::steady_clock;
using Pass = std::pair<int32, int32>;

TEST(MessageSystem, PassesOverAGroupWithoutEndpointsEndAtOnce)
{
    IMessageSystem& system = *NanoMsg::messageSystem();
    ObservedPasses observed(system);
    const int32 group = system.newGroupId();

    const auto before = Clock::now();
    EXPECT_EQ(system.receive(group, 10000), kOk);
    // Far below the 10 s time-out, so a pass that waited although it had nothing to wait for would
    // fail here.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(system.flush(group));
    // Pass 1 is a receive pass and pass 2 a flush pass. Both are reported even though the group
    // has no endpoints.
    EXPECT_EQ(observed.passesOf(group), (std::vector<Pass>{{group, 1}, {group, 2}}));
}

TEST(MessageSystem, AGroupThatCannotReceiveWaitsOutTheTimeout)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 group = system.newGroupId();
    auto pub = system.createEndpoint(endpointConfig(kPub, 1, folder.address("pub"), group));

    const auto before = Clock::now();
    // One endpoint that can only publish is enough to make the pass wait, where a group without
    // endpoints returns kOk at once.
    EXPECT_EQ(system.receive(group, 300), kTimeout);
    // The 10 ms of slack allow for a wait that ends slightly early by this clock.
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(290));
}

TEST(MessageSystem, FlushPassesAskEveryEndpointOfTheGroup)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 group = system.newGroupId();
    auto first = system.createEndpoint(endpointConfig(kPub, 1, folder.address("f1"), group));
    auto second = system.createEndpoint(endpointConfig(kReply, 1, folder.address("f2"), group));
    RecordingReceiver idle;
    RecordingReceiver busy;
    busy.flushResult = true;
    first->setReceiver(&idle);
    second->setReceiver(&busy);

    // One true answer makes the result true and does not keep other endpoints from being asked:
    // `idle` returns false, `busy` returns true, and both counts are 1.
    EXPECT_TRUE(system.flush(group));
    EXPECT_EQ(idle.flushes, 1);
    EXPECT_EQ(busy.flushes, 1);
    busy.flushResult = false;
    EXPECT_FALSE(system.flush(group));
    second->close(); // closed endpoints leave the group
    EXPECT_FALSE(system.flush(group));
    // Two calls from the passes before close() and none from the pass after it.
    EXPECT_EQ(busy.flushes, 2);
}

TEST(MessageSystem, ObserverHearsOfAPassBeforeItsExceptionReachesTheCaller)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    ObservedPasses observed(system);
    const int32 group = system.newGroupId();
    auto binder = system.createEndpoint(endpointConfig(kDedicated, 1, folder.address("t"), group));
    auto connector = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("t")));
    RecordingReceiver throwing;
    throwing.onEach = [](const std::string&) { throw std::runtime_error("boom"); };
    throwing.throwOnFlush = true;
    binder->setReceiver(&throwing);
    ASSERT_TRUE(sendText(*connector, "x"));

    std::size_t passesBeforeThrow = 0;
    bool thrown = false;
    const auto giveUp = Clock::now() + kDeadline;
    // The message may not have arrived when the first pass begins, so passes of 100 ms are
    // repeated until one delivers it and throws.
    while (!thrown && Clock::now() < giveUp)
    {
        try
        {
            system.receive(group, 100);
            ++passesBeforeThrow;
        }
        catch (const std::runtime_error&)
        {
            thrown = true;
            // The counter holds the passes that returned, and the one that threw adds one more. If
            // two passes time out first, the log must hold three entries when the exception is
            // caught.
            EXPECT_EQ(observed.passesOf(group).size(), passesBeforeThrow + 1);
            EXPECT_EQ(observed.passesOf(group).back(), (Pass{group, 1}));
        }
    }
    EXPECT_TRUE(thrown);

    // The same rule for flush passes: the exception reaches the caller, and the entry with 2 is
    // already in the log.
    EXPECT_THROW(system.flush(group), std::runtime_error);
    EXPECT_EQ(observed.passesOf(group).back(), (Pass{group, 2}));
}

TEST(MessageSystem, APassTakesAtMostOneMessagePerEndpoint)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 group = system.newGroupId();
    auto first = system.createEndpoint(endpointConfig(kDedicated, 1, folder.address("o1"), group));
    auto second = system.createEndpoint(endpointConfig(kDedicated, 1, folder.address("o2"), group));
    auto toFirst = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("o1")));
    auto toSecond = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("o2")));
    RecordingReceiver atFirst;
    RecordingReceiver atSecond;
    first->setReceiver(&atFirst);
    second->setReceiver(&atSecond);
    // Three messages are sent to one endpoint before the first pass, so that a pass that emptied
    // the queue would be caught.
    for (const char* text : {"1a", "1b", "1c"})
        ASSERT_TRUE(sendText(*toFirst, text));
    ASSERT_TRUE(sendText(*toSecond, "2a"));

    std::size_t previousFirst = 0;
    const auto giveUp = Clock::now() + kDeadline;
    // Arrival is not immediate, so passes go on until both receivers have their messages or time
    // is up. The comparisons after the loop then show what is missing.
    while ((atFirst.count() < 3 || atSecond.count() < 1) && Clock::now() < giveUp)
    {
        system.receive(group, 100);
        // Checked after each pass: the count may go from 0 to 1, but a step from 0 to 2 would mean
        // that one pass took two messages.
        EXPECT_LE(atFirst.count(), previousFirst + 1);
        previousFirst = atFirst.count();
    }
    EXPECT_EQ(atFirst.received(), (std::vector<std::string>{"1a", "1b", "1c"}));
    EXPECT_EQ(atSecond.received(), std::vector<std::string>{"2a"});
}

TEST(MessageSystem, RegistryIsFreeWhilePassesPollAndDeliver)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    const int32 group = system.newGroupId();
    auto binder = system.createEndpoint(endpointConfig(kDedicated, 1, folder.address("l"), group));
    auto connector = system.createEndpoint(endpointConfig(kDedicated, 0, folder.address("l")));

    // Another thread makes and closes an endpoint of the group while a receiver runs.
    RecordingReceiver receiver;
    std::atomic<bool> madeDuringDelivery{false};
    // Runs inside the pass that delivers. If the registry were locked at that point,
    // createEndpoint on the other thread could not return while this waits for it, and the flag
    // would stay false.
    receiver.onEach = [&](const std::string&)
    {
        auto other = std::async(std::launch::async,
                                [&]
                                {
                                    auto made = system.createEndpoint(
                                        endpointConfig(kPub, 1, folder.address("d"), group));
                                    made->close();
                                });
        madeDuringDelivery = other.wait_for(kDeadline) == std::future_status::ready;
    };
    binder->setReceiver(&receiver);

    // ... and while a pass waits.
    std::atomic<bool> passDone{false};
    // Declared after the locals its task uses. The future of std::async waits for its task when
    // destroyed, so a failed assertion further down does not leave the task with dead references.
    auto pass = std::async(std::launch::async,
                           [&]
                           {
                               const int32 result = system.receive(group, 30000);
                               passDone = true;
                               return result;
                           });
    const auto before = Clock::now();
    auto other = system.createEndpoint(endpointConfig(kPub, 1, folder.address("w"), group));
    other->close();
    // A registry locked for the whole wait would hold these two calls up for as long as the pass
    // lasts, up to 30 s.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
    // Adding and closing an endpoint must not end the pass; the message sent below does that.
    EXPECT_FALSE(passDone);

    ASSERT_TRUE(sendText(*connector, "wake"));
    EXPECT_EQ(pass.get(), kOk);
    EXPECT_TRUE(madeDuringDelivery);
}

TEST(MessageSystem, AnInstalledProviderWinsOverTheBuiltInOne)
{
    IMessageSystem* builtIn = NanoMsg::messageSystem();
    struct Stub final : Core::ITProvider<IMessageSystem>
    {
        IMessageSystem* component() override { return &system; }
        NanoMsg::System system;
    };
    static Stub* const stub = new Stub(); // the slot may outlive this test
    auto& slot = Core::ProviderSlot<IMessageSystem>::provider;
    // Saved and put back below, since the slot is shared by the process and later tests expect the
    // built-in system.
    Core::ITProvider<IMessageSystem>* saved = slot.load();
    slot.store(stub);
    // A check that does not leave the test on failure, so the slot is restored in either case.
    EXPECT_EQ(NanoMsg::messageSystem(), &stub->system);
    slot.store(saved);
    EXPECT_EQ(NanoMsg::messageSystem(), builtIn);
}

// Shutting down terminates the socket library for the whole process, so these run in
// a freshly started one.
TEST(MessageSystemDeathTest, ShutdownStopsTheLoopsAndTerminatesOnce)
{
    // In this style the child runs the test binary anew instead of going on from a fork, so it
    // inherits no loop threads and no ids already handed out.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        SocketFolder folder;
        IMessageSystem& system = *NanoMsg::messageSystem();
        // Holds only in a fresh process, where group ids start at 1. Each check in this body has
        // its own exit code, so the code of a failed child tells which one it was.
        childCheck(system.newGroupId() == 1 && system.newGroupId() == 2, 2);

        MessageEndpointGroup group(&system);
        group.addEndpoint(endpointConfig(kDedicated, 1, folder.address("s")));
        std::atomic<int> exits{0};
        auto counted = [&]
        {
            LoopConfig config;
            config.onExit = [&] { ++exits; };
            return config;
        };
        childCheck(group.startLoop(MessageEndpointGroup::kReceiveLoop, counted()), 3);
        childCheck(group.startLoop(MessageEndpointGroup::kFlushLoop, counted()), 4);

        system.shutdown();
        // Read without waiting: shutdown() has to return after both loops have run their onExit.
        childCheck(exits == 2, 5);
        childCheck(!group.isLoopRunning(MessageEndpointGroup::kReceiveLoop), 6);
        childCheck(!group.isLoopRunning(MessageEndpointGroup::kFlushLoop), 7);
        childCheck(group.receive(100) == kTerminated, 8);

        // A loop registered after the shutdown is left alone by a second one.
        childCheck(group.startLoop(MessageEndpointGroup::kFlushLoop, counted()), 9);
        system.shutdown();
        // The first shutdown did the work, so the second leaves the new loop running, and it takes
        // stopLoop to bring the exit count from 2 to 3.
        childCheck(group.isLoopRunning(MessageEndpointGroup::kFlushLoop), 10);
        group.stopLoop(MessageEndpointGroup::kFlushLoop);
        childCheck(exits == 3, 11);
        std::exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

TEST(MessageSystemDeathTest, ExitJoinsLoopsThatAreStillPolling)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        // Static, because std::exit destroys static objects but not locals, and the folder is to
        // be removed at exit.
        static SocketFolder folder;
        IMessageSystem& system = *NanoMsg::messageSystem();
        auto* group = new MessageEndpointGroup(&system); // still serving at exit
        group->addEndpoint(endpointConfig(kDedicated, 1, folder.address("x")));
        LoopConfig config;
        // The parent matches this text in the child's stderr. It shows that the loop came to its
        // end during exit and was not just cut off with the process.
        config.onExit = [] { std::fputs("loop ended", stderr); };
        childCheck(group->startLoop(MessageEndpointGroup::kReceiveLoop, std::move(config)), 2);
        std::exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "loop ended");
}

TEST(MessageSystemDeathTest, ShutdownEndsASendThatKeepsRetrying)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        SocketFolder folder;
        IMessageSystem& system = *NanoMsg::messageSystem();
        EndpointConfig config = endpointConfig(kDedicated, 0, folder.address("nobody"));
        // A short time-out makes single tries fail quickly, so that several fit into the 200 ms
        // before the shutdown.
        config.options.sendTimeout = 50;
        auto lonely = system.createEndpoint(config);
        std::thread stopper(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let it retry a while
                system.shutdown();
            });
        const auto before = Clock::now();
        // Nothing is bound to the address, so the call can end only by giving up, and it has to
        // report that as false.
        childCheck(!sendText(*lonely, "unheard"), 2);
        childCheck(Clock::now() - before < std::chrono::seconds(20), 3); // the limit is a minute
        // Waits until shutdown() has returned on the other thread before the process exits.
        stopper.join();
        std::exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh::IPC
