/*
 * Wraps a dispatcher queue handle in a shared object and forwards work to the dispatcher. The
 * wrapper holds the dispatcher by shared pointer, so the handle can still be released after the
 * process-wide dispatcher has been given up elsewhere.
 */
#include "client/rpc/dispatchqueue.h"

#include "client/dispatch/globaldispatcher.h"

#include <stdexcept>
#include <string>

namespace Quelmarsh::Dispatcher
{

std::shared_ptr<Queue> Queue::create(const char* name, int32 kind, uint32 band)
{
    std::shared_ptr<Detail::Dispatcher> dispatcher = globalDispatcher();
    if (!dispatcher) throw std::runtime_error(std::string("no dispatcher for the queue ") + name);
    QueueHandle* handle = dispatcher->createQueue(name, kind, band);
    if (!handle) throw std::runtime_error(std::string("the dispatcher refused the queue ") + name);
    // Created queues are owned and use the default release, without cancelling.
    return std::make_shared<Queue>(std::move(dispatcher), handle, true);
}

Queue::Queue(std::shared_ptr<Detail::Dispatcher> dispatcher, QueueHandle* handle, bool owned,
             bool cancelOnRelease)
    : owner(std::move(dispatcher)), queueHandle(handle), owned(owned), cancelOnRelease(cancelOnRelease)
{
}

Queue::~Queue()
{
    // A handle that is not owned is left alone; its release is up to whoever made it.
    if (!owned || !queueHandle) return;
    if (cancelOnRelease)
        owner->cancelAndReleaseQueue(queueHandle);
    else
        owner->releaseQueue(queueHandle);
}

void Queue::async(Function function)
{
    owner->async(queueHandle, std::move(function));
}

void Queue::sync(const Function& function)
{
    // The function is passed by reference, which works because the call returns only after it has
    // run.
    owner->sync(queueHandle, function);
}

} // namespace Quelmarsh::Dispatcher
