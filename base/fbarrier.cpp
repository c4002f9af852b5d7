#include "base/fbarrier.h"

#include "base/fbarrierspin.h"

#include <algorithm>

namespace Quelmarsh
{

void FBarrier::wait()
{
    if (entering.fetch_add(1) > 0) gateSemaphore.wait(-1); // another thread is inside the gate
    if (++arrived < count)
    {
        // Registered on the release semaphore before the next thread may enter.
        releaseSemaphore.signalAndWait(gateSemaphore);
        return;
    }
    arrived = 0;
    // Released while still holding the gate: a thread of the next cycle cannot yet
    // wait on the release semaphore and be let through with this one.
    releaseSemaphore.signal(0);
    entering.store(0);
}

FSpinBarrierBase::FSpinBarrierBase(int32 n, int32 budget)
    : FBarrierBase(n), active(n - 1), blockingBudget(budget), configuredBlockingBudget(budget)
{
}

void FSpinBarrierBase::setBlockingBudget(int32 budget)
{
    configuredBlockingBudget = budget;
    blockingBudget.store(budget);
}

bool FSpinBarrierBase::takeBlockingBudget()
{
    int32 left = blockingBudget.load();
    while (left > 0)
        if (blockingBudget.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

void FSpinBarrierBase::decideToBlock()
{
    // Counted as a blocker before no longer counting as active: the closer waits for
    // the active count to drop to 0 and then knows every blocker.
    blockers.fetch_add(1);
    active.fetch_sub(1);
}

void FSpinBarrierBase::blockInGate(bool isCloser)
{
    if (gateEntering.fetch_add(1) > 0) gateSemaphore.wait(-1);
    ++arrived;
    if (isCloser) closerArrived = true;
    if (!closerArrived || arrived < blockers.load())
    {
        releaseSemaphore.signalAndWait(gateSemaphore);
        return;
    }
    arrived = 0;
    closerArrived = false;
    blockers.store(0);
    releaseSemaphore.signal(0);
    gateEntering.store(0);
}

FJobCountSpinBarrier::FJobCountSpinBarrier(int32 n, uint64 minSpinMicros, uint64 maxSpinMicros,
                                           uint64 perThreadSpinMicros)
    : FSpinBarrierBase(n, 0), minSpinMicros(minSpinMicros), maxSpinMicros(maxSpinMicros),
      perThreadSpinMicros(perThreadSpinMicros)
{
    active.store(0);
    computeSpinLoops();
}

void FJobCountSpinBarrier::setCount(int32 n)
{
    FSpinBarrierBase::setCount(n);
    computeSpinLoops();
}

void FJobCountSpinBarrier::computeSpinLoops()
{
    const uint64 wanted = static_cast<uint64>(std::max(count, 0)) * perThreadSpinMicros;
    spinLoops = spinLoopsFor(std::clamp(wanted, minSpinMicros, std::max(minSpinMicros, maxSpinMicros)));
}

void FJobCountSpinBarrier::wait()
{
    active.fetch_add(1);
    if (allDone())
    {
        active.fetch_sub(1);
        int32 open = 0;
        if (closing.compare_exchange_strong(open, 1)) closeCycle();
        leave();
        return;
    }
    if (takeBlockingBudget() || !spinUntilClosed())
    {
        decideToBlock();
        blockInGate(false);
    }
    leave();
}

bool FJobCountSpinBarrier::spinUntilClosed()
{
    for (int64 loopsLeft = spinLoops;; --loopsLeft)
    {
        if (!spinningAllowed.load())
        {
            active.fetch_sub(1);
            return true;
        }
        if (loopsLeft <= 0)
        {
            givenUp.store(true); // the others of this cycle block at once
            return false;
        }
        if (givenUp.load()) return false;
        spinPause();
    }
}

void FJobCountSpinBarrier::closeCycle()
{
    spinningAllowed.store(0);
    while (active.load() > 0)
        spinPause();
    spinningAllowed.store(1);
    // Every thread that chose to block is counted by now.
    if (blockers.load() > 0)
    {
        blockers.fetch_add(1);
        blockInGate(true);
    }
}

void FJobCountSpinBarrier::leave()
{
    if (entering.fetch_add(1) + 1 < count) return;
    entering.store(0);
    active.store(0);
    blockingBudget.store(configuredBlockingBudget);
    givenUp.store(false);
    reset();
    closing.store(0);
}

} // namespace Quelmarsh
