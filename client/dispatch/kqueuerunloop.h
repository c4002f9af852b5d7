#pragma once

#include "client/dispatch/diskiotable.h"
#include "client/dispatch/irunloop.h"
#include "client/dispatch/platform/kerneleventqueue.h"
#include "client/dispatch/runloopevent.h"
#include "system/threading/mutex.h"

#include <map>
#include <memory>
#include <vector>

namespace Quelmarsh::Dispatcher::Detail
{

// The run loop on the kernel event queue. Every watched event has an entry keyed
// by handlerKey; run delivers reported events to their entries' handlers on its
// own thread, without handlerLock held, so handlers may watch or unwatch events
// themselves. A process exit is reported once; a stream read completes on its
// first readable event with what is there; a stream write is armed again until
// all is written and then calls back once. File channels go to the disk-IO
// thread of their volume instead.
class KQueueRunLoop final : public IRunLoop
{
public:
    // Identifier of the wake event (a user event).
    static constexpr uint64 kWakeIdentifier = 100;

    // Null when the kernel queue or a lock cannot be made.
    static std::unique_ptr<KQueueRunLoop> create();
    // Closes the kernel queue, stops the disk-IO threads (the last made first),
    // then drops the channels and the entries, calling no handler.
    ~KQueueRunLoop() override;

    int32 run(int64 timeoutMs) override;
    void wake() override;
    uint64 addProcessExitMonitor(uint64 processId, Core::UniqueFunction<void()> callable) override;
    bool removeProcessExitMonitor(uint64 monitorId) override;
    AsyncIO::Channel::Data* openIOChannel(int32 descriptor, uint8 kind, uint8 access) override;
    bool closeIOChannel(AsyncIO::Channel::Data* channel) override;
    bool asyncRead(const AsyncIO::Request& request, AsyncIO::ReadCallback callback) override;
    bool asyncWrite(const AsyncIO::Request& request, AsyncIO::WriteCallback callback) override;

    // Full names of the disk-IO threads made so far, oldest first (for logs).
    std::vector<Core::String> diskIOThreadNames() { return diskIO->names(); }

private:
    class EventHandler
    {
    public:
        virtual ~EventHandler() = default;
        virtual void handle(const RunLoopEvent& event) = 0;
    };
    class ProcessExitHandler;
    class StreamReadHandler;
    class StreamWriteHandler;

    struct Entry
    {
        std::shared_ptr<EventHandler> handler;
        RunLoopEvent event; // as registered
    };

    KQueueRunLoop() = default;
    void dispatch(const RunLoopEvent& event);
    // Enters the handler and registers its event. A refused registration leaves
    // no entry behind, so it blocks no later request for the same event.
    bool watch(const RunLoopEvent& event, std::shared_ptr<EventHandler> handler);
    // Registers the entry's event again while the entry still holds the handler.
    bool rearm(uint64 key, const EventHandler* handler);
    // Erases the entry when it still holds the handler; false when it was removed
    // meanwhile, and then the request's callback must not run.
    bool finish(uint64 key, const EventHandler* handler);

    std::unique_ptr<Platform::KernelEventQueue> queue;
    std::map<uint64, Entry> handlers;
    std::unique_ptr<Threading::Mutex> handlerLock; // guards handlers
    // Opened and closed by one thread at a time; no lock.
    std::map<int32, std::shared_ptr<AsyncIO::Channel::Data>> channels;
    std::unique_ptr<DiskIOTable> diskIO;
};

} // namespace Quelmarsh::Dispatcher::Detail
