/*
 * Holds the program's exit status behind one mutex and lets threads wait for it. The first
 * terminate stores the status, then wakes blocked waiters and the front end's loop.
 */
#include "uninstaller/application.h"

namespace Quelmarsh::Wendrake
{

void Application::terminate(int exitStatus)
{
    {
        std::lock_guard lock(mutex);
        if (status) return;
        status = exitStatus;
    }
    ended.notify_all();
    // Called without the lock: a waker that asks for terminationStatus would otherwise block on
    // the same mutex.
    if (wake) wake();
}

std::optional<int> Application::terminationStatus() const
{
    std::lock_guard lock(mutex);
    return status;
}

int Application::waitForTermination()
{
    std::unique_lock lock(mutex);
    ended.wait(lock, [this] { return status.has_value(); });
    return *status;
}

std::optional<int> Application::waitForTermination(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex);
    ended.wait_for(lock, limit, [this] { return status.has_value(); });
    return status;
}

} // namespace Quelmarsh::Wendrake
