/*
 * Exercises the queue that holds messages for clients who fetch them one at a time. A post names
 * its audience; a fetch makes its caller known and also clears out finished messages, so cases
 * fetch once before posting where a client has to be known. Flags of 0 mean that nothing was
 * waiting. The cases before the last run on a clock they move by hand, which makes the stall
 * limits exact; the last uses real threads.
 */
#include "server/messagequeue.h"

#include "base/iptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace
{

constexpr uint64 kA = 1001;
constexpr uint64 kB = 1002;
constexpr uint64 kC = 1003;
constexpr uint64 kStart = 5000000;

// The text and bytes let whole messages be compared, and the flags have to be nonzero, since a
// fetch of 0 reads as an empty queue.
ResultArgs message(int64 flags)
{
    ResultArgs args;
    args.flags = flags;
    args.results.raw = "text " + std::to_string(flags);
    args.data = {1, 2, 3};
    return args;
}

// A queue on a clock the test moves.
struct QueueOnTestClock
{
    // Declared before the queue, so the clock function finds it initialised and it outlives the
    // queue.
    std::atomic<uint64> now{kStart};
    IPtr<MessageQueue> queue = owned(new MessageQueue([this] { return now.load(); }));

    int64 fetch(uint64 client) { return queue->getMessage(client).flags; }
};

TEST(MessageQueue, AnEmptyFetchAnswersTheEmptyMessageAndTheNextFetchAnswersALaterPost)
{
    QueueOnTestClock q;
    EXPECT_EQ(q.queue->getMessage(kA), ResultArgs());
    q.queue->post(message(0x40), MessageQueue::kEveryClient, 0);
    EXPECT_EQ(q.queue->getMessage(kA), message(0x40));
}

TEST(MessageQueue, ABroadcastStaysUntilEveryKnownClientWasOffered)
{
    QueueOnTestClock q;
    q.fetch(kA);
    q.fetch(kB);
    q.queue->post(message(0x21), MessageQueue::kEveryClient, 0);

    EXPECT_EQ(q.queue->getMessage(kA), message(0x21));
    EXPECT_EQ(q.fetch(kA), 0); // offered once only, yet kept for B
    EXPECT_EQ(q.queue->getMessage(kB), message(0x21));
    EXPECT_EQ(q.fetch(kA), 0); // removes it
    EXPECT_EQ(q.fetch(kC), 0); // so a later client never sees it
}

TEST(MessageQueue, TargetedMessagesReachOnlyTheirClients)
{
    QueueOnTestClock q;
    for (uint64 client : {kA, kB, kC})
        q.fetch(client);
    q.queue->post(message(0x81), MessageQueue::kOnlyTarget, kA);
    q.queue->post(message(0x82), MessageQueue::kAllButTarget, kA);

    EXPECT_EQ(q.fetch(kB), 0x82); // passes over the message for A
    EXPECT_EQ(q.fetch(kB), 0);
    EXPECT_EQ(q.fetch(kA), 0x81);
    EXPECT_EQ(q.fetch(kA), 0);
    EXPECT_EQ(q.fetch(kC), 0x82);
    EXPECT_EQ(q.fetch(kC), 0);
}

TEST(MessageQueue, AMessageForASilentClientGoesOnceOlderThanTheStallTime)
{
    QueueOnTestClock q;
    q.fetch(kA);
    q.fetch(kB);
    // Posted at kStart, which is also the time of A's last fetch. It is B's fetch that drops the
    // message, though it was never meant for B.
    q.queue->post(message(0x29), MessageQueue::kOnlyTarget, kA);

    q.now = kStart + MessageQueue::kStallTimeoutMs;
    EXPECT_EQ(q.fetch(kB), 0); // exactly at the limit: still held for A
    q.now = kStart + MessageQueue::kStallTimeoutMs + 1;
    EXPECT_EQ(q.fetch(kB), 0); // older: removed
    EXPECT_EQ(q.fetch(kA), 0);
}

TEST(MessageQueue, ANewClientGetsWhatIsAddressedToItOldestFirstOnePerCall)
{
    QueueOnTestClock q;
    q.fetch(kA);
    q.queue->post(message(0x1), MessageQueue::kEveryClient, 0);
    q.queue->post(message(0x2), MessageQueue::kOnlyTarget, kA);
    q.queue->post(message(0x3), MessageQueue::kOnlyTarget, kC);
    q.queue->post(message(0x4), MessageQueue::kAllButTarget, kA);
    q.queue->post(message(0x5), MessageQueue::kAllButTarget, kC);

    // C first fetches after the posts. 0x2 is for A alone and 0x5 leaves C out, so three of the
    // five arrive, in posting order.
    EXPECT_EQ(q.fetch(kC), 0x1);
    EXPECT_EQ(q.fetch(kC), 0x3);
    EXPECT_EQ(q.fetch(kC), 0x4);
    EXPECT_EQ(q.fetch(kC), 0);
}

TEST(MessageQueue, StalledClientsAreThoseSilentForTheStallTimeOrLonger)
{
    QueueOnTestClock q;
    q.fetch(kB);
    q.now = kStart + 1;
    q.fetch(kA);
    q.now = kStart + MessageQueue::kStallTimeoutMs;
    // B has been silent for exactly the limit and A for one millisecond less. A client counts as
    // stalled at the limit, whereas a held message goes only past it.
    EXPECT_EQ(q.queue->stalledClients(), (std::vector<uint64>{kB}));
    q.now = kStart + MessageQueue::kStallTimeoutMs + 1;
    EXPECT_EQ(q.queue->stalledClients(), (std::vector<uint64>{kA, kB}));
}

TEST(MessageQueue, ForgettingAClientDropsOnlyItsFetchTime)
{
    QueueOnTestClock q;
    q.fetch(kA);
    q.fetch(kB);
    q.queue->post(message(0x21), MessageQueue::kEveryClient, 0);

    q.queue->forgetClient(kC); // unknown: nothing changes
    // Both clients are stalled at this moment, but the broadcast posted at kStart is not yet past
    // the limit, so A can still fetch it.
    q.now = kStart + MessageQueue::kStallTimeoutMs;
    EXPECT_EQ(q.queue->stalledClients(), (std::vector<uint64>{kA, kB}));

    q.queue->forgetClient(kB);
    EXPECT_EQ(q.queue->stalledClients(), (std::vector<uint64>{kA}));
    // B no longer holds the broadcast back: A's fetch answers it, the next removes it.
    EXPECT_EQ(q.fetch(kA), 0x21);
    EXPECT_EQ(q.fetch(kA), 0);
    EXPECT_EQ(q.fetch(kB), 0);
}

// Each message() carries 3 bytes; 0x81 stands for the whole-list message.
TEST(MessageQueue, ASupersedingPostDropsTheOldestUnofferedPeersPastItsBudget)
{
    // When the third list is posted, the second and third are unoffered and weigh 3 + 3 = 6 bytes.
    // Budget 6 keeps both, budget 5 drops the second, and budget 0 still keeps the third. The
    // first list, offered to A, stays and is not counted: 9 bytes would not fit in 6. The 0x82
    // messages are plain posts and remain.
    struct Case
    {
        size_t budget;
        std::vector<int64> fetchedByB;
    };
    // A has been offered the first list; B has fetched before, so it holds messages back.
    for (const Case& c : {
             Case{6, {0x81, 0x82, 0x81, 0x82, 0x81}}, // the two unoffered lists fit exactly
             Case{5, {0x81, 0x82, 0x82, 0x81}},       // the older unoffered one goes
             Case{0, {0x81, 0x82, 0x82, 0x81}},       // the newest always stays
         })
    {
        QueueOnTestClock q;
        q.fetch(kA);
        q.fetch(kB);
        q.queue->postSuperseding(message(0x81), c.budget);
        EXPECT_EQ(q.fetch(kA), 0x81); // offered: no later post removes it
        q.queue->post(message(0x82), MessageQueue::kEveryClient, 0);
        q.queue->postSuperseding(message(0x81), c.budget);
        q.queue->post(message(0x82), MessageQueue::kEveryClient, 0);
        q.queue->postSuperseding(message(0x81), c.budget);

        std::vector<int64> fetched;
        for (int64 flags = q.fetch(kB); flags != 0; flags = q.fetch(kB))
            fetched.push_back(flags);
        EXPECT_EQ(fetched, c.fetchedByB) << "budget " << c.budget;
    }
}

TEST(MessageQueue, PostersAndFetchersOnManyThreadsLoseAndRepeatNothing)
{
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 250;
    auto queue = owned(new MessageQueue);
    // A broadcast goes once the known clients were offered it, so a client still unknown by then
    // could miss some.
    for (uint64 client : {kA, kB})
        queue->getMessage(client); // both known before the first post

    std::vector<std::vector<int64>> received(2);
    std::vector<std::thread> threads;
    for (int poster = 0; poster < kPosters; ++poster)
        threads.emplace_back(
            [&queue, poster]
            {
                // Counting from 1 keeps the flags nonzero, and 250 stays below 1000, so the flags
                // name their poster: 2007 is the seventh message of poster 2.
                for (int i = 1; i <= kPerPoster; ++i)
                    queue->post(message(poster * 1000 + i), MessageQueue::kEveryClient, 0);
            });
    for (size_t fetcher = 0; fetcher < 2; ++fetcher)
        threads.emplace_back(
            [&queue, &received, fetcher]
            {
                const uint64 client = fetcher == 0 ? kA : kB;
                // Ends only at 4 * 250 = 1000 messages; one lost would leave the join below
                // waiting.
                while (received[fetcher].size() < kPosters * kPerPoster)
                    if (const int64 flags = queue->getMessage(client).flags)
                        received[fetcher].push_back(flags);
            });
    for (std::thread& thread : threads)
        thread.join();

    for (const std::vector<int64>& messages : received)
    {
        // Every message once, and each poster's in the order it posted them.
        std::vector<int64> lastOfPoster;
        for (int poster = 0; poster < kPosters; ++poster)
            lastOfPoster.push_back(poster * 1000);
        for (int64 flags : messages)
        {
            int64& last = lastOfPoster[size_t(flags / 1000)];
            // One check covers loss, repeats and order within a poster; how the posters interleave
            // is left open.
            EXPECT_EQ(flags, last + 1);
            last = flags;
        }
    }
    EXPECT_EQ(queue->getMessage(kA).flags, 0);
}

} // namespace
} // namespace Quelmarsh::Zentrome
