#pragma once

#include "base/timer.h"

namespace Quelmarsh
{

// The heartbeat of the main thread: every 120 ms on the main run loop, the first
// 120 ms after it is made, it delivers deferred change notices, the messenger's posted
// messages, the notices those deliveries deferred, and the jobs of the application
// event queue.
//
// While an update timer exists the application event queue counts as drained. When
// the last one ends it no longer does: a send from another thread then answers false
// at once instead of waiting for a tick that never comes.
//
// Make and destroy it on the main run loop's thread: a firing under way when the
// timer stops may still call back, which is safe only there.
class UpdateTimer final : public ITimerCallback
{
public:
    static constexpr uint32 kIntervalMs = 120;

    // Without a platform timer (the system refused one) it never ticks.
    UpdateTimer();
    ~UpdateTimer() override;
    UpdateTimer(const UpdateTimer&) = delete;
    UpdateTimer& operator=(const UpdateTimer&) = delete;

    void onTimer(Timer* timer) override;
    bool isTicking() const { return platformTimer != nullptr; }

    // One tick: deferred updates, posted messages, deferred updates again, then, with
    // processJobs, as many jobs as were queued when the job step began.
    static void flushPending(bool processJobs = true);

private:
    Timer* platformTimer;
};

} // namespace Quelmarsh
