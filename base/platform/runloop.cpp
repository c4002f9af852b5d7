/*
 * Waits in epoll on one thread and runs posted jobs and timer targets there. Each epoll
 * registration carries a 64-bit tag, 0 for the eventfd and the timer id otherwise, and run uses it
 * to choose runPostedJobs or fireTimer. Other threads change the job queue and the timer map under
 * the mutex; post and stop also write to the eventfd to end the wait. Jobs and fire run with the
 * mutex released, so they may post or change timers themselves.
 */
#include "base/platform/runloop.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Quelmarsh::Platform
{

namespace
{

// Timer ids start at 1, so 0 tags the wake descriptor's events.
constexpr uint64 kWakeTag = 0;
constexpr int kEventBatch = 16;

// Splits the time so that tv_nsec stays below one second, as timerfd_settime requires: 1500000000
// becomes 1 s and 500000000 ns.
timespec toTimespec(uint64 nanos)
{
    timespec result{};
    result.tv_sec = static_cast<time_t>(nanos / 1000000000u);
    result.tv_nsec = static_cast<long>(nanos % 1000000000u);
    return result;
}

} // namespace

// Owns the timer's descriptor. It is shared so that a firing under way keeps the entry alive after
// removeTimer has dropped it from the map.
struct RunLoop::TimerEntry
{
    TimerEntry(int fd, IRunLoopTimerTarget* target) : fd(fd), target(target) {}
    ~TimerEntry() { close(fd); }
    TimerEntry(const TimerEntry&) = delete;
    TimerEntry& operator=(const TimerEntry&) = delete;

    const int fd;
    IRunLoopTimerTarget* const target;
};

RunLoop& RunLoop::main()
{
    // Never destroyed: timers of static objects may still be removed during exit.
    static RunLoop* const loop = new RunLoop;
    return *loop;
}

RunLoop::RunLoop()
{
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd < 0 || wakeFd < 0) return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeTag;
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event) != 0)
    {
        // With wakeFd at -1 the loop counts as unusable: run refuses to start and wake does
        // nothing.
        close(wakeFd);
        wakeFd = -1;
    }
}

RunLoop::~RunLoop()
{
    timers.clear();
    if (wakeFd >= 0) close(wakeFd);
    if (epollFd >= 0) close(epollFd);
}

bool RunLoop::run()
{
    if (epollFd < 0 || wakeFd < 0) return false;
    std::thread::id none;
    // The empty id means that nobody runs the loop, so a nested call from a job is refused too.
    if (!loopThread.compare_exchange_strong(none, std::this_thread::get_id())) return false;

    epoll_event events[kEventBatch];
    while (!stopRequested.load())
    {
        int count = epoll_wait(epollFd, events, kEventBatch, -1);
        if (count < 0 && errno != EINTR) break;
        // Events left over after a stop stay pending (level-triggered) for the next run.
        for (int i = 0; i < count && !stopRequested.load(); ++i)
        {
            if (events[i].data.u64 == kWakeTag)
                runPostedJobs();
            else
                fireTimer(events[i].data.u64);
        }
    }
    // Cleared on the way out, not on entry, so that a stop made before run still counts.
    stopRequested.store(false);
    loopThread.store(std::thread::id());
    return true;
}

void RunLoop::stop()
{
    stopRequested.store(true);
    wake();
}

void RunLoop::post(Job job)
{
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake();
}

void RunLoop::wake()
{
    if (wakeFd < 0) return;
    const uint64 one = 1;
    // A full counter (EAGAIN) already means "wake up".
    [[maybe_unused]] ssize_t written = write(wakeFd, &one, sizeof one);
}

void RunLoop::runPostedJobs()
{
    // Reading resets the counter, or epoll would report it again at once. It comes before the
    // queue is measured, so a later post raises it anew and is not missed.
    uint64 wakeCount;
    [[maybe_unused]] ssize_t drained = read(wakeFd, &wakeCount, sizeof wakeCount);

    // Only the jobs posted so far: a job that posts itself again runs on the next wake.
    size_t due;
    {
        std::lock_guard lock(mutex);
        due = jobs.size();
    }
    for (; due > 0 && !stopRequested.load(); --due)
    {
        Job job;
        {
            std::lock_guard lock(mutex);
            if (jobs.empty()) break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
    // The counter was drained above, so jobs left by a stop or posted meanwhile need a new wake.
    std::lock_guard lock(mutex);
    if (!jobs.empty()) wake();
}

void RunLoop::fireTimer(TimerId id)
{
    std::shared_ptr<TimerEntry> entry;
    {
        std::lock_guard lock(mutex);
        auto found = timers.find(id);
        if (found == timers.end()) return; // removed while its event was pending
        uint64 expirations;
        // Several expirations fire once: missed firings are not replayed.
        if (read(found->second->fd, &expirations, sizeof expirations) != sizeof expirations) return;
        // Retaining under the lock means that removeTimer cannot return between the lookup and the
        // retain.
        if (!found->second->target->retainForFiring()) return;
        entry = found->second;
    }
    entry->target->fire();
    entry->target->releaseAfterFiring();
}

RunLoop::TimerId RunLoop::addTimer(uint64 firstNanos, uint64 repeatNanos, IRunLoopTimerTarget* target)
{
    if (epollFd < 0 || !target) return 0;
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return 0;
    itimerspec schedule{};
    schedule.it_value = toTimespec(firstNanos > 0 ? firstNanos : 1); // zero would disarm it
    schedule.it_interval = toTimespec(repeatNanos);
    if (timerfd_settime(fd, 0, &schedule, nullptr) != 0)
    {
        close(fd);
        return 0;
    }

    // Held from registration to insertion: if the timer expires at once, fireTimer waits for the
    // lock and then finds the entry in the map.
    std::lock_guard lock(mutex);
    const TimerId id = nextTimerId++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
    {
        close(fd);
        return 0;
    }
    timers.emplace(id, std::make_shared<TimerEntry>(fd, target));
    return id;
}

void RunLoop::removeTimer(TimerId id)
{
    // Declared before the lock, so it is destroyed after the mutex is released.
    std::shared_ptr<TimerEntry> removed; // closes the descriptor once the loop lets go of it
    std::lock_guard lock(mutex);
    auto found = timers.find(id);
    if (found == timers.end()) return;
    epoll_ctl(epollFd, EPOLL_CTL_DEL, found->second->fd, nullptr);
    removed = std::move(found->second);
    timers.erase(found);
}

bool RunLoop::isLoopThread() const
{
    return loopThread.load() == std::this_thread::get_id();
}

} // namespace Quelmarsh::Platform
