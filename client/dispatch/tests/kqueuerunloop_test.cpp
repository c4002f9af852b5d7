/*
 * Drives a real kqueue run loop through wake-ups, process exit monitors, and reads and writes on
 * pipes and socket pairs. The I/O tests that wait for an answer pass a callback built by collect,
 * which stores the response and wakes the loop; runUntil then runs the loop in short slices until
 * enough responses are in. A new loop starts with one wake-up pending, so tests that expect a run
 * to time out must use that wake-up up first. Responses and buffers live in the test body and have
 * to outlast the requests that point at them.
 */
#include "client/dispatch/kqueuerunloop.h"

#include "client/dispatch/tests/asyncio_testsupport.h"
#include "core/fnv1a.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Quelmarsh::Dispatcher::Testing::DescriptorPair;
using Quelmarsh::Dispatcher::Testing::Responses;

int64 millisecondsSince(Clock::time_point start)
{
    // The cast rounds toward zero, so 59.9 ms counts as 59; lower bounds checked against this
    // value need a little slack.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A child process running sleep for the given seconds, reaped at the end.
class SleepingChild
{
public:
    explicit SleepingChild(const char* seconds)
    {
        char* arguments[] = {const_cast<char*>("sleep"), const_cast<char*>(seconds), nullptr};
        // A failed spawn may leave pid unspecified, so it is set back to 0, which the destructor
        // and the tests read as "no child".
        if (posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, arguments, environ) != 0) pid = 0;
    }
    ~SleepingChild()
    {
        // Needed because kill with pid 0 signals the caller's whole process group, which would end
        // the test run itself.
        if (pid == 0) return;
        kill(pid, SIGKILL);
        // The kill comes first so that this wait is short even for a child told to sleep 30
        // seconds. Until it is reaped here, an exited child keeps its process id, so the kill
        // cannot hit an unrelated process.
        waitpid(pid, nullptr, 0);
    }
    // A copy would kill and reap the same process id twice, and after the first reaping the system
    // may have given that id to another process.
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    pid_t pid = 0;
};

// Callbacks that keep the response and end the current run.
template <class Response>
auto collect(Responses& responses, IRunLoop& loop)
{
    // The wake makes run return at once, so runUntil sees the new count without sitting out its
    // slice. Both captures are references and must still be alive when the callback runs.
    return [&responses, &loop](const Response& response)
    {
        responses.add(response);
        loop.wake();
    };
}

// Runs the loop until count responses are in; false when patience ran out.
bool runUntil(IRunLoop& loop, Responses& responses, size_t count)
{
    // The deadline is looked at only between slices, so the wait can overrun it by about one slice
    // of 100 ms. The result of each run is ignored, because a wake-up may have nothing to do with
    // the awaited response; only the count decides.
    const auto deadline = Clock::now() + Quelmarsh::Dispatcher::Testing::kPatience;
    while (responses.count() < count)
    {
        if (Clock::now() > deadline) return false;
        loop.run(100);
    }
    return true;
}

std::unique_ptr<KQueueRunLoop> makeLoop()
{
    auto loop = KQueueRunLoop::create();
    // A fatal ASSERT cannot be used in a function that returns a value, hence EXPECT.
    EXPECT_TRUE(loop);
    return loop;
}

TEST(KQueueRunLoop, FirstRunAnswersWokenThenRunsOutOfTime)
{
    auto loop = makeLoop();
    // A run of -1 has no time limit, so it returns here only because of the wake-up pending since
    // creation. The run(0) after it shows that this wake-up has been used up.
    EXPECT_EQ(kRunWoken, loop->run(-1));
    EXPECT_EQ(kRunTimedOut, loop->run(0));

    const auto start = Clock::now();
    EXPECT_EQ(kRunTimedOut, loop->run(60));
    // Five milliseconds below the limit asked for, to allow for timer granularity and the rounding
    // down in millisecondsSince.
    EXPECT_GE(millisecondsSince(start), 55);
}

