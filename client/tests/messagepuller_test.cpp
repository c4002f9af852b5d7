#include "base/tests/finisheswithin.h"
#include "client/facade/messagepuller.h"
#include "client/tests/scriptedserver.h"
#include "remote/dataobjects.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Quelmarsh::Obrinet
{
namespace MessagePullerTest
{
namespace
{

using Quelmarsh::Testing::becomesTrueWithin;
using Quelmarsh::Testing::finishesWithin;
using Quelmarsh::Testing::kPatience;
using Quelmarsh::Testing::kSettle;

Zentrome::ResultArgs message(int64 flags, std::string text = {})
{
    Zentrome::ResultArgs args;
    args.flags = flags;
    args.results.raw = std::move(text);
    return args;
}

// Lets the server answer the first getMessage calls up to a number, holding later ones
// back until the number grows or everything is let through.
class AnswerGate
{
public:
    void onAnswer(const std::string& method)
    {
        if (method != "getMessage") return;
        std::unique_lock guard(mutex);
        const int32 call = ++calls;
        changed.notify_all();
        changed.wait(guard, [&] { return open || call <= allowed; });
    }
    void allow(int32 count)
    {
        std::lock_guard guard(mutex);
        allowed = count;
        changed.notify_all();
    }
    void openAll()
    {
        std::lock_guard guard(mutex);
        open = true;
        changed.notify_all();
    }
    // True once that many calls have come in.
    bool reached(int32 count)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return calls >= count; });
    }
    int32 callCount()
    {
        std::lock_guard guard(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int32 calls = 0;
    int32 allowed = 0;
    bool open = false;
};

// The scripted server with the gate before its answers; the gate opens before the
// server goes.
struct World
{
    World()
    {
        server.backend().beforeAnswer = [this](const std::string& method) { gate.onAnswer(method); };
        client = server.connect();
    }
    ~World()
    {
        gate.openAll();
        if (puller)
        {
            puller->stop();
            puller->release();
        }
        // An answer let through just now must arrive before the connection closes: the
        // socket library loses a message that is still on its way when its socket goes.
        // Answers come in the order of the calls, so one more answered call is enough.
        if (Zentrome::RVarn* remote = client && client->connection() ? client->connection()->remoteService() : nullptr)
            client->awaitAnswer(*remote->getMessage());
    }

    // A puller that records every message's flags and every back-off, without sleeping.
    void startPuller()
    {
        puller = new MessagePuller();
        puller->setSleepForTests(
            [this](int32 milliseconds)
            {
                std::lock_guard guard(mutex);
                sleeps.push_back(milliseconds);
            });
        puller->setHandler(
            [this](const Zentrome::ResultArgs& args)
            {
                std::lock_guard guard(mutex);
                handled.push_back(args.flags);
            });
        puller->initialize(client);
    }
    std::vector<int64> handledFlags()
    {
        std::lock_guard guard(mutex);
        return handled;
    }
    std::vector<int32> recordedSleeps()
    {
        std::lock_guard guard(mutex);
        return sleeps;
    }

    AnswerGate gate;
    Testing::ScriptedServer server;
    IPtr<Client> client;
    MessagePuller* puller = nullptr;
    std::mutex mutex;
    std::vector<int64> handled;
    std::vector<int32> sleeps;
};

// Empty answers make the puller back off by 20 ms more each time up to 400 ms; anything
// else resets it. One call is outstanding at a time, and stop does not wait for it.
TEST(MessagePuller, BacksOffOverEmptyAnswersAndKeepsOneCallOutstanding)
{
    World world;
    ASSERT_TRUE(world.client->isConnected());
    world.server.backend().script("getMessage", std::vector<Zentrome::ResultArgs>(25, message(0)));
    world.server.backend().script("getMessage", {message(0x23, "7"), message(0), message(0)});
    world.gate.allow(28);
    world.startPuller();

    ASSERT_TRUE(world.gate.reached(29));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(29, world.gate.callCount());
    EXPECT_EQ(0u, world.server.backend().scriptedLeft("getMessage"));

    std::vector<int32> expected;
    for (int32 n = 0; n < 25; ++n)
        expected.push_back(std::min(n, 20) * 20);
    expected.push_back(0);
    expected.push_back(20);
    EXPECT_EQ(expected, world.recordedSleeps());
    std::vector<int64> flags(25, 0);
    flags.insert(flags.end(), {0x23, 0, 0});
    EXPECT_EQ(flags, world.handledFlags());

    // The 29th call is still unanswered: stop leaves it.
    EXPECT_TRUE(finishesWithin(kPatience, [&] { world.puller->stop(); }));
    EXPECT_TRUE(world.puller->hasEnded());
    EXPECT_EQ(flags, world.handledFlags());
}

// Without a clock of the test's own the back-off is a real pause, and stop ends it at
// once instead of waiting it out.
TEST(MessagePuller, AStopDuringABackOffEndsThePauseAtOnce)
{
    World world;
    world.server.backend().script("getMessage", std::vector<Zentrome::ResultArgs>(13, message(0)));
    world.gate.allow(12); // the 13th call waits: the puller stays out of it until the pause ends
    std::atomic<int32> handled{0};
    world.puller = new MessagePuller();
    world.puller->setHandler([&](const Zentrome::ResultArgs&) { ++handled; });
    world.puller->initialize(world.client);

    // The 12th empty answer in a row is followed by a pause of 220 ms.
    ASSERT_TRUE(becomesTrueWithin(kPatience, [&] { return handled.load() == 12; }));
    const auto before = std::chrono::steady_clock::now();
    world.puller->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100)) << "not the pause's rest";
    EXPECT_EQ(12, world.gate.callCount()) << "no call after the stop";
}

