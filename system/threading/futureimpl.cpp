/*
 * Implements the signal on which future waiters block, and instantiates the future, promise and
 * barrier templates for the supported types. Completion or abandonment calls set; the flag never
 * returns to false, so later waits pass at once.
 */
#include "system/threading/futureimpl.h"

#include <chrono>

namespace Quelmarsh::Threading::Detail
{

void ReadySignal::set()
{
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // its test and its sleep.
        std::lock_guard lock(mutex);
        ready = true;
    }
    changed.notify_all();
}

bool ReadySignal::wait(Milliseconds timeout)
{
    // Beyond a century a limit makes no difference, and larger ones would overflow
    // the clock's arithmetic.
    constexpr Milliseconds kLongestLimit = 100LL * 365 * 24 * 60 * 60 * 1000;
    std::unique_lock lock(mutex);
    // Negative limits other than kWaitForever count as 0 and merely poll: -5 answers the flag as
    // it stands.
    if (timeout == kWaitForever || timeout > kLongestLimit)
    {
        changed.wait(lock, [this] { return ready; });
        return true;
    }
    // steady_clock waits run on CLOCK_MONOTONIC.
    return changed.wait_for(lock, std::chrono::milliseconds(timeout < 0 ? 0 : timeout),
                            [this] { return ready; });
}

// The void future and promise are full specialisations, so only their bases are instantiated here.
template class FutureImplBase<void>;
template class FutureImplBase<bool>;
template class FutureImplBase<uint8>;
template class FutureImplBase<uint32>;
template class FutureImplBase<uint64>;
template class FutureImpl<bool>;
template class FuturePromiseBase<void>;
template class FuturePromiseBase<bool>;
template class FuturePromiseBase<uint8>;
template class FuturePromiseBase<uint32>;
template class FuturePromiseBase<uint64>;
template class FutureImpl<uint8>;
template class FutureImpl<uint32>;
template class FutureImpl<uint64>;
template class FuturePromiseImpl<bool>;
template class FuturePromiseImpl<uint8>;
template class FuturePromiseImpl<uint32>;
template class FuturePromiseImpl<uint64>;
template class FutureBarrierImpl<bool>;
template class FutureBarrierImpl<uint8>;
template class FutureBarrierImpl<uint32>;
template class FutureBarrierImpl<uint64>;

} // namespace Quelmarsh::Threading::Detail