TEST(KQueueRunLoop, WakeFromAnotherThreadEndsAnUnlimitedRun)
{
    auto loop = makeLoop();
    loop->run(0);
    for (int round = 0; round < 3; ++round)
    {
        std::thread waker(
            [&]
            {
                // The pause makes it likely that the main thread is already blocked in run when
                // the wake comes. If the wake is early it stays pending, and the run still answers
                // kRunWoken.
                std::this_thread::sleep_for(20ms);
                loop->wake();
            });
        EXPECT_EQ(kRunWoken, loop->run(-1));
        waker.join();
    }
    // One wake-up is reported once.
    EXPECT_EQ(kRunTimedOut, loop->run(0));
}

TEST(KQueueRunLoop, ProcessExitIsReportedOnceInsideARunThatKeepsItsTime)
{
    auto loop = makeLoop();
    loop->run(0);
    // The child ends at about 300 ms, well inside the 1000 ms run below.
    SleepingChild child("0.3");
    ASSERT_NE(0, child.pid);

    std::atomic<int> calls{0};
    std::atomic<int64> calledAt{-1};
    const auto start = Clock::now();
    const uint64 id = loop->addProcessExitMonitor(static_cast<uint64>(child.pid),
                                                  [&]
                                                  {
                                                      calledAt = millisecondsSince(start);
                                                      ++calls;
                                                  });
    // The id hashes the filter FB FF and the process id, both little-endian.
    std::string keyBytes = "\xFB\xFF";
    // Appends the process id as eight bytes, lowest first: id 4660 (0x1234) gives 34 12 and six
    // zero bytes, so the hashed key is ten bytes long.
    for (int i = 0; i < 8; ++i)
        keyBytes += static_cast<char>((static_cast<uint64>(child.pid) >> (8 * i)) & 0xff);
    EXPECT_EQ(Core::fnv1a64(keyBytes), id);
    // A process can have one monitor at a time; the second request is refused with 0 and must not
    // disturb the first.
    EXPECT_EQ(0u, loop->addProcessExitMonitor(static_cast<uint64>(child.pid), [] {}));

    // The exit callback runs inside this run but does not end it: the answer is still a timeout,
    // and the full second has passed.
    EXPECT_EQ(kRunTimedOut, loop->run(1000));
    const int64 elapsed = millisecondsSince(start);
    EXPECT_EQ(1, calls);
    // The clock starts after the child was spawned, so the measured time can fall short of 300 ms.
    EXPECT_GE(calledAt, 250);
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 1000 + 2000) << "the run should end near its limit";
    // Reporting the exit also removed the monitor, so its id is unknown by now.
    EXPECT_FALSE(loop->removeProcessExitMonitor(id));
    EXPECT_EQ(kRunTimedOut, loop->run(50));
    EXPECT_EQ(1, calls);
}

TEST(KQueueRunLoop, RemovedMonitorIsNeverCalledAndUnwatchableProcessIsRefused)
{
    auto loop = makeLoop();
    loop->run(0);
    std::atomic<int> calls{0};
    {
        // The inner scope kills the child while the loop is still alive, after the monitor was
        // removed; the run below would then deliver the exit if the monitor were still registered.
        // Thirty seconds keep the child from ending by itself before that.
        SleepingChild child("30");
        ASSERT_NE(0, child.pid);
        const uint64 id = loop->addProcessExitMonitor(static_cast<uint64>(child.pid), [&] { ++calls; });
        ASSERT_NE(0u, id);
        EXPECT_TRUE(loop->removeProcessExitMonitor(id));
        EXPECT_FALSE(loop->removeProcessExitMonitor(id));
    }
    EXPECT_EQ(kRunTimedOut, loop->run(100));
    EXPECT_EQ(0, calls);

    EXPECT_EQ(0u, loop->addProcessExitMonitor(0, [] {}));
    // 2^40 does not fit a 32-bit process id; cut down to 32 bits it would become 0, so the range
    // has to be checked before any conversion.
    EXPECT_EQ(0u, loop->addProcessExitMonitor(uint64(1) << 40, [] {}));
    EXPECT_EQ(0u, loop->addProcessExitMonitor(static_cast<uint64>(getpid()), nullptr));
}

