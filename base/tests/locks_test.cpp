/*
 * Tests the blocking primitives (recursive lock, condition, read-write lock) and then the atomic
 * helpers, the panic handler and the per-thread object slot. Blocking is shown by letting a second
 * thread run into the lock or condition, sleeping a while and checking that its flag is still
 * unset, then releasing it and joining. The flags polled while threads run are atomic; plain
 * variables are read after a join. The panic handler is process-wide, so the test that replaces it
 * also removes it again.
 */
#include "base/fatomic.h"
#include "base/fcondition.h"
#include "base/flock.h"
#include "base/fobject.h"
#include "base/fpanic.h"
#include "base/frwlock.h"
#include "base/fthreadslot.h"
#include "base/tests/finisheswithin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Quelmarsh::Base::Thread
{
namespace
{

using namespace std::chrono_literals;

// Time for started threads to reach their wait; generous for machines with two cores.
TEST(FLock, IsRecursiveAndTrylockFailsForOtherThreads)
{
    FLock lock("FLock");
    lock.lock();
    // Succeeds because this thread already owns the lock. It counts as a second acquisition, which
    // is why two unlocks follow.
    EXPECT_TRUE(lock.trylock());
    bool otherGotIt = true;
    // Has to run on another thread, since the owner would simply get in again.
    std::thread([&] { otherGotIt = lock.trylock(); }).join();
    EXPECT_FALSE(otherGotIt);
    lock.unlock();
    lock.unlock();
    std::thread(
        [&]
        {
            otherGotIt = lock.trylock();
            // Released on the thread that took it, because ownership belongs to the thread.
            if (otherGotIt) lock.unlock();
        })
        .join();
    EXPECT_TRUE(otherGotIt);
}

TEST(FCondition, SignalsWithoutWaiterCountAsOne)
{
    FCondition event;
    event.signal();
    event.signal();
    // The two signals leave one pending. This wait uses it up, so the next one runs into its
    // timeout.
    EXPECT_TRUE(event.waitTimeout(0));
    EXPECT_FALSE(event.waitTimeout(50));
}

TEST(FCondition, SignalAllWithNobodyWaitingLetsTheNextWaitPass)
{
    FCondition event;
    // With no waiter to release, the call is not lost but leaves one pass behind, just like a
    // single signal.
    event.signalAll();
    EXPECT_TRUE(event.waitTimeout(0));
    EXPECT_FALSE(event.waitTimeout(20));
}

TEST(FCondition, ResetClearsTheSignal)
{
    FCondition event;
    event.signal();
    event.reset();
    EXPECT_FALSE(event.waitTimeout(20));
}

TEST(FCondition, SignalAllReleasesExactlyTheCurrentWaiters)
{
    FCondition event;
    std::atomic<int> arrived{0};
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back(
            [&]
            {
                ++arrived;
                event.wait();
                ++released;
            });
    // A thread not yet waiting would miss the signal and never end: however slowly the
    // threads start, let all three arrive, then give them time for the last few steps.
    EXPECT_TRUE(Testing::becomesTrueWithin(std::chrono::seconds(30), [&] { return arrived.load() == 3; }));
    std::this_thread::sleep_for(Testing::kSettle);
    EXPECT_EQ(0, released.load());
    event.signalAll();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(3, released.load());
    // The three waiters used up the signal, so nothing is left for a later wait.
    EXPECT_FALSE(event.waitTimeout(50));
}

TEST(FCondition, TimeoutLeavesOtherWaitersBlocked)
{
    FCondition event;
    std::atomic<bool> longWaiterDone{false};
    std::thread longWaiter(
        [&]
        {
            event.wait();
            longWaiterDone = true;
        });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.waitTimeout(50));
    // Slightly under the requested 50 ms, to tolerate a timeout that ends a little early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(longWaiterDone.load());
    // Releases the long waiter even if it started late, since a signal without a waiter stays
    // pending.
    event.signal();
    longWaiter.join();
    EXPECT_TRUE(longWaiterDone.load());
}

TEST(FCondition, NegativeTimesOtherThanMinusOneEndAtOnce)
{
    FCondition event;
    for (int32 milliseconds : {-2, -999, -1500})
    {
        auto start = std::chrono::steady_clock::now();
        // These times act like a timeout of zero: false when nothing is pending, and below, with a
        // signal set, true at once.
        EXPECT_FALSE(event.waitTimeout(milliseconds)) << milliseconds;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << milliseconds;
        event.signal();
        EXPECT_TRUE(event.waitTimeout(milliseconds)) << milliseconds;
    }
}

TEST(FRwLock, WriterReentersForReadingAndWriting)
{
    FRwLock lock("rw", 0);
    EXPECT_TRUE(lock.isValid());
    // The owner nests write, read and write again without blocking itself. The three unlocks run
    // in the reverse order, and the other thread's reader gets in only after the last of them.
    lock.writeLock();
    lock.readLock();
    lock.writeLock();

    std::atomic<bool> readerIn{false};
    std::thread reader(
        [&]
        {
            lock.readLock();
            readerIn = true;
            lock.readUnlock();
        });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(readerIn.load());

    lock.writeUnlock();
    lock.readUnlock();
    lock.writeUnlock();
    reader.join();
    EXPECT_TRUE(readerIn.load());
    // Nobody holds the lock any more, yet both try calls are expected to answer false.
    EXPECT_FALSE(lock.tryReadLock());
    EXPECT_FALSE(lock.tryWriteLock());
}

TEST(FRwLock, ReaderBlocksAnotherThreadsWriter)
{
    FRwLock lock;
    lock.readLock();
    std::atomic<bool> writerIn{false};
    std::thread writer(
        [&]
        {
            lock.writeLock();
            writerIn = true;
            lock.writeUnlock();
        });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(writerIn.load());
    // The writer can enter only once this read lock is gone, so the unlock has to come before the
    // join.
    lock.readUnlock();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

TEST(FRwLock, ManyThreadsKeepTheCounterConsistent)
{
    FRwLock lock;
    int value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    // About a third of the passes write, and t shifts which ones, so that readers
                    // and writers mix across the threads.
                    if ((i + t) % 3 == 0)
                    {
                        FWriteGuard guard(lock);
                        // A plain int, protected by nothing but the write guard; overlapping
                        // writers would lose increments and miss the expected sum.
                        ++value;
                    }
                    else
                    {
                        FReadGuard guard(lock);
                        // volatile keeps the read under the read guard from being optimised away.
                        [[maybe_unused]] volatile int seen = value;
                    }
                }
            });
    for (auto& t : threads)
        t.join();
    // Repeats the same condition without threads: 67, 66, 67 and 67 writes, 267 in all.
    int expected = 0;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; ++i)
            expected += (i + t) % 3 == 0;
    EXPECT_EQ(expected, value);
}

