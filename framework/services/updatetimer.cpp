#include "framework/services/updatetimer.h"

#include "base/updatehandler.h"
#include "framework/services/eventqueueworker.h"
#include "framework/services/fmessenger.h"

#include <atomic>

namespace Quelmarsh
{
namespace
{

// Update timers that tick; the event queue is drained while there is one.
std::atomic<int32> tickingTimers{0};

void deliverDeferredUpdates()
{
    if (UpdateHandler* handler = UpdateHandler::instance(true)) handler->triggerDeferredUpdates(nullptr);
}

} // namespace

UpdateTimer::UpdateTimer() : platformTimer(Timer::create(this, kIntervalMs))
{
    if (!platformTimer) return;
    ++tickingTimers;
    getGlobalJobQueue().setDrained(true);
}

UpdateTimer::~UpdateTimer()
{
    if (!platformTimer) return;
    platformTimer->stop();
    platformTimer->release();
    if (--tickingTimers == 0) getGlobalJobQueue().setDrained(false);
}

void UpdateTimer::onTimer(Timer*)
{
    flushPending(true);
}

void UpdateTimer::flushPending(bool processJobs)
{
    deliverDeferredUpdates();
    if (gMessenger) gMessenger->flushPosted();
    // Notices that the message handlers deferred reach their dependents in this tick.
    deliverDeferredUpdates();
    if (processJobs) getGlobalJobQueue().processAll();
}

} // namespace Quelmarsh
