#pragma once

#include "system/threading/thread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>

namespace Quelmarsh::Zentrome
{

// The server's thread "Healthmonitor": while running, it waits a second, looks whether
// "Zentrome.crash" exists (nothing uses the answer) and runs one monitoring pass. The
// running flag is true from construction; it is tested before the first wait and after
// every pass. A stop ends the wait at once, so it waits only for a pass under way.
class HealthMonitor
{
public:
    static constexpr int32 kPassInterval = 1000; // ms

    using Pass = std::function<void()>;

    HealthMonitor() = default;
    // Stops and joins the thread.
    ~HealthMonitor();
    HealthMonitor(const HealthMonitor&) = delete;
    HealthMonitor& operator=(const HealthMonitor&) = delete;

    // Makes and starts the thread with priority level 0. False when a thread was
    // started already (two loops would share one flag and only one be joined) or the
    // system refuses a thread.
    bool start(Pass pass);
    // Clears the running flag and waits for the thread's end.
    void stop();
    bool isRunning() const { return running.load(); }

private:
    void loop(const Pass& pass);
    // Waits the interval; false, at once, when the monitor is stopping.
    bool waitInterval();

    std::atomic<bool> running{true};
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::unique_ptr<Threading::Thread> thread;
};

} // namespace Quelmarsh::Zentrome
