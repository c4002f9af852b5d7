/*
 * Sleepers wait on a condition variable until the gate is open or its generation differs from the
 * one they saw on arrival.
 */
#include "client/dispatch/platform/gate.h"

namespace Quelmarsh::Dispatcher::Platform
{

void Gate::close()
{
    const std::lock_guard guard(mutex);
    closed = true;
}

void Gate::open()
{
    {
        const std::lock_guard guard(mutex);
        closed = false;
        ++generation;
    }
    opened.notify_all();
}

void Gate::pass()
{
    std::unique_lock guard(mutex);
    const uint64 arrival = generation;
    opened.wait(guard, [&] { return !closed || generation != arrival; });
}

} // namespace Quelmarsh::Dispatcher::Platform
