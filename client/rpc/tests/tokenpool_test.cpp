#include "client/rpc/tokenpool.h"

#include "client/rpc/tests/rpc_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Quelmarsh::Threading
{
namespace
{

using RPC::Testing::Signal;

// Says whether the caller may wait and raises a signal when its wait begins.
class TestObserver final : public ITokenPool::Observer
{
public:
    explicit TestObserver(bool allowWait = true) : allowWait(allowWait) {}
    bool mayWait() override { return allowWait; }
    void onWait(bool waiting) override
    {
        if (waiting) waitBegan.raise();
    }
    Signal waitBegan;

private:
    bool allowWait;
};

// A caller on its own thread that has begun to wait for a token.
struct Waiter
{
    explicit Waiter(ITokenPool& pool)
    {
        thread = std::thread(
            [this, &pool]
            {
                token = pool.acquire(&observer);
                done.raise();
            });
        EXPECT_TRUE(observer.waitBegan.wait());
    }
    ~Waiter() { thread.join(); }
    uint32 result()
    {
        EXPECT_TRUE(done.wait());
        return token;
    }

    TestObserver observer;
    Signal done;
    std::atomic<uint32> token{~0u};
    std::thread thread;
};

std::vector<uint32> takeAll(ITokenPool& pool)
{
    std::vector<uint32> taken;
    for (uint32 i = 0; i < pool.capacity(); ++i)
        taken.push_back(pool.acquire(nullptr));
    return taken;
}

TEST(TokenPool, HandsOutTokensInOrderAndCountsThem)
{
    auto pool = createTokenPool(128);
    EXPECT_TRUE(pool->isFull());
    const auto taken = takeAll(*pool);
    for (uint32 i = 0; i < 128; ++i)
        EXPECT_EQ(i, taken[i]);
    EXPECT_TRUE(pool->isEmpty());
    EXPECT_EQ(1u, pool->giveBack(77));
    EXPECT_EQ(77u, pool->acquire(nullptr)); // the last one back is the next one out

    auto none = createTokenPool(0);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_TRUE(none->isFull());
}

TEST(TokenPool, ObserverThatMayNotWaitGetsTheCapacityAtOnce)
{
    auto pool = createTokenPool(128);
    TestObserver refusing(false);
    EXPECT_EQ(128u, pool->acquire(&refusing)); // even with every token free
    takeAll(*pool);
    EXPECT_EQ(128u, pool->acquire(&refusing));
    EXPECT_FALSE(refusing.waitBegan.isRaised());
}

TEST(TokenPool, WaitersAreServedOldestFirstOnceHalfTheTokensAreBack)
{
    auto pool = createTokenPool(128);
    takeAll(*pool);
    Waiter first(*pool);
    Waiter second(*pool);

    for (uint32 token = 0; token < 63; ++token)
        EXPECT_EQ(token + 1, pool->giveBack(token));
    EXPECT_FALSE(first.done.isRaised());
    EXPECT_EQ(63u, pool->availableCount()); // nobody took one

    // The 64th serves both waiters from the top of the free tokens.
    EXPECT_EQ(62u, pool->giveBack(63));
    EXPECT_EQ(63u, first.result());
    EXPECT_EQ(62u, second.result());
}

TEST(TokenPool, NewcomerQueuesBehindWaitersThoughATokenIsFree)
{
    auto pool = createTokenPool(128);
    takeAll(*pool);
    Waiter first(*pool);
    EXPECT_EQ(1u, pool->giveBack(5));
    Waiter newcomer(*pool); // begins to wait: constructing it checks that
    EXPECT_EQ(1u, pool->availableCount());

    for (uint32 token = 6; token < 69; ++token)
        pool->giveBack(token);
    EXPECT_EQ(68u, first.result());
    EXPECT_EQ(67u, newcomer.result());
}

TEST(TokenPool, ReleasingWaitersNeverHandsOutAHeldToken)
{
    const struct
    {
        uint32 freeBefore; // tokens back before the waiters are released
        uint32 firstGets;
    } cases[] = {{0, 128}, {1, 0}};
    for (const auto& c : cases)
    {
        auto pool = createTokenPool(128);
        takeAll(*pool);
        Waiter first(*pool);
        Waiter second(*pool);
        for (uint32 token = 0; token < c.freeBefore; ++token)
            pool->giveBack(token);

        TestObserver mayWait(true);
        EXPECT_EQ(0u, pool->releaseWaiters(&mayWait));
        TestObserver refusing(false);
        EXPECT_EQ(2u, pool->releaseWaiters(&refusing)) << c.freeBefore;
        EXPECT_EQ(c.firstGets, first.result());
        EXPECT_EQ(128u, second.result()); // no token left for it: none given
        EXPECT_EQ(0u, pool->availableCount());
        EXPECT_EQ(0u, pool->releaseWaiters(&refusing)); // nobody waits any more
    }
}

TEST(TokenPool, ManyThreadsNeverHoldOneTokenTwice)
{
    // More threads than tokens, so that callers wait and are served in batches.
    auto pool = createTokenPool(4);
    std::vector<std::atomic<int>> holders(4);
    std::atomic<bool> clash{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < 500; ++round)
                {
                    const uint32 token = pool->acquire(nullptr);
                    if (holders[token].fetch_add(1) != 0) clash = true;
                    holders[token].fetch_sub(1);
                    pool->giveBack(token);
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(clash);
    EXPECT_TRUE(pool->isFull());
}

} // namespace
} // namespace Quelmarsh::Threading
