#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "core/ireference.h"
#include "system/threading/mutex.h"

namespace Quelmarsh::Threading
{

// A fixed set of small tokens, 0 to capacity - 1, for callers that must take turns:
// a caller takes a token and gives it back when done, and waits while none is free.
// Waiting callers are served in the order they began to wait, never overtaken by a
// newcomer, and only once at least `threshold` tokens are free again, so that they
// wake in batches. Every operation may be called from any thread.
class ITokenPool : public Core::IReference
{
public:
    // Asked by the acquiring thread, outside the pool's lock.
    class Observer
    {
    public:
        virtual ~Observer() = default;
        // False: the caller may not wait, and acquire answers the capacity at once.
        virtual bool mayWait() = 0;
        // True when a wait begins, false when it has ended.
        virtual void onWait(bool waiting) = 0;
    };

    virtual uint32 availableCount() = 0;
    virtual uint32 capacity() = 0;
    // Every token is free.
    virtual bool isFull() = 0;
    // No token is free.
    virtual bool isEmpty() = 0;
    virtual IMutex& getLock() = 0;
    // A token, waiting without limit while none is free. The capacity (not a token,
    // never to be given back) when the observer may not wait, or when the waiters were
    // released while this caller waited. The observer may be null.
    virtual uint32 acquire(Observer* observer) = 0;
    // The number of free tokens left once the waiters were served.
    virtual uint32 giveBack(uint32 token) = 0;
    // When the observer may not wait: serves the oldest waiters with the free tokens
    // and sends every further waiter away with the capacity. Answers how many callers
    // were waiting; 0 when the observer may wait or nobody waits.
    virtual uint32 releaseWaiters(Observer* observer) = 0;
    // The number of free tokens that must be reached before waiters are served.
    virtual void setThreshold(uint32 threshold) = 0;
};

// A pool with every token free and threshold capacity / 2. Capacity 0 makes a pool
// without tokens, whose callers wait for ever.
IPtr<ITokenPool> createTokenPool(uint32 capacity);

} // namespace Quelmarsh::Threading
