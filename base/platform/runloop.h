#pragma once

#include "base/ftypes.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace Quelmarsh::Platform
{

// What a run-loop timer fires. The loop keeps the target alive while it fires it, so
// that a removal and a release on another thread never free it under the loop.
class IRunLoopTimerTarget
{
public:
    // Called under the loop's lock before each firing; false skips the firing (the
    // target is going away). After true, releaseAfterFiring follows the firing.
    virtual bool retainForFiring() = 0;
    virtual void fire() = 0;
    virtual void releaseAfterFiring() = 0;

protected:
    ~IRunLoopTimerTarget() = default;
};

// An event loop on epoll: one timerfd (monotonic clock) per timer and an eventfd that
// wakes it for posted jobs and for stop. Posting, stopping and adding or removing
// timers work from any thread; jobs and timers run on the thread inside run.
class RunLoop
{
public:
    using TimerId = uint64;
    using Job = std::function<void()>;

    // The process's main run loop; the thread that runs it is the main thread.
    static RunLoop& main();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Runs jobs and timers until stop; false at once when another thread runs the loop
    // or the system refused the loop's descriptors.
    bool run();
    // Makes the running loop return after the job or timer at hand; with no loop
    // running, the next run returns at once.
    void stop();
    // Runs the job on the loop's thread, after the jobs posted before it.
    void post(Job job);

    // A timer first firing firstNanos from now, then every repeatNanos (0: once).
    // Firings missed while the loop did not run are not replayed. 0 when the system
    // refuses the timer.
    TimerId addTimer(uint64 firstNanos, uint64 repeatNanos, IRunLoopTimerTarget* target);
    // After this returns the loop starts no further firing of the timer.
    void removeTimer(TimerId id);

    // True on the thread inside run.
    bool isLoopThread() const;

private:
    struct TimerEntry;

    void wake();
    void runPostedJobs();
    void fireTimer(TimerId id);

    int epollFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<std::thread::id> loopThread{};

    std::mutex mutex; // guards what follows
    std::deque<Job> jobs;
    std::unordered_map<TimerId, std::shared_ptr<TimerEntry>> timers;
    TimerId nextTimerId = 1;
};

} // namespace Quelmarsh::Platform
