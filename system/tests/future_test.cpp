/*
 * Exercises promises, futures and barriers, partly across threads. Completing a promise runs the
 * continuations in the order they were added, on the completing thread, and get() on another
 * thread returns only after them. The first completion counts and later ones change nothing. A
 * promise released without completing ends its future too, with a default value and without
 * running continuations, while a barrier completes when its last reference is released. Results
 * are mostly plain locals captured by reference, so the tests join their threads before reading
 * them.
 */
#include "system/threading/futureimpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Quelmarsh::Threading
{
namespace
{

using namespace std::chrono_literals;
using Detail::FutureBarrierImpl;
using Detail::FuturePromiseImpl;

// Holds one reference to each side, so a test can drop the promise and keep the future.
template <class T>
struct PromiseAndFuture
{
    IPtr<IFuturePromise<T>> promise = owned<IFuturePromise<T>>(FuturePromiseImpl<T>::create());
    // Initialised after promise, which it calls, so the order of the two members matters.
    // getFuture() answers a reference that is already counted, and owned() takes it over.
    IPtr<IFuture<T>> future = owned(promise->getFuture());
};

TEST(Future, ContinuationsRunInOrderOnTheCompletingThread)
{
    PromiseAndFuture<bool> pair;
    std::vector<int> order;
    std::vector<ThreadId> threads;
    pair.future->then(
        [&](const bool& value)
        {
            // The digit tells which continuation ran; a minus sign would show that it was given
            // false.
            order.push_back(value ? 1 : -1);
            threads.push_back(currentThreadId());
        });
    pair.future->then(
        [&](const bool& value)
        {
            order.push_back(value ? 2 : -2);
            threads.push_back(currentThreadId());
        });
    EXPECT_TRUE(order.empty());

    ThreadId completer = 0;
    // Joined at once, so the vectors need no lock: the test reads them after the completing thread
    // has ended.
    std::thread(
        [&]
        {
            completer = currentThreadId();
            const bool value = true;
            pair.promise->setValue(&value);
        })
        .join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(threads, (std::vector<ThreadId>{completer, completer}));
    EXPECT_TRUE(pair.future->get());
    EXPECT_TRUE(pair.future->isKept());
    EXPECT_TRUE(pair.future->isValid());
}

TEST(Future, ThenAfterCompletionRunsBeforeReturning)
{
    PromiseAndFuture<uint32> pair;
    // The two-step form of setValue(): the value is filled in place, and complete() then hands it
    // out.
    pair.promise->value() = 42;
    pair.promise->complete();
    uint32 seen = 0;
    ThreadId ranOn = 0;
    // The future is already complete, so the continuation runs inside then() on the calling
    // thread.
    pair.future->then(
        [&](const uint32& value)
        {
            seen = value;
            ranOn = currentThreadId();
        });
    EXPECT_EQ(seen, 42u);
    EXPECT_EQ(ranOn, currentThreadId());
}

TEST(Future, WaitWithAndWithoutLimit)
{
    PromiseAndFuture<uint8> pair;
    // A limit of 0 asks for the state without waiting.
    EXPECT_FALSE(pair.future->wait(0));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(pair.future->wait(30));
    // The bound lies 5 ms below the limit of 30, so a wait that ends slightly early still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 25ms);
    const uint8 value = 9;
    pair.promise->setValue(&value);
    EXPECT_TRUE(pair.future->wait(kWaitForever));
    EXPECT_TRUE(pair.future->wait(0));
    EXPECT_EQ(pair.future->get(), 9);
}

TEST(Future, AContinuationsGetDoesNotBlock)
{
    PromiseAndFuture<uint64> pair;
    uint64 seen = 0;
    bool waited = false;
    IFuture<uint64>* future = pair.future.get();
    future->then(
        [&](const uint64&)
        {
            // The completion is still under way here. If wait() or get() waited for the
            // continuations to finish, this one would wait for itself and hang.
            waited = future->wait(kWaitForever);
            seen = future->get();
        });
    // 2 to the power of 40 doesn't fit in 32 bits, so a value cut short on its way would show.
    const uint64 value = 1ull << 40;
    pair.promise->setValue(&value);
    EXPECT_TRUE(waited);
    EXPECT_EQ(seen, value);
}

TEST(Future, GetElsewhereReturnsOnlyAfterASlowContinuation)
{
    PromiseAndFuture<bool> pair;
    std::atomic<bool> continuationDone{false};
    pair.future->then(
        [&](const bool&)
        {
            // Stretches the time between setting the value and finishing the continuation. A get()
            // that returned as soon as the value was there would read false.
            std::this_thread::sleep_for(100ms);
            continuationDone = true;
        });
    bool sawDone = false;
    std::thread reader(
        [&]
        {
            pair.future->get();
            sawDone = continuationDone;
        });
    std::thread completer(
        [&]
        {
            const bool value = true;
            pair.promise->setValue(&value);
        });
    reader.join();
    completer.join();
    EXPECT_TRUE(sawDone);
}

TEST(Future, APromiseReleasedWithoutValueLeavesTheFutureAbandoned)
{
    PromiseAndFuture<bool> pair;
    bool ran = false;
    pair.future->then([&](const bool&) { ran = true; });
    std::thread waiter([&] { EXPECT_TRUE(pair.future->wait(kWaitForever)); });
    // Gives the waiter time to block, so that the release has to wake it; the expected results are
    // the same if it comes late.
    std::this_thread::sleep_for(20ms);
    // Drops the last reference to the promise, which ends the future: wait() answers true from
    // then on, and isKept() false.
    pair.promise = nullptr;
    waiter.join();

    EXPECT_TRUE(pair.future->wait(0));
    EXPECT_FALSE(pair.future->get());
    EXPECT_FALSE(pair.future->isKept());
    // On an abandoned future then() neither runs the continuation at once nor keeps it for later.
    pair.future->then([&](const bool&) { ran = true; });
    EXPECT_FALSE(ran);

    PromiseAndFuture<uint32> number;
    number.promise = nullptr;
    EXPECT_EQ(number.future->get(), 0u);

    // A value filled in but never completed is not what the future answers.
    PromiseAndFuture<uint64> filled;
    filled.promise->value() = 99;
    filled.promise = nullptr;
    EXPECT_FALSE(filled.future->isKept());
    EXPECT_EQ(filled.future->get(), 0u);
}

TEST(Future, ASecondSetValueKeepsTheFirst)
{
    PromiseAndFuture<uint32> pair;
    int runs = 0;
    pair.future->then([&](const uint32&) { ++runs; });
    const uint32 first = 5;
    const uint32 second = 6;
    pair.promise->setValue(&first);
    pair.promise->setValue(&second);
    // complete() is also without effect by now: the value stays 5 and the continuation has run
    // once.
    pair.promise->complete();
    EXPECT_EQ(pair.future->get(), 5u);
    EXPECT_EQ(runs, 1);
}

TEST(Future, SetValueRacingWithReadersIsSafe)
{
    PromiseAndFuture<uint64> pair;
    std::vector<std::thread> threads;
    std::atomic<int> consistent{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&]
            {
                // Blocks until one of the two setters has won. Either value is right; a 0 or a
                // mixture would not be counted.
                const uint64 seen = pair.future->get();
                if (seen == 1 || seen == 2) ++consistent;
            });
    // Each thread captures its own copy of value, because the loop variable may be gone before the
    // thread runs.
    for (const uint64 value : {1ull, 2ull})
        threads.emplace_back([&pair, value] { pair.promise->setValue(&value); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(consistent, 4);
}

TEST(Future, AThrowingContinuationStillCompletesTheFuture)
{
    PromiseAndFuture<bool> pair;
    pair.future->then([](const bool&) { throw std::runtime_error("continuation failed"); });
    const bool value = true;
    // The exception stays inside the completion: the caller of setValue() doesn't see it, and the
    // future still keeps its value.
    EXPECT_NO_THROW(pair.promise->setValue(&value));
    EXPECT_TRUE(pair.future->wait(0));
    EXPECT_TRUE(pair.future->get());
}

TEST(Future, VoidFuturesCompleteAndContinue)
{
    PromiseAndFuture<void> pair;
    int runs = 0;
    pair.future->then([&] { ++runs; });
    EXPECT_FALSE(pair.future->wait(0));
    // There is no value to point to, so null is passed and this only completes the future.
    pair.promise->setValue(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(pair.future->wait(0));
    pair.future->then([&] { ++runs; });
    EXPECT_EQ(runs, 2);

    PromiseAndFuture<void> waited;
    std::thread completer([&] { waited.promise->complete(); });
    // The promise can be waited on as well; this returns once the other thread has completed it.
    waited.promise->waitForever();
    completer.join();
    EXPECT_TRUE(waited.future->wait(0));
}

TEST(Future, BarrierCompletesWithTheLastValueWhenTheLastHolderLetsGo)
{
    // Starts with one reference. The two added below are for the threads, which makes three with
    // the test's own.
    auto* barrier = FutureBarrierImpl<uint32>::create();
    EXPECT_EQ(barrier->addRef(), 2);
    EXPECT_EQ(barrier->addRef(), 3);
    // The future is counted apart from the barrier, whose count stays at 3 and then falls to 2, 1
    // and 0.
    IPtr<IFuture<uint32>> future = owned(barrier->getFuture());
    uint32 continued = 0;
    future->then([&](const uint32& value) { continued = value; });

    std::thread(
        [barrier]
        {
            // Stores the value without completing. The threads run one after the other, so the 7
            // replaces the 5.
            barrier->setValue(5);
            EXPECT_EQ(barrier->release(), 2);
        })
        .join();
    std::thread(
        [barrier]
        {
            barrier->setValue(7);
            EXPECT_EQ(barrier->release(), 1);
        })
        .join();
    EXPECT_FALSE(future->wait(0));
    EXPECT_EQ(continued, 0u);
    EXPECT_EQ(barrier->value(), 7u);

    // The last release completes the future and runs the continuation with 7 before it returns;
    // the barrier must not be used afterwards.
    EXPECT_EQ(barrier->release(), 0);
    EXPECT_TRUE(future->wait(0));
    EXPECT_EQ(future->get(), 7u);
    EXPECT_EQ(continued, 7u);
}

TEST(Future, ReferenceCountsFollowTheToolkitRules)
{
    auto* promise = FuturePromiseImpl<bool>::create();
    EXPECT_EQ(promise->addRef(), 2);
    EXPECT_EQ(promise->release(), 1);
    IFuture<bool>* future = promise->getFuture();
    EXPECT_EQ(future->addRef(), 3); // promise, caller, this one
    EXPECT_EQ(future->release(), 2);
    // The promise gives up its own reference to the future as it goes, so that count falls from 2
    // to 1 and the next release reaches 0.
    EXPECT_EQ(promise->release(), 0);
    EXPECT_EQ(future->release(), 0);
}

} // namespace
} // namespace Quelmarsh::Threading
