/*
 * Runs the media library's idle handlers from a job that posts itself to the global job queue, and
 * keeps one reference-counted platform object for the process. addIdleHandler and doIdle start a
 * loop, and each pass checks its generation before and after the handlers. addIdleHandler calls
 * doIdle with the lock held, and handlers may add or remove in turn, so the lock has to be
 * recursive.
 */
#include "server/backendplatform.h"

#include "base/classfactory.h"
#include "base/metaclass.h"
#include "base/timerclock.h"
#include "framework/services/eventqueueworker.h"

namespace Quelmarsh::QmMedia
{
namespace
{

FUnknown* createPlatform()
{
    return BackendPlatform::instance();
}

// Whoever asks the class factory for the platform's id gets the one platform.
MetaClass platformClass("QmMedia::BackendPlatform", &createPlatform, &IPlatform::iid);

} // namespace

IPlatform* BackendPlatform::instance()
{
    static BackendPlatform* const platform = new BackendPlatform; // kept until the process ends
    platform->addRef();
    return platform;
}

tresult BackendPlatform::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == FUnknown::iid || interfaceId == IPlatform::iid)
    {
        addRef();
        *object = static_cast<IPlatform*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 BackendPlatform::addRef()
{
    // fetch_add gives the old count: with 1 held, the caller gets 2.
    return refCount.fetch_add(1) + 1;
}

uint32 BackendPlatform::release()
{
    return refCount.fetch_sub(1) - 1;
}

tresult BackendPlatform::addIdleHandler(IIdleHandler* handler)
{
    Base::Thread::FGuard hold(lock);
    handlers.add(handler);
    if (!running)
    {
        running = true;
        // A job still queued for generation 3 finds 4 here and ends.
        doIdle(++generation);
    }
    return kResultOk;
}

tresult BackendPlatform::removeIdleHandler(IIdleHandler* handler)
{
    Base::Thread::FGuard hold(lock);
    if (handlers.isEmpty())
    {
        running = false;
        return kInvalidArgument;
    }
    const int32 position = handlers.indexOf(handler);
    if (position < 0) return kInvalidArgument;
    // If A is removed while B at index 1 of A, B, C runs, passPosition drops to 0 and the next
    // step reaches C.
    handlers.removeAt(position);
    // A pass under way goes on with the handler that moved into the freed place.
    if (position <= passPosition) --passPosition;
    return kResultOk;
}

uint32 BackendPlatform::currentTimeMs()
{
    return getElapsedMs();
}

void BackendPlatform::doIdle(uint64 loopGeneration)
{
    {
        Base::Thread::FGuard hold(lock);
        if (!running || loopGeneration != generation) return;
        const int32 outerPosition = passPosition; // a pass started by a handler nests
        for (passPosition = 0; passPosition < handlers.total(); ++passPosition)
            handlers.at(passPosition)->onIdle();
        passPosition = outerPosition;
        // A handler may have stopped or restarted the loop during this pass.
        if (!running || loopGeneration != generation) return;
    }
    getGlobalJobQueue().post([this, loopGeneration] { doIdle(loopGeneration); });
}

} // namespace Quelmarsh::QmMedia
