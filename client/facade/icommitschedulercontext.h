#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class IHostClasses;
}

namespace Quelmarsh::QmMedia
{

class IMedium;
class IMediumFactory;
template <class T>
class ITList;

// The facade as its commit scheduler sees it. The facade outlives the scheduler; the
// scheduler calls these from the host's threads and from its own worker.
class ICommitSchedulerContext
{
public:
    // The number of queued media changed; the facade tells its observers.
    virtual void onLocalCommitQueueChanged() = 0;
    // One batch of processed media, in processing order (possibly empty). The list
    // belongs to the scheduler and is emptied after the call.
    virtual void onLocalCommitUpdateMedium(ITList<IMedium>* media) = 0;
    // The host's classes, or null; no reference for the caller.
    virtual IHostClasses* getHostClasses() = 0;
    // The host's media registry, or null; no reference for the caller.
    virtual IMediumFactory* getMediaRegistry() = 0;
    // True once the facade is terminating.
    virtual bool isDone() = 0;

protected:
    ~ICommitSchedulerContext() = default;
};

} // namespace Quelmarsh::QmMedia