TEST(KQueueRunLoop, ReadTakesWhatThePipeHoldsThenReportsItsEnd)
{
    auto loop = makeLoop();
    auto pipe = DescriptorPair::pipe();
    auto* channel = loop->openIOChannel(pipe.first, 2, 0);
    ASSERT_TRUE(channel);
    // Opening a channel switches the descriptor itself to non-blocking mode, so a read or write on
    // it cannot hold up the thread that runs the loop.
    EXPECT_TRUE(fcntl(pipe.first, F_GETFL) & O_NONBLOCK);
    ASSERT_EQ(10, write(pipe.second, "0123456789", 10));

    char buffer[100] = {};
    Responses responses;
    ASSERT_TRUE(
        loop->asyncRead({channel, buffer, sizeof buffer}, collect<AsyncIO::ReadResponse>(responses, *loop)));
    ASSERT_TRUE(runUntil(*loop, responses, 1));
    auto first = responses.all()[0];
    EXPECT_EQ(channel, first.channel);
    EXPECT_EQ(buffer, first.buffer);
    EXPECT_EQ(100u, first.size);
    // A read completes with whatever is there instead of waiting for a full buffer: size repeats
    // the 100 bytes asked for, transferred tells the 10 that came.
    EXPECT_EQ(10u, first.transferred);
    EXPECT_EQ(AsyncIO::kStatusDone, first.status);
    EXPECT_EQ("0123456789", std::string(buffer, 10));

    // With its only write end closed, the empty pipe reads as ended, which is reported as a status
    // of its own with 0 bytes.
    pipe.closeSecond();
    ASSERT_TRUE(
        loop->asyncRead({channel, buffer, sizeof buffer}, collect<AsyncIO::ReadResponse>(responses, *loop)));
    ASSERT_TRUE(runUntil(*loop, responses, 2));
    EXPECT_EQ(0u, responses.all()[1].transferred);
    EXPECT_EQ(AsyncIO::kStatusEndOfStream, responses.all()[1].status);
}

TEST(KQueueRunLoop, ReadOnAClosedDescriptorIsRefusedAndLeavesNothingBehind)
{
    auto loop = makeLoop();
    auto first = DescriptorPair::pipe();
    const int number = first.first;
    auto* channel = loop->openIOChannel(number, 2, 0);
    ASSERT_TRUE(channel);
    first.closeFirst();

    char buffer[16] = {};
    Responses responses;
    // The refused request must not stay recorded as pending, or the later read on the same number
    // would be turned down as a duplicate.
    EXPECT_FALSE(
        loop->asyncRead({channel, buffer, sizeof buffer}, collect<AsyncIO::ReadResponse>(responses, *loop)));

    auto second = DescriptorPair::pipe();
    // The channel knows its descriptor by number, so once that number names the second pipe's read
    // end, the old channel can be used again.
    ASSERT_EQ(number, dup2(second.first, number));
    first.first = number; // closed with the first pair again
    ASSERT_EQ(5, write(second.second, "hello", 5));
    EXPECT_TRUE(
        loop->asyncRead({channel, buffer, sizeof buffer}, collect<AsyncIO::ReadResponse>(responses, *loop)));
    ASSERT_TRUE(runUntil(*loop, responses, 1));
    EXPECT_EQ(5u, responses.all()[0].transferred);
    EXPECT_EQ("hello", std::string(buffer, 5));
}

