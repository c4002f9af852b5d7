/*
 * Checks how a queue creates and keeps context values by key and slot. setContext stores a factory
 * together with a slot count, and getContext calls that factory the first time a slot is asked for
 * and returns the same shared value from then on. CountingFactory counts those calls, so the tests
 * can tell a kept value from a new one, also when threads race for it.
 */
#include "client/dispatch/concurrentqueue.h"
#include "client/dispatch/serialqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

// Empty on purpose: the tests compare only the addresses of the values.
struct Value final : IQueueContext
{
};

class CountingFactory final : public IQueueContextFactory
{
public:
    std::shared_ptr<IQueueContext> createContext() override
    {
        // Counted before the wait, so a second caller that wrongly got in during the yields would
        // show up in the total.
        created.fetch_add(1);
        // Give racing callers time to pile up on the creation lock.
        for (int i = 0; i < 100; ++i)
            std::this_thread::yield();
        return std::make_shared<Value>();
    }

    std::atomic<int> created{0};
};

TEST(QueueContext, UnknownKeysAnswerNull)
{
    ConcurrentQueue queue("contexts");
    EXPECT_EQ(queue.getContext(1, 0), nullptr);
    ASSERT_TRUE(queue.setContext(1, std::make_shared<CountingFactory>(), 2));
    EXPECT_EQ(queue.getContext(2, 0), nullptr);
}

TEST(QueueContext, EachSlotIsMadeOnceOnFirstUse)
{
    auto factory = std::make_shared<CountingFactory>();
    ConcurrentQueue queue("contexts");
    ASSERT_TRUE(queue.setContext(7, factory, 3));
    EXPECT_EQ(factory->created.load(), 0);

    const auto first = queue.getContext(7, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(queue.getContext(7, 0), first);
    // Slots 0 and 2 get a value each, while slot 1 is never asked for and never made, so two of
    // the three possible values exist.
    EXPECT_NE(queue.getContext(7, 2), first);
    EXPECT_EQ(factory->created.load(), 2);
    // A slot past the entry's values has none.
    EXPECT_EQ(queue.getContext(7, 3), nullptr);
    EXPECT_EQ(factory->created.load(), 2);
}

TEST(QueueContext, ASerialQueueHasOneValueForEverySlot)
{
    auto factory = std::make_shared<CountingFactory>();
    SerialQueue queue("contexts");
    ASSERT_TRUE(queue.setContext(7, factory, 8));
    const auto value = queue.getContext(7, 0);
    ASSERT_NE(value, nullptr);
    // Slots 8 and 1000 lie past the count of 8 given above, yet a serial queue answers them with
    // the same value instead of null.
    for (uint32 slot : {1u, 7u, 8u, 1000u})
        EXPECT_EQ(queue.getContext(7, slot), value) << slot;
    EXPECT_EQ(factory->created.load(), 1);
}

TEST(QueueContext, ThreadsAskingAtOnceShareOneValuePerSlot)
{
    constexpr int kThreads = 8;
    constexpr uint32 kSlots = 4;
    auto factory = std::make_shared<CountingFactory>();
    ConcurrentQueue queue("contexts");
    ASSERT_TRUE(queue.setContext(1, factory, kSlots));

    std::atomic<int> ready{0};
    // Each thread appends only to its own inner vector, so the recording needs no lock.
    std::vector<std::vector<std::shared_ptr<IQueueContext>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                // Holds the threads back until all eight have started, so that their first calls
                // really meet.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // Each thread begins at a different offset: thread 5 asks for slots 1, 2, 3, 0.
                // Threads 1 and 5 thus both start at slot 1 and race to create it.
                for (uint32 slot = 0; slot < kSlots; ++slot)
                    seen[t].push_back(queue.getContext(1, (slot + t) % kSlots));
            });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(factory->created.load(), static_cast<int>(kSlots));
    for (int t = 0; t < kThreads; ++t)
        for (uint32 slot = 0; slot < kSlots; ++slot)
        {
            ASSERT_NE(seen[t][slot], nullptr);
            // Thread 0 asked in plain slot order, so seen[0][k] is the value of slot k. For t = 5
            // and slot = 2 the matching index is (2 + 5) % 4 = 3.
            EXPECT_EQ(seen[t][slot], seen[0][(slot + t) % kSlots]);
        }
}

TEST(QueueContext, SettingAndRemovingEntries)
{
    auto factory = std::make_shared<CountingFactory>();
    ConcurrentQueue queue("contexts");
    // A null factory means removal. With no entries at all this succeeds, whereas further down,
    // while other keys are stored, removing the unknown key 3 answers false.
    EXPECT_TRUE(queue.setContext(1, nullptr, 2));
    EXPECT_FALSE(queue.hasContexts());

    ASSERT_TRUE(queue.setContext(1, factory, 2));
    EXPECT_TRUE(queue.hasContexts());
    const auto value = queue.getContext(1, 1);
    // A second factory for a known key leaves the entry as it is.
    EXPECT_TRUE(queue.setContext(1, std::make_shared<CountingFactory>(), 2));
    // Had the entry been replaced, this call would have made a new value with a different address.
    EXPECT_EQ(queue.getContext(1, 1), value);

    ASSERT_TRUE(queue.setContext(2, factory, 2));
    EXPECT_FALSE(queue.setContext(3, nullptr, 2));
    EXPECT_TRUE(queue.setContext(1, nullptr, 2));
    EXPECT_EQ(queue.getContext(1, 1), nullptr);
    // Key 2 is still stored; hasContexts turns false only when the last entry is gone.
    EXPECT_TRUE(queue.hasContexts());
    EXPECT_TRUE(queue.setContext(2, nullptr, 2));
    EXPECT_FALSE(queue.hasContexts());
}

} // namespace
} // namespace Quelmarsh::Dispatcher::Detail
