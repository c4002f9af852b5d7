#include "client/rpc/tokenpool.h"

#include "core/referenceimpl.h"
#include "system/threading/futureimpl.h"

#include <deque>
#include <vector>

namespace Quelmarsh::Threading
{
namespace
{

using TokenPromise = Detail::FuturePromiseImpl<uint32>;

class TokenPool final : public Core::ReferenceImpl<ITokenPool>
{
public:
    explicit TokenPool(uint32 capacity) : tokenCount(capacity), threshold(capacity / 2)
    {
        // Token 0 on top, so they are handed out 0, 1, 2, ...
        freeTokens.reserve(capacity);
        for (uint32 token = capacity; token > 0; --token)
            freeTokens.push_back(token - 1);
    }

    uint32 availableCount() override
    {
        MutexGuard guard(*lock);
        return uint32(freeTokens.size());
    }
    uint32 capacity() override { return tokenCount; }
    bool isFull() override
    {
        MutexGuard guard(*lock);
        return freeTokens.size() == tokenCount;
    }
    bool isEmpty() override
    {
        MutexGuard guard(*lock);
        return freeTokens.empty();
    }
    IMutex& getLock() override { return *lock; }

    uint32 acquire(Observer* observer) override
    {
        // The observer is the caller's code: asked outside the lock.
        if (observer && !observer->mayWait()) return tokenCount;
        IPtr<IFuture<uint32>> future;
        {
            MutexGuard guard(*lock);
            if (freeTokens.empty() || !waiters.empty())
            {
                auto promise = owned(TokenPromise::create());
                future = owned(promise->getFuture());
                waiters.push_front(std::move(promise));
            }
            else
            {
                const uint32 token = freeTokens.back();
                freeTokens.pop_back();
                return token;
            }
        }
        if (observer) observer->onWait(true);
        const uint32 token = future->get();
        if (observer) observer->onWait(false);
        return token;
    }

    uint32 giveBack(uint32 token) override
    {
        MutexGuard guard(*lock);
        freeTokens.push_back(token);
        if (freeTokens.size() < threshold || waiters.empty()) return uint32(freeTokens.size());
        serveWaiters();
        return uint32(freeTokens.size());
    }

    uint32 releaseWaiters(Observer* observer) override
    {
        if (!observer || observer->mayWait()) return 0;
        MutexGuard guard(*lock);
        if (waiters.empty()) return 0;
        const auto waiting = uint32(waiters.size());
        serveWaiters();
        // No free token is left for the others: they leave with "no token" rather than
        // a token that someone else still holds.
        while (!waiters.empty())
            handOver(tokenCount);
        return waiting;
    }

    void setThreshold(uint32 value) override
    {
        MutexGuard guard(*lock);
        threshold = value;
    }

private:
    // Free tokens to the oldest waiters while both last. Called with the lock held.
    void serveWaiters()
    {
        while (!freeTokens.empty() && !waiters.empty())
        {
            const uint32 token = freeTokens.back();
            freeTokens.pop_back();
            handOver(token);
        }
    }

    // Completes the oldest waiter with the value and forgets it.
    void handOver(uint32 value)
    {
        IPtr<TokenPromise> oldest = std::move(waiters.back());
        waiters.pop_back();
        oldest->value() = value;
        oldest->complete();
    }

    const uint32 tokenCount;
    uint32 threshold;
    std::vector<uint32> freeTokens;         // the top is the back
    std::deque<IPtr<TokenPromise>> waiters; // newest at the front, oldest at the back
    const std::unique_ptr<Mutex> lock = Mutex::create();
};

} // namespace

IPtr<ITokenPool> createTokenPool(uint32 capacity)
{
    return owned<ITokenPool>(new TokenPool(capacity));
}

} // namespace Quelmarsh::Threading
