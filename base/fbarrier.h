#pragma once

#include "base/ftypes.h"
#include "base/machsemaphore.h"

#include <atomic>

namespace Quelmarsh
{

// A meeting point for a fixed number of threads per cycle. The number may change
// only while no cycle is under way.
class FBarrierBase
{
public:
    explicit FBarrierBase(int32 n) : count(n) {}
    virtual ~FBarrierBase() = default;
    FBarrierBase(const FBarrierBase&) = delete;
    FBarrierBase& operator=(const FBarrierBase&) = delete;

    virtual void setCount(int32 n) { count = n; }
    virtual void wait() = 0;

protected:
    int32 count;
    std::atomic<int32> entering{0};
    Base::Thread::MachSemaphore releaseSemaphore{0};
    Base::Thread::MachSemaphore gateSemaphore{0};
    int32 arrived = 0; // changed only by the thread inside the gate
};

// Blocks each thread until n threads have called wait; the n-th returns at once and
// releases the others. A released thread that waits again belongs to the next cycle.
class FBarrier : public FBarrierBase
{
public:
    using FBarrierBase::FBarrierBase;
    void wait() override;
};

// Base of the barriers whose threads spin for a while before they block.
class FSpinBarrierBase : public FBarrierBase
{
public:
    // blockingBudget: how many threads of each cycle block at once instead of spinning.
    FSpinBarrierBase(int32 n, int32 blockingBudget);

    // Changes the budget now and for the following cycles.
    void setBlockingBudget(int32 budget);

protected:
    // Takes one unit of the cycle's blocking budget; false when none is left.
    bool takeBlockingBudget();
    // Counts the caller among the cycle's blockers and leaves the spinning threads.
    void decideToBlock();
    // Passes the blocking gate and waits there until the cycle's closer has come
    // through it together with every thread that chose to block.
    void blockInGate(bool isCloser);

    std::atomic<int32> gateEntering{0};
    std::atomic<int32> active;
    std::atomic<int32> blockers{0};
    std::atomic<int32> spinningAllowed{1};
    std::atomic<int32> blockingBudget;
    std::atomic<bool> givenUp{false};
    int32 configuredBlockingBudget;
    bool closerArrived = false; // changed only by the thread inside the gate
};

// Counts jobs of a cycle.
class FJobCountBarrierBase
{
public:
    virtual ~FJobCountBarrierBase() = default;

    void setExpected(int32 jobs) { expected.store(jobs); }
    // Counts one finished job; answers the count before.
    int32 jobDone() { return done.fetch_add(1); }
    bool allDone() const { return done.load() >= expected.load(); }
    virtual void reset() { done.store(0); }

protected:
    std::atomic<int32> expected{0};
    std::atomic<int32> done{0};
};

// The n threads of a cycle finish their jobs and wait until every expected job is
// done: a waiting thread spins for a time that grows with n (bounded by the minimum
// and maximum), then blocks; the first thread that finds all jobs done ends the cycle.
// Every job must be counted by a thread that calls wait afterwards.
class FJobCountSpinBarrier : public FSpinBarrierBase, public FJobCountBarrierBase
{
public:
    // Times in microseconds. Calibrates the pause loop on first use (about one second).
    FJobCountSpinBarrier(int32 n, uint64 minSpinMicros, uint64 maxSpinMicros, uint64 perThreadSpinMicros);

    void setCount(int32 n) override;
    void wait() override;

private:
    void computeSpinLoops();
    // Spins until the cycle closes (true) or the caller has to block (false).
    bool spinUntilClosed();
    void closeCycle();
    void leave();

    int64 spinLoops = 0;
    const uint64 minSpinMicros;
    const uint64 maxSpinMicros;
    const uint64 perThreadSpinMicros;
    std::atomic<int32> closing{0};
};

} // namespace Quelmarsh