TEST(KQueueRunLoop, LargeWriteToASocketCallsBackOnceWhenAllIsWritten)
{
    auto loop = makeLoop();
    auto sockets = DescriptorPair::sockets();
    auto* channel = loop->openIOChannel(sockets.first, 2, 0);
    ASSERT_TRUE(channel);

    // One mebibyte is more than a socket buffer usually holds, so the write has to be finished in
    // several parts while the peer makes room.
    std::vector<char> sent(1048576);
    // The second term shifts the pattern by one every 4096 bytes (byte 0 is 0, byte 4096 is 1), so
    // a block sent twice or out of order shows up in the comparison.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 + i / 4096);
    std::vector<char> received;
    std::thread peer(
        [&]
        {
            char chunk[8192];
            while (received.size() < sent.size())
            {
                const ssize_t count = read(sockets.second, chunk, sizeof chunk);
                if (count <= 0) break;
                received.insert(received.end(), chunk, chunk + count);
            }
        });

    Responses responses;
    ASSERT_TRUE(loop->asyncWrite({channel, sent.data(), sent.size()},
                                 collect<AsyncIO::WriteResponse>(responses, *loop)));
    // The result is only stored here. An ASSERT before the join could leave the test with a
    // joinable thread, whose destructor calls std::terminate.
    const bool done = runUntil(*loop, responses, 1);
    // The peer reads what is on its way, then meets the end.
    shutdown(sockets.first, SHUT_WR);
    peer.join();
    ASSERT_TRUE(done);
    // The callback's wake is still pending when its run ran out of time meanwhile.
    loop->run(0);
    EXPECT_EQ(kRunTimedOut, loop->run(50)) << "no second callback";
    ASSERT_EQ(1u, responses.count());
    EXPECT_EQ(1048576u, responses.all()[0].transferred);
    EXPECT_EQ(AsyncIO::kStatusDone, responses.all()[0].status);
    // A plain comparison keeps a failure from printing a megabyte of bytes. Reading received is
    // free of races because the peer has been joined.
    EXPECT_TRUE(sent == received);
}

TEST(KQueueRunLoop, ReadAndWriteOnOneSocketAreBothServed)
{
    auto loop = makeLoop();
    auto sockets = DescriptorPair::sockets();
    auto* channel = loop->openIOChannel(sockets.first, 2, 0);
    ASSERT_TRUE(channel);

    char incoming[8] = {};
    char outgoing[] = "ping";
    Responses reads;
    Responses writes;
    ASSERT_TRUE(
        loop->asyncRead({channel, incoming, sizeof incoming}, collect<AsyncIO::ReadResponse>(reads, *loop)));
    // Both requests are now pending on one descriptor. The write can finish at once, while the
    // read has to stay pending until the peer sends something.
    ASSERT_TRUE(loop->asyncWrite({channel, outgoing, 4}, collect<AsyncIO::WriteResponse>(writes, *loop)));
    ASSERT_TRUE(runUntil(*loop, writes, 1));
    EXPECT_EQ(0u, reads.count()) << "nothing to read yet";

    ASSERT_EQ(4, write(sockets.second, "pong", 4));
    ASSERT_TRUE(runUntil(*loop, reads, 1));
    EXPECT_EQ("pong", std::string(incoming, reads.all()[0].transferred));
    char echoed[4];
    ASSERT_EQ(4, read(sockets.second, echoed, 4));
    EXPECT_EQ("ping", std::string(echoed, 4));
}

TEST(KQueueRunLoop, WriteToAClosedPeerEndsTheStreamWithoutASignal)
{
    auto loop = makeLoop();
    for (const bool socket : {false, true})
    {
        auto pair = socket ? DescriptorPair::sockets() : DescriptorPair::pipe();
        // The pipe is written at its write end, the socket at either.
        const int writer = pair.second;
        // With the other end gone a write fails with EPIPE, and by default SIGPIPE would end the
        // process; that the test goes on at all shows that no signal got through.
        pair.closeFirst();
        auto* channel = loop->openIOChannel(writer, 2, 0);
        ASSERT_TRUE(channel);
        char bytes[] = "lost";
        Responses responses;
        ASSERT_TRUE(loop->asyncWrite({channel, bytes, 4}, collect<AsyncIO::WriteResponse>(responses, *loop)));
        ASSERT_TRUE(runUntil(*loop, responses, 1));
        EXPECT_EQ(AsyncIO::kStatusEndOfStream, responses.all()[0].status) << (socket ? "socket" : "pipe");
        EXPECT_EQ(0u, responses.all()[0].transferred);
        // The next round may be given the same descriptor number, and a number that still has a
        // channel cannot be opened again.
        EXPECT_TRUE(loop->closeIOChannel(channel));
    }
}