// Replacing the handler waits while the old one handles a message; later messages go
// to the new one; a message without a handler is dropped.
TEST(MessagePuller, ReplacingTheHandlerWaitsForARunningCall)
{
    World world;
    world.server.backend().script("getMessage", {message(0x23, "1"), message(0x23, "2"), message(0x23, "3")});
    world.gate.allow(1);

    std::mutex mutex;
    std::condition_variable changed;
    bool inOld = false;
    bool leaveOld = false;
    bool oldReturned = false;
    std::vector<std::string> seen;
    auto* puller = new MessagePuller();
    world.puller = puller;
    puller->setHandler(
        [&](const Zentrome::ResultArgs& args)
        {
            std::unique_lock guard(mutex);
            seen.push_back("old " + args.results.raw);
            inOld = true;
            changed.notify_all();
            changed.wait(guard, [&] { return leaveOld; });
            oldReturned = true;
        });
    puller->initialize(world.client);
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, kPatience, [&] { return inOld; }));
    }

    auto replaced = std::async(std::launch::async,
                               [&]
                               {
                                   puller->setHandler(
                                       [&](const Zentrome::ResultArgs& args)
                                       {
                                           std::lock_guard guard(mutex);
                                           seen.push_back("new " + args.results.raw);
                                       });
                                   std::lock_guard guard(mutex);
                                   return oldReturned;
                               });
    EXPECT_EQ(std::future_status::timeout, replaced.wait_for(kSettle));
    {
        std::lock_guard guard(mutex);
        leaveOld = true;
        changed.notify_all();
    }
    ASSERT_EQ(std::future_status::ready, replaced.wait_for(kPatience));
    EXPECT_TRUE(replaced.get());

    world.gate.allow(2);
    ASSERT_TRUE(becomesTrueWithin(kPatience,
                                  [&]
                                  {
                                      std::lock_guard guard(mutex);
                                      return seen.size() == 2;
                                  }));
    puller->setHandler(nullptr);
    world.gate.allow(3);
    ASSERT_TRUE(world.gate.reached(4));
    EXPECT_EQ((std::vector<std::string>{"old 1", "new 2"}), seen);
}

// When the server's process ends while a call waits, the loop ends by itself; stop then
// only joins.
TEST(MessagePuller, EndsItsLoopWhenTheServerIsGone)
{
    const pid_t serverStandIn = ::fork();
    ASSERT_GE(serverStandIn, 0);
    if (serverStandIn == 0)
    {
        ::pause();
        ::_exit(0);
    }
    AnswerGate gate;
    Testing::ScriptedServer server;
    server.backend().beforeAnswer = [&gate](const std::string& method) { gate.onAnswer(method); };
    IPtr<Client> client = owned(new Client());
    client->initializeForTests(nullptr, server.address, serverStandIn);
    ASSERT_TRUE(client->isConnected());

    auto* puller = new MessagePuller();
    puller->initialize(client);
    ASSERT_TRUE(gate.reached(1));
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(puller->hasEnded());

    ::kill(serverStandIn, SIGKILL);
    ::waitpid(serverStandIn, nullptr, 0);
    EXPECT_TRUE(becomesTrueWithin(kPatience, [&] { return puller->hasEnded(); }));
    EXPECT_EQ(1, gate.callCount());
    EXPECT_TRUE(finishesWithin(kPatience, [&] { puller->stop(); }));
    puller->release();
    gate.openAll();
}

} // namespace
} // namespace MessagePullerTest
} // namespace Quelmarsh::Obrinet
