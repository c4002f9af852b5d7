#pragma once

#include "base/ftypes.h"
#include "client/dispatch/asyncio.h"
#include "client/dispatch/queuecontext.h"
#include "client/dispatch/queuehandle.h"
#include "core/uniquefunction.h"

#include <memory>

namespace Quelmarsh::Dispatcher
{

namespace Detail
{
class Group;
}

// A caller's hold on a group: the dispatcher keeps the group, the handle only finds
// it while it exists. Made by createGroup, deleted by releaseGroup.
struct GroupHandle
{
    std::weak_ptr<Detail::Group> group;
};

using Function = Core::UniqueFunction<void()>;

// Told once when it leaves the dispatcher's list: at unregistration or at shutdown.
// pump, called on the main thread, runs main-queue work for up to 10 ms; elsewhere
// it does nothing. A listener that waits for main-queue work calls it while waiting.
class IShutdownListener
{
public:
    virtual ~IShutdownListener() = default;
    virtual void onDispatcherShutdown(const Function& pump) = 0;
};

// Whatever an applied function shares within one chunk; the dispatcher only passes
// it on.
class IApplyContext
{
public:
    virtual ~IApplyContext() = default;
};

class IApplyContextProvider
{
public:
    virtual ~IApplyContextProvider() = default;
    // One per chunk, with the chunk size (the whole count on the main queue).
    virtual std::shared_ptr<IApplyContext> createApplyContext(uint64 indexCount) = 0;
    // 0 lets the dispatcher choose.
    virtual uint32 getChunkSize() = 0;
};

using ApplyFunction = Core::UniqueFunction<void(uint64 index, const std::shared_ptr<IApplyContext>& context)>;

// The task dispatcher as other code sees it. Every operation may be called from any
// thread. A null queue or group handle makes an operation do nothing (0, false or
// null). Handles of created queues belong to the caller until releaseQueue or
// cancelAndReleaseQueue consumes them; the main and global handles belong to the
// dispatcher. sync, syncBarrier and apply wait until their work has run, or was
// dropped; functions handed to them are used in place.
class IDispatcher
{
public:
    virtual void async(const QueueHandle* queue, Function function) = 0;
    // In a released group the task runs outside any group.
    virtual void asyncInGroup(const QueueHandle* queue, GroupHandle* group, Function function) = 0;
    virtual void sync(const QueueHandle* queue, const Function& function) = 0;
    virtual void asyncAfter(const QueueHandle* queue, uint32 delayMs, Function function) = 0;
    // The main queue and the global queues take no barrier: the function is dropped.
    virtual void asyncBarrier(const QueueHandle* queue, Function function) = 0;
    virtual void syncBarrier(const QueueHandle* queue, const Function& function) = 0;
    // Calls the function for every index below count, in chunks that run as tasks of
    // the queue; returns when all have run.
    virtual void apply(const QueueHandle* queue, IApplyContextProvider* provider, uint64 count,
                       const ApplyFunction& function) = 0;
    virtual GroupHandle* createGroup() = 0;
    // Deletes the handle.
    virtual void releaseGroup(GroupHandle* group) = 0;
    // Queues the function on the queue once the group has no member left.
    virtual void notifyGroup(GroupHandle* group, const QueueHandle* queue, Function function) = 0;
    // Returns once the group has no member left and its finalizer ran; the main
    // thread keeps the main queue running meanwhile, a pool thread other tasks.
    virtual void waitGroup(GroupHandle* group) = 0;
    // Kind 1: concurrent with barriers; any other kind: serial. Bands 0, 1 and 2;
    // null for any other band.
    virtual QueueHandle* createQueue(const char* name, int32 kind, uint32 band) = 0;
    // What was queued before still runs. Deletes a created queue's handle.
    virtual void releaseQueue(const QueueHandle* queue) = 0;
    // Drops the waiting tasks; true when the handle's band exists.
    virtual bool cancelTasks(const QueueHandle* queue) = 0;
    virtual void cancelAndReleaseQueue(const QueueHandle* queue) = 0;
    // A new key, or 0 for an unknown band or queue or a closed queue.
    virtual uint64 createQueueContext(const QueueHandle* queue,
                                      std::shared_ptr<IQueueContextFactory> factory) = 0;
    virtual bool releaseQueueContext(const QueueHandle* queue, uint64 key) = 0;
    // The value of the queue whose task runs on the calling pool thread; null
    // outside a task.
    virtual std::shared_ptr<IQueueContext> getQueueContext(uint64 key) = 0;
    virtual const QueueHandle* getMainQueue() = 0;
    // Null for a band past 2.
    virtual const QueueHandle* getGlobalQueue(uint32 band) = 0;
    // The function runs as a task of the queue when the process has ended.
    virtual uint64 addProcessExitMonitor(uint64 processId, const QueueHandle* queue, Function function) = 0;
    virtual bool removeProcessExitMonitor(uint64 monitorId) = 0;
    virtual AsyncIO::Channel::Data* openIOChannel(const AsyncIO::Channel::Description& description) = 0;
    virtual bool closeIOChannel(AsyncIO::Channel::Data* channel) = 0;
    // The callback runs as a task of the queue; true when the request was accepted.
    virtual bool asyncIORead(const AsyncIO::Request& request, const QueueHandle* queue,
                             AsyncIO::ReadCallback callback) = 0;
    virtual bool asyncIOWrite(const AsyncIO::Request& request, const QueueHandle* queue,
                              AsyncIO::WriteCallback callback) = 0;
    // Every registration ends in one onDispatcherShutdown: at unregistration or at
    // shutdown (last registration first).
    virtual void registerShutdownListener(IShutdownListener* listener) = 0;
    virtual void unregisterShutdownListener(IShutdownListener* listener) = 0;
    virtual ~IDispatcher() = default;
};

// What the thread that runs the main queue needs as well.
class IDispatcherMain : public IDispatcher
{
public:
    // On the main thread: runs main-queue tasks for up to maxMs (one at least when
    // one waits); true when one ran. Anywhere else: false, nothing run.
    virtual bool runMainQueue(uint32 maxMs) = 0;
};

} // namespace Quelmarsh::Dispatcher