TEST(KQueueRunLoop, RefusesWhatAccessKindOrDuplicatesForbid)
{
    auto loop = makeLoop();
    auto readOnly = DescriptorPair::pipe();
    auto writeOnly = DescriptorPair::pipe();
    auto* reading = loop->openIOChannel(readOnly.first, 2, AsyncIO::Channel::kAccessReadOnly);
    auto* writing = loop->openIOChannel(writeOnly.second, 2, AsyncIO::Channel::kAccessWriteOnly);
    ASSERT_TRUE(reading);
    ASSERT_TRUE(writing);
    char buffer[4] = {};
    EXPECT_FALSE(loop->asyncRead({writing, buffer, 4}, [](const AsyncIO::ReadResponse&) {}));
    EXPECT_FALSE(loop->asyncWrite({reading, buffer, 4}, [](const AsyncIO::WriteResponse&) {}));
    EXPECT_FALSE(loop->asyncRead({nullptr, buffer, 4}, [](const AsyncIO::ReadResponse&) {}));

    EXPECT_TRUE(loop->asyncRead({reading, buffer, 4}, [](const AsyncIO::ReadResponse&) {}));
    EXPECT_FALSE(loop->asyncRead({reading, buffer, 4}, [](const AsyncIO::ReadResponse&) {}))
        << "one pending read per descriptor";

    // This descriptor has no channel yet, so the 0 in second place is what gets it refused. The
    // next two calls fail because readOnly.first already has a channel, whichever value is passed
    // there.
    EXPECT_EQ(nullptr, loop->openIOChannel(readOnly.second, 0, 0));
    EXPECT_EQ(nullptr, loop->openIOChannel(readOnly.first, 2, 0));
    EXPECT_EQ(nullptr, loop->openIOChannel(readOnly.first, 1, 0));
    EXPECT_FALSE(loop->closeIOChannel(nullptr));
}

TEST(KQueueRunLoop, ClosingAChannelDropsItsPendingReadUncalled)
{
    auto loop = makeLoop();
    auto pipe = DescriptorPair::pipe();
    auto* channel = loop->openIOChannel(pipe.first, 2, 0);
    ASSERT_TRUE(channel);
    char buffer[8] = {};
    Responses dropped;
    ASSERT_TRUE(
        loop->asyncRead({channel, buffer, sizeof buffer}, collect<AsyncIO::ReadResponse>(dropped, *loop)));
    EXPECT_TRUE(loop->closeIOChannel(channel));
    EXPECT_FALSE(loop->closeIOChannel(channel));

    // These bytes would complete the dropped read if it were still registered. The first run only
    // uses up the wake-up of the new loop.
    ASSERT_EQ(3, write(pipe.second, "abc", 3));
    loop->run(0);
    EXPECT_EQ(kRunTimedOut, loop->run(100));
    EXPECT_EQ(0u, dropped.count());

    // The descriptor is free for a new channel whose read is served.
    auto* reopened = loop->openIOChannel(pipe.first, 2, 0);
    ASSERT_TRUE(reopened);
    Responses served;
    ASSERT_TRUE(
        loop->asyncRead({reopened, buffer, sizeof buffer}, collect<AsyncIO::ReadResponse>(served, *loop)));
    ASSERT_TRUE(runUntil(*loop, served, 1));
    // All three bytes are still in the pipe, so the dropped read did not consume them either.
    EXPECT_EQ(3u, served.all()[0].transferred);
    EXPECT_EQ(0u, dropped.count());
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
