/*
 * Holds back rescans until their time comes. add() turns the stage of a request into a delay and
 * stores a copy of the request with the next lower stage; takeDue() removes one due trigger per
 * call. If the request of that trigger comes back to add(), its lower stage gives a longer wait,
 * until stage 0 queues nothing.
 */
#include "media/service/scanning/rescantriggers.h"

#include "base/timerclock.h"
#include "framework/services/logentry.h"
#include "media/model/listadapter.h"
#include "media/service/scanning/scanrequestparts.h"

namespace Quelmarsh::QmMedia::MediaService
{

using Base::Thread::FGuard;

RescanTrigger::RescanTrigger(const ScanRequest& source, IPath* path, int32 stage, uint64 due) : due(due)
{
    ScanRequest::copy(request, source);
    auto* paths = new ListAdapter<IPath>();
    paths->addItem(path);
    // The copy has its own reference to the source's path list, which must be given back before
    // the pointer is overwritten.
    if (request.pathList) request.pathList->release();
    request.pathList = paths;
    request.index = stage;
}

RescanTrigger::~RescanTrigger()
{
    request.release();
}

uint64 RescanTriggers::delayOfStage(int32 stage)
{
    switch (stage)
    {
    case 0:
        return 0;
    case 1:
        return 300000;
    case 2:
        return 30000;
    case 3:
        return 5000;
    case 4:
        return 1000;
    case 5:
        return 500;
    default:
        return 100;
    }
}

bool RescanTriggers::add(IPath* path, const ScanRequest& request, ILogWriter* log)
{
    const uint64 delay = delayOfStage(request.index);
    if (delay == 0 || !path) return false;
    logPrintf(log, "FileSystemCache::triggerRescan in %3.1fs for: %s\n", static_cast<double>(delay) / 1000.0,
              pathTextUtf8(path).c_str());
    // A fresh request counts as stage 5, so its next failure waits a second.
    const int32 stage = request.index < 0 ? 5 : request.index;
    FGuard guard(lock);
    // A request at stage 3 waits 5000 ms and is stored with stage 2, so its next failure waits
    // 30000 ms.
    triggers.push_back(owned(new RescanTrigger(request, path, stage - 1, now() + delay)));
    return true;
}

IPtr<RescanTrigger> RescanTriggers::takeDue()
{
    FGuard guard(lock);
    const uint64 at = now();
    for (auto trigger = triggers.begin(); trigger != triggers.end(); ++trigger)
        // The clock may wrap: the difference decides.
        if (static_cast<int64>(at - (*trigger)->getDue()) >= 0)
        {
            IPtr<RescanTrigger> due = std::move(*trigger);
            triggers.erase(trigger);
            return due;
        }
    return {};
}

void RescanTriggers::clear()
{
    // Declared outside the locked block, so the triggers are destroyed only after the lock is free
    // again.
    std::vector<IPtr<RescanTrigger>> dropped;
    {
        FGuard guard(lock);
        dropped.swap(triggers);
    }
}

int32 RescanTriggers::count()
{
    FGuard guard(lock);
    return static_cast<int32>(triggers.size());
}

void RescanTriggers::setClock(Clock replacement)
{
    FGuard guard(lock);
    clock = std::move(replacement);
}

// Reads the replaceable clock, so callers must already hold the lock, as add() and takeDue() do.
uint64 RescanTriggers::now()
{
    return clock ? clock() : getSystemTimeMs();
}

} // namespace Quelmarsh::QmMedia::MediaService