TEST(Atomics, ResultsBeforeAndAfter)
{
    int32 counter = 5;
    // Increment, decrement and fetch-add return the value before the change, atomicAdd the value
    // after it. The counter goes 5, 6, 5, 15, 25.
    EXPECT_EQ(5, atomicIncrement(counter));
    EXPECT_EQ(6, atomicDecrement(counter));
    EXPECT_EQ(5, atomicFetchAdd(counter, 10));
    EXPECT_EQ(25, atomicAdd(counter, 10));
    // A mismatch leaves the counter at 25, as the successful swap on the next line shows.
    EXPECT_FALSE(atomicCompareAndSwap32(counter, 1, 2));
    EXPECT_TRUE(atomicCompareAndSwap32(counter, 25, 2));
    EXPECT_EQ(2, counter);
    int a = 0, b = 0;
    int* pointer = &a;
    EXPECT_FALSE(atomicCompareAndSwapPointer(pointer, &b, &b));
    EXPECT_TRUE(atomicCompareAndSwapPointer(pointer, &a, &b));
    EXPECT_EQ(&b, pointer);
}

// The handler is a plain function pointer and cannot capture anything, so the code is passed
// through a global.
int32 lastPanic = 0;
void recordPanic(int32 code)
{
    lastPanic = code;
}

TEST(Panic, HandlerIsReplaceable)
{
    // Returns the handler now in force, not the one it replaced.
    EXPECT_EQ(&recordPanic, setPanicHandler(&recordPanic));
    // Comes back to the caller, because the installed handler returns.
    panic(42);
    EXPECT_EQ(42, lastPanic);
    // Null takes the recording handler out again, so later panics in this process do not end up
    // there.
    EXPECT_NE(&recordPanic, setPanicHandler(nullptr));
}

TEST(PanicDeathTest, DefaultHandlerAborts)
{
    // The statement runs in a child process, so the abort does not end the test run; the text is
    // matched against its error output.
    EXPECT_DEATH(panic(3), "Base Panic 3");
}

TEST(FThreadObjectSlot, HoldsAReferencePerThreadAndReleasesAtThreadEnd)
{
    FThreadObjectSlot slot;
    // Both objects start with one reference, which belongs to the test.
    auto* first = new FObject;
    auto* second = new FObject;
    std::thread(
        [&]
        {
            slot.set(first);
            EXPECT_EQ(first, slot.get());
            // One reference of the test and one of the slot.
            EXPECT_EQ(2, first->getRefCount());
            // Replacing the entry gives back the slot's reference to the first object and takes
            // one on the second.
            slot.set(second);
            EXPECT_EQ(1, first->getRefCount());
            EXPECT_EQ(2, second->getRefCount());
        })
        .join();
    // The thread ended without clearing its entry, so the drop from 2 to 1 comes from the release
    // at thread end.
    EXPECT_EQ(1, second->getRefCount());
    // Entries are per thread, and this thread never set one.
    EXPECT_EQ(nullptr, slot.get());
    first->release();
    second->release();
}

} // namespace
} // namespace Quelmarsh::Base::Thread
