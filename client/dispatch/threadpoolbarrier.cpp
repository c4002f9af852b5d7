/*
 * Parks a group of threads at two gates used in turn. wake closes the gate for new arrivals before
 * it opens the one that holds the sleepers, so a released thread has to wait again on its next
 * round.
 */
#include "client/dispatch/threadpoolbarrier.h"

namespace Quelmarsh::Dispatcher::Detail
{

void ThreadPoolBarrier::reset()
{
    members = 0;
    mask = 0;
    state.store(0);
    // Both gates are open before the first start and after a stop.
    phase.store(0);
    gates[0].close();
}

uint32 ThreadPoolBarrier::join()
{
    // Needs fewer than 32 members so far, or the shift leaves the 32-bit range.
    const uint32 bit = uint32{1} << members;
    mask |= bit;
    ++members;
    return bit;
}

void ThreadPoolBarrier::wake()
{
    const uint32 current = phase.load();
    phase.store(1 - current);
    gates[1 - current].close();
    gates[current].open();
}

void ThreadPoolBarrier::stop()
{
    state.fetch_or(kStopBit);
    gates[phase.load()].open();
}

bool ThreadPoolBarrier::fallAsleep(uint32 bit)
{
    return (state.fetch_and(~uint64{bit}) & kStopBit) == 0;
}

void ThreadPoolBarrier::waitForWake()
{
    gates[phase.load()].pass();
}

bool ThreadPoolBarrier::wakeUp(uint32 bit)
{
    uint64 current = state.load();
    do
    {
        // Checked again after each failed exchange, so no member is marked awake once the stop bit
        // is set.
        if (current & kStopBit) return false;
    } while (!state.compare_exchange_weak(current, current | bit));
    return true;
}

ThreadPoolBarrier::Awake ThreadPoolBarrier::awake() const
{
    const uint64 bits = state.load() & ~kStopBit;
    if (bits == 0) return kNoneAwake;
    return bits == mask ? kAllAwake : kSomeAwake;
}

} // namespace Quelmarsh::Dispatcher::Detail
