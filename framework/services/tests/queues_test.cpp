/*
 * Exercises a fixed-size pointer ring, a queue that can drain into a callback and a locked pointer
 * list, first on one thread and then, for the last two, on several. The pointers are plain numbers
 * cast to pointers and are not dereferenced, so the tests compare just identity and order. A null
 * pointer is also what an empty container answers, so the threaded tests number their pointers
 * from 1.
 */
#include "framework/services/flockfreequeue.h"
#include "framework/services/lockedpointerlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Value 0 gives the null pointer, which two queue tests push on purpose.
void* pointerOf(std::uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

TEST(TRingBuffer, HoldsOneLessThanItsCapacityAndWraps)
{
    TRingBuffer<void*> ring(4);
    EXPECT_EQ(ring.pop(), nullptr); // empty: nothing moves
    EXPECT_EQ(ring.getReadIndex(), 0);
    EXPECT_EQ(ring.getWriteIndex(), 0);

    EXPECT_TRUE(ring.push(pointerOf(1)));
    EXPECT_TRUE(ring.push(pointerOf(2)));
    EXPECT_TRUE(ring.push(pointerOf(3)));
    // Read index 0, write index on the last slot: full.
    EXPECT_EQ(ring.getWriteIndex(), 3);
    EXPECT_FALSE(ring.push(pointerOf(4)));
    EXPECT_EQ(ring.getWriteIndex(), 3);

    EXPECT_EQ(ring.peek(), pointerOf(1));
    EXPECT_EQ(ring.pop(), pointerOf(1));
    // The pop moved the read index to 1, so slot 3 can be filled and the write index wraps from 3
    // to 0. That is again one behind the read index, so the next push is refused.
    EXPECT_TRUE(ring.push(pointerOf(4)));
    EXPECT_EQ(ring.getWriteIndex(), 0);
    EXPECT_FALSE(ring.push(pointerOf(5)));

    for (std::uintptr_t expected : {2, 3, 4})
        EXPECT_EQ(ring.pop(), pointerOf(expected));
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.pop(), nullptr);
}

// One slot stays free to tell full from empty, so a capacity of 1 holds nothing either.
TEST(TRingBuffer, ARingWithoutSlotsTakesNothing)
{
    TRingBuffer<void*> none(0);
    EXPECT_FALSE(none.push(pointerOf(1)));
    EXPECT_EQ(none.pop(), nullptr);
    TRingBuffer<void*> one(1);
    EXPECT_FALSE(one.push(pointerOf(1)));
}

// At namespace scope because the callback receives nothing but the pointer; a test has to clear it
// before use.
std::vector<void*> drained;
void recordDrained(void* pointer)
{
    drained.push_back(pointer);
}

TEST(FLockFreeQueue, ADrainStopsAtANullPointerAndLeavesTheRestQueued)
{
    drained.clear();
    FLockFreeQueue queue(8, &recordDrained);
    for (std::uintptr_t value : {1, 2, 0, 3, 4})
        ASSERT_TRUE(queue.push(pointerOf(value)));
    // This drain takes 1, 2 and the null and ends there, so the next peek finds 3 and not the
    // null.
    queue.drain();
    EXPECT_EQ(drained, (std::vector<void*>{pointerOf(1), pointerOf(2)}));
    EXPECT_EQ(queue.peek(), pointerOf(3));
    queue.drain();
    EXPECT_EQ(drained, (std::vector<void*>{pointerOf(1), pointerOf(2), pointerOf(3), pointerOf(4)}));
    EXPECT_TRUE(queue.isEmpty());
}

TEST(FLockFreeQueue, DestructionHandsEveryQueuedPointerToTheCallbackOnce)
{
    drained.clear();
    {
        FLockFreeQueue queue(8, &recordDrained);
        for (std::uintptr_t value : {1, 2, 0, 3})
            ASSERT_TRUE(queue.push(pointerOf(value)));
        // The popped pointer now belongs to the caller and must not reach the callback.
        // Destruction, unlike drain, goes on past the null and skips it.
        EXPECT_EQ(queue.pop(), pointerOf(1));
    }
    EXPECT_EQ(drained, (std::vector<void*>{pointerOf(2), pointerOf(3)}));
}

TEST(FLockFreeQueue, OneProducerAndOneConsumerPassEveryPointerInOrder)
{
    constexpr std::uintptr_t kCount = 20000;
    // With 20000 pointers and so few slots, both sides keep meeting a full or an empty queue. The
    // producer then retries the same value, so none is skipped.
    FLockFreeQueue queue(16, nullptr);
    std::thread producer(
        [&]
        {
            for (std::uintptr_t value = 1; value <= kCount;)
            {
                if (queue.push(pointerOf(value)))
                    ++value;
                else
                    std::this_thread::yield();
            }
        });
    std::vector<void*> received;
    while (received.size() < kCount)
    {
        if (void* pointer = queue.pop())
            received.push_back(pointer);
        else
            std::this_thread::yield();
    }
    producer.join();
    for (std::uintptr_t value = 1; value <= kCount; ++value)
        ASSERT_EQ(received[value - 1], pointerOf(value));
}

TEST(LockedPointerList, TakesFromBothEndsAndRemovesByIdentity)
{
    LockedPointerList list;
    EXPECT_EQ(list.removeFirst(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);
    EXPECT_TRUE(list.addLast(pointerOf(2)));
    EXPECT_TRUE(list.addFirst(pointerOf(1)));
    EXPECT_TRUE(list.addLast(pointerOf(3)));
    EXPECT_TRUE(list.remove(pointerOf(2)));
    EXPECT_FALSE(list.remove(pointerOf(2)));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.removeLast(), pointerOf(3));
    EXPECT_EQ(list.removeFirst(), pointerOf(1));
    EXPECT_EQ(list.count(), 0);
}

TEST(LockedPointerList, ManyThreadsAddAndTakeWithoutLosingANode)
{
    LockedPointerList list;
    constexpr int kThreads = 4;
    constexpr std::uintptr_t kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&list, t]
            {
                for (std::uintptr_t i = 1; i <= kEach; ++i)
                {
                    // Thread t adds t * 2000 + 1 to t * 2000 + 2000, so no pointer occurs twice.
                    list.addLast(pointerOf(i + std::uintptr_t(t) * kEach));
                    if (i % 2 == 0)
                    {
                        // Each thread adds two for every one it takes, so the list cannot be empty
                        // here, though the node may be another thread's.
                        EXPECT_NE(list.removeFirst(), nullptr);
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    // 8000 added and 4000 taken leave 4000.
    EXPECT_EQ(list.count(), int32(kThreads * kEach / 2));
}

} // namespace
} // namespace Quelmarsh
