#pragma once

#include "base/platform/runloop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Quelmarsh::Testing
{

// Runs the main run loop on the calling thread until something stops it; false when a
// watchdog had to stop it after the limit, so a hang fails the test instead of the run.
inline bool runMainLoopWithin(std::chrono::seconds limit)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool loopEnded = false;
    bool timedOut = false;
    std::thread watchdog(
        [&]
        {
            std::unique_lock hold(mutex);
            if (!ended.wait_for(hold, limit, [&] { return loopEnded; }))
            {
                timedOut = true;
                Platform::RunLoop::main().stop();
            }
        });
    Platform::RunLoop::main().run();
    {
        std::lock_guard hold(mutex);
        loopEnded = true;
    }
    ended.notify_one();
    watchdog.join();
    return !timedOut;
}

} // namespace Quelmarsh::Testing
