/*
 * Lets the main thread sleep until another thread sets a flag, then runs the queued jobs.
 */
#include "uninstaller/mainqueue.h"

namespace Quelmarsh::Wendrake
{

void WaitingMainQueue::wake()
{
    {
        std::lock_guard lock(mutex);
        pending = true;
    }
    woken.notify_all();
}

bool WaitingMainQueue::runPending(std::chrono::milliseconds limit)
{
    {
        std::unique_lock lock(mutex);
        if (!woken.wait_for(lock, limit, [this] { return pending; })) return false;
        // Cleared before the jobs run, so that a wake during processAll is kept for the next call.
        pending = false;
    }
    queue.processAll();
    return true;
}

} // namespace Quelmarsh::Wendrake
