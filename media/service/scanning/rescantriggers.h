#pragma once

#include "base/flock.h"
#include "base/fobject.h"
#include "base/iptr.h"
#include "media/model/scanrequest.h"

#include <functional>
#include <vector>

namespace Quelmarsh
{
class ILogWriter;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia::MediaService
{

// A delayed rescan of one path: a copy of the request that met the path, with the path
// as its only one and its rescan stage counted down, due at a time of the monotonic
// clock (milliseconds).
class RescanTrigger : public FObject
{
public:
    RescanTrigger(const ScanRequest& source, IPath* path, int32 stage, uint64 due);
    ~RescanTrigger() override;

    const ScanRequest& getRequest() const { return request; }
    uint64 getDue() const { return due; }

private:
    ScanRequest request;
    const uint64 due;
};

// The delayed rescans of files that could not be read yet. Each failure of a request
// schedules the next rescan further away: a fresh request after 100 ms, then 1 s, 5 s,
// 30 s and 300 s, and then no more; a request that comes with stage 5 starts at
// 500 ms. Scanner threads add, the main thread's idle step takes; the list has a lock
// of its own.
class RescanTriggers
{
public:
    using Clock = std::function<uint64()>;

    // The delay of a request's rescan stage in milliseconds; 0 for none.
    static uint64 delayOfStage(int32 stage);

    // Queues a rescan of the path, unless the request's stage asks for none; logs it.
    // False when nothing was queued.
    bool add(IPath* path, const ScanRequest& request, ILogWriter* log);
    // Removes and hands out the first trigger in list order that is due, or null.
    IPtr<RescanTrigger> takeDue();
    // Lets every trigger go.
    void clear();
    int32 count();

    // The monotonic system clock unless a test puts its own in place.
    void setClock(Clock clock);

private:
    uint64 now();

    Base::Thread::FLock lock{"FLock"};
    std::vector<IPtr<RescanTrigger>> triggers; // under lock
    Clock clock;                               // under lock
};

} // namespace Quelmarsh::QmMedia::MediaService
