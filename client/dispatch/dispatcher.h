#pragma once

#include "client/dispatch/groupregistry.h"
#include "client/dispatch/idispatcher.h"
#include "client/dispatch/queuemaster.h"
#include "system/threading/semaphore.h"

#include <string_view>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{

// The client's task dispatcher: the queue master with its queues and pool, the
// groups, and the listeners told at shutdown. The constructing thread is its main
// thread: there sync and apply addressed to the main queue run inline, and waiting
// operations keep the main queue running. A pool thread that waits (apply,
// waitGroup) runs other pool tasks meanwhile. In a pool without any worker thread,
// a caller waiting for background work runs it itself.
class Dispatcher final : public IDispatcherMain
{
public:
    static constexpr uint32 kPumpMs = 10;

    // Starts the pool and installs the process's task pool; the serial queue
    // "ShutdownListenerQueue" in band 2 serves the listener list.
    Dispatcher(std::string_view name, uint32 workerCount, uint32 overcommitCount);
    // Shuts down unless that was done, then stops the pool before anything else goes.
    ~Dispatcher() override;

    void async(const QueueHandle* queue, Function function) override;
    void asyncInGroup(const QueueHandle* queue, GroupHandle* group, Function function) override;
    void sync(const QueueHandle* queue, const Function& function) override;
    void asyncAfter(const QueueHandle* queue, uint32 delayMs, Function function) override;
    void asyncBarrier(const QueueHandle* queue, Function function) override;
    void syncBarrier(const QueueHandle* queue, const Function& function) override;
    void apply(const QueueHandle* queue, IApplyContextProvider* provider, uint64 count,
               const ApplyFunction& function) override;
    GroupHandle* createGroup() override;
    void releaseGroup(GroupHandle* group) override;
    void notifyGroup(GroupHandle* group, const QueueHandle* queue, Function function) override;
    void waitGroup(GroupHandle* group) override;
    QueueHandle* createQueue(const char* name, int32 kind, uint32 band) override;
    void releaseQueue(const QueueHandle* queue) override;
    bool cancelTasks(const QueueHandle* queue) override;
    void cancelAndReleaseQueue(const QueueHandle* queue) override;
    uint64 createQueueContext(const QueueHandle* queue,
                              std::shared_ptr<IQueueContextFactory> factory) override;
    bool releaseQueueContext(const QueueHandle* queue, uint64 key) override;
    std::shared_ptr<IQueueContext> getQueueContext(uint64 key) override;
    const QueueHandle* getMainQueue() override;
    const QueueHandle* getGlobalQueue(uint32 band) override;
    uint64 addProcessExitMonitor(uint64 processId, const QueueHandle* queue, Function function) override;
    bool removeProcessExitMonitor(uint64 monitorId) override;
    AsyncIO::Channel::Data* openIOChannel(const AsyncIO::Channel::Description& description) override;
    bool closeIOChannel(AsyncIO::Channel::Data* channel) override;
    bool asyncIORead(const AsyncIO::Request& request, const QueueHandle* queue,
                     AsyncIO::ReadCallback callback) override;
    bool asyncIOWrite(const AsyncIO::Request& request, const QueueHandle* queue,
                      AsyncIO::WriteCallback callback) override;
    void registerShutdownListener(IShutdownListener* listener) override;
    void unregisterShutdownListener(IShutdownListener* listener) override;
    bool runMainQueue(uint32 maxMs) override;

    // Lets every queued listener change finish, drops the listener queue and tells
    // the listeners, last registered first. Queues, pool and workers stay.
    void shutdown();

    QueueMaster& master() { return queueMaster; }
    const GroupRegistry& groupRegistry() const { return groups; }

private:
    void syncImpl(const QueueHandle* queue, const Function& function, bool barrier);
    void applyOnMainQueue(IApplyContextProvider* provider, uint64 count, const ApplyFunction& function);
    // Waits for the semaphore; in a pool without workers the calling thread runs the
    // background tasks meanwhile.
    void waitFor(Threading::Semaphore& done);
    // The dispatcher's own handles are never deleted.
    bool ownsHandle(const QueueHandle* queue) const;
    Function pump();

    // Declared first, destroyed last: members the queue master discards as it goes
    // still leave their groups.
    GroupRegistry groups;
    QueueMaster queueMaster;
    QueueHandle shutdownQueue;
    std::vector<IShutdownListener*> shutdownListeners; // touched on shutdownQueue only
};

} // namespace Quelmarsh::Dispatcher::Detail
