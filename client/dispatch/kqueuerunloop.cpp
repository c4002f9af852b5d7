/*
 * Sleeps in a kernel event queue and turns its events into calls of registered handlers, for
 * process exits and stream IO; requests on file channels go to a disk thread chosen by volume
 * instead. A request enters through watch, which stores a handler under a key made of filter and
 * identifier and submits the event. The thread in run then takes the event, looks the handler up
 * in dispatch and calls it. The handler map is shared between threads and guarded by handlerLock,
 * which is free again while a handler or its callback runs. A wake is a user event in the same
 * queue.
 */
#include "client/dispatch/kqueuerunloop.h"

#include "client/dispatch/platform/descriptorio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unistd.h>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

// One-shot: the kernel drops the registration once it has delivered the event, so a request gets
// no second event while its handler runs. A write that needs another one has to submit it again
// through rearm.
constexpr uint16 kStreamFlags = kEventAdd | kEventOneShot | kEventClear;

char* bytesAt(const AsyncIO::Response& state)
{
    return static_cast<char*>(state.buffer) + state.transferred;
}

// What is left of the request, capped by what the event reports.
uint64 portion(const AsyncIO::Response& state, const RunLoopEvent& event)
{
    // With size 100 and 60 bytes transferred, 40 are left: an event reporting 25 gives 25, one
    // reporting 500 gives 40, and a negative report sets no cap.
    const uint64 left = state.size - state.transferred;
    return event.data < 0 ? left : std::min(left, static_cast<uint64>(event.data));
}

} // namespace

class KQueueRunLoop::ProcessExitHandler final : public EventHandler
{
public:
    explicit ProcessExitHandler(Core::UniqueFunction<void()> callable) : callable(std::move(callable)) {}
    void handle(const RunLoopEvent&) override { callable(); }

private:
    Core::UniqueFunction<void()> callable;
};

class KQueueRunLoop::StreamReadHandler final : public EventHandler
{
public:
    StreamReadHandler(KQueueRunLoop& loop, const AsyncIO::Request& request, AsyncIO::ReadCallback callback)
        : loop(loop), state{{request.channel, request.buffer, request.size, 0, AsyncIO::kStatusFailed}},
          callback(std::move(callback))
    {
    }

    // One read of what is there; a request may complete with fewer bytes than asked.
    void handle(const RunLoopEvent& event) override
    {
        const ssize_t count = read(static_cast<int>(event.identifier), bytesAt(state), portion(state, event));
        if (count < 0)
            state.status = AsyncIO::kStatusFailed;
        else
        {
            state.transferred += static_cast<uint64>(count);
            state.status =
                (event.flags & kEventEndOfFile) ? AsyncIO::kStatusEndOfStream : AsyncIO::kStatusDone;
        }
        // The entry goes before the callback runs, so the callback can start the next read on the
        // same descriptor, which watch would refuse while the key is taken. When finish answers
        // false, the channel was closed meanwhile and the callback is dropped.
        if (loop.finish(handlerKey(event.filter, event.identifier), this)) callback(state);
    }

private:
    KQueueRunLoop& loop;
    AsyncIO::ReadResponse state;
    AsyncIO::ReadCallback callback;
};

class KQueueRunLoop::StreamWriteHandler final : public EventHandler
{
public:
    StreamWriteHandler(KQueueRunLoop& loop, const AsyncIO::Request& request, AsyncIO::WriteCallback callback)
        : loop(loop), state{{request.channel, request.buffer, request.size, 0, AsyncIO::kStatusFailed}},
          callback(std::move(callback))
    {
    }

    // Writes what fits and waits for room again until all is written.
    void handle(const RunLoopEvent& event) override
    {
        const uint64 key = handlerKey(event.filter, event.identifier);
        if (event.flags & kEventEndOfFile)
            state.status = AsyncIO::kStatusEndOfStream;
        else if (written(event) && state.transferred < state.size)
        {
            // A write of 100 bytes of which 60 fit comes back here, waits for the next event and
            // sends the other 40; the callback runs once, with the total. rearm also fails when
            // the channel was closed meanwhile, but then finish fails too and nothing is reported.
            if (loop.rearm(key, this)) return;
            state.status = AsyncIO::kStatusFailed; // could not wait for room again
        }

        if (loop.finish(key, this)) callback(state);
    }

private:
    // One write; false when it failed (a full stream is no failure: 0 bytes).
    bool written(const RunLoopEvent& event)
    {
        ssize_t count = Platform::writeWithoutSignal(static_cast<int>(event.identifier), bytesAt(state),
                                                     portion(state, event));
        if (count < 0)
        {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
            {
                state.status = AsyncIO::kStatusFailed;
                return false;
            }
            // Counting 0 bytes leaves the request incomplete without failing it, so handle arms it
            // again.
            count = 0;
        }
        state.transferred += static_cast<uint64>(count);
        state.status = AsyncIO::kStatusDone;
        return true;
    }

    KQueueRunLoop& loop;
    AsyncIO::WriteResponse state;
    AsyncIO::WriteCallback callback;
};

std::unique_ptr<KQueueRunLoop> KQueueRunLoop::create()
{
    // The parts report failure by a null pointer, so they are made here and not in the
    // constructor; a loop that lacks one of them is destroyed and the caller gets null.
    std::unique_ptr<KQueueRunLoop> loop(new KQueueRunLoop());
    loop->queue = Platform::KernelEventQueue::create();
    loop->handlerLock = Threading::Mutex::create();
    loop->diskIO = DiskIOTable::create();
    if (!loop->queue || !loop->handlerLock || !loop->diskIO) return nullptr;
    // Triggered from the start: the first run answers at once.
    if (!loop->queue->submit(
            RunLoopEvent{kWakeIdentifier, kFilterUser, kEventAdd | kEventClear, kNoteTrigger, 0}))
        return nullptr;
    return loop;
}

KQueueRunLoop::~KQueueRunLoop()
{
    // Disk requests carry raw pointers to channels, so the disk threads' table is let go before
    // the channels are freed.
    queue.reset();
    diskIO.reset();
    channels.clear();
}

int32 KQueueRunLoop::run(int64 timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The limit covers the whole call, not each wait: with 50 ms, an event handled at 20 ms leaves
    // 30 for the next wait. Handled events and interrupted waits do not end the call; only a wake,
    // an error or the time limit does. A negative limit is passed on unchanged each time round.
    int64 remaining = timeoutMs;
    for (;;)
    {
        RunLoopEvent event;
        const int result = queue->wait(event, remaining);
        if (result == 0) return kRunTimedOut;
        if (result < 0)
        {
            if (errno != EINTR) return kRunError;
        }
        else if (event.filter == kFilterUser && event.identifier == kWakeIdentifier)
            return kRunWoken;
        else
            dispatch(event);

        if (timeoutMs < 0) continue;
        const int64 elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (elapsed > timeoutMs) return kRunTimedOut;
        remaining = timeoutMs - elapsed;
    }
}

void KQueueRunLoop::wake()
{
    // The event was added with the clear flag, so its delivery resets it. Several wakes before the
    // next wait merge into one, and a wake sent while no thread is in run stays pending and ends
    // the next run.
    queue->submit(RunLoopEvent{kWakeIdentifier, kFilterUser, 0, kNoteTrigger, 0});
}

void KQueueRunLoop::dispatch(const RunLoopEvent& event)
{
    // The shared reference keeps the handler alive through its own call, even when finish or
    // closeIOChannel erases the map entry meanwhile.
    std::shared_ptr<EventHandler> handler;
    {
        const Threading::MutexGuard guard(*handlerLock);
        const auto found = handlers.find(handlerKey(event.filter, event.identifier));
        // The handler may have been removed after the kernel delivered the event but before the
        // lock was taken; such an event is ignored.
        if (found == handlers.end()) return;
        if (event.filter == kFilterProcess)
        {
            // An exit is reported once.
            handler = std::move(found->second.handler);
            handlers.erase(found);
        }
        else
            handler = found->second.handler;
    }
    handler->handle(event);
}

bool KQueueRunLoop::watch(const RunLoopEvent& event, std::shared_ptr<EventHandler> handler)
{
    const uint64 key = handlerKey(event.filter, event.identifier);
    const Threading::MutexGuard guard(*handlerLock);
    // One handler per filter and identifier: a second read on a descriptor is refused while the
    // first is pending, but a read and a write may wait side by side. The entry is stored before
    // the event is submitted, so that an event arriving at once finds its handler.
    if (!handlers.emplace(key, Entry{std::move(handler), event}).second) return false;
    if (queue->submit(event)) return true;
    handlers.erase(key);
    return false;
}

bool KQueueRunLoop::rearm(uint64 key, const EventHandler* handler)
{
    const Threading::MutexGuard guard(*handlerLock);
    const auto found = handlers.find(key);
    // Comparing the handler as well as the key matters when the channel was closed during the
    // handler's run and a new request took the same key: the old handler must not arm or erase the
    // new one's entry. finish checks the same.
    return found != handlers.end() && found->second.handler.get() == handler &&
           queue->submit(found->second.event);
}

bool KQueueRunLoop::finish(uint64 key, const EventHandler* handler)
{
    const Threading::MutexGuard guard(*handlerLock);
    const auto found = handlers.find(key);
    if (found == handlers.end() || found->second.handler.get() != handler) return false;
    handlers.erase(found);
    return true;
}

uint64 KQueueRunLoop::addProcessExitMonitor(uint64 processId, Core::UniqueFunction<void()> callable)
{
    if (!callable) return 0;
    const RunLoopEvent exit{processId, kFilterProcess, kEventAdd | kEventClear, kNoteExit, 0};
    if (!watch(exit, std::make_shared<ProcessExitHandler>(std::move(callable)))) return 0;
    // The monitor id is the handler's key itself, so removal needs no second table, and a process
    // can be monitored again once its entry is gone.
    return handlerKey(kFilterProcess, processId);
}

bool KQueueRunLoop::removeProcessExitMonitor(uint64 monitorId)
{
    const Threading::MutexGuard guard(*handlerLock);
    const auto found = handlers.find(monitorId);
    // Stream handlers share this map, so an id that is the key of a read or write must not remove
    // it.
    if (found == handlers.end() || found->second.event.filter != kFilterProcess) return false;
    RunLoopEvent removal = found->second.event;
    removal.flags = kEventDelete;
    const bool removed = queue->submit(removal);
    // The entry goes even when the kernel refuses the removal, so the callable will not run
    // although the answer is then false.
    handlers.erase(found);
    return removed;
}

AsyncIO::Channel::Data* KQueueRunLoop::openIOChannel(int32 descriptor, uint8 kind, uint8 access)
{
    if (kind == 0 || channels.count(descriptor)) return nullptr;
    auto channel = std::make_shared<AsyncIO::Channel::Data>();
    channel->descriptor = descriptor;
    channel->kind = kind;
    channel->access = access;
    Platform::avoidFileCache(descriptor);
    if (kind == AsyncIO::Channel::kKindFile)
        channel->volume = Platform::volumeOf(descriptor);
    else
        Platform::makeNonBlocking(descriptor);
    // The map owns the channel; the pointer handed out stays valid until closeIOChannel erases it
    // or the loop is destroyed.
    return channels.emplace(descriptor, std::move(channel)).first->second.get();
}

bool KQueueRunLoop::closeIOChannel(AsyncIO::Channel::Data* channel)
{
    if (!channel) return false;
    const auto found = channels.find(channel->descriptor);
    if (found == channels.end() || found->second.get() != channel) return false;
    if (channel->kind != AsyncIO::Channel::kKindFile)
    {
        const Threading::MutexGuard guard(*handlerLock);
        // A stream has at most one pending request in each direction. Erasing its entry drops the
        // callback uncalled, and a handler already running finds its entry gone in finish and
        // stays silent.
        for (const int16 filter : {kFilterRead, kFilterWrite})
        {
            const auto pending = handlers.find(handlerKey(filter, static_cast<uint64>(channel->descriptor)));
            if (pending == handlers.end()) continue;
            RunLoopEvent removal = pending->second.event;
            removal.flags = kEventDelete;
            queue->submit(removal);
            handlers.erase(pending);
        }
    }
    channels.erase(found);
    return true;
}

bool KQueueRunLoop::asyncRead(const AsyncIO::Request& request, AsyncIO::ReadCallback callback)
{
    if (!request.channel || !callback || request.channel->access == AsyncIO::Channel::kAccessWriteOnly)
        return false;
    if (request.channel->kind == AsyncIO::Channel::kKindFile)
    {
        // File requests skip the event queue: the channel's volume, looked up when it was opened,
        // picks the thread that takes them. Without a thread the request is refused.
        DiskIO* thread = diskIO->threadForVolume(request.channel->volume.mountPath);
        return thread && thread->addRead(request, std::move(callback));
    }
    const RunLoopEvent readable{static_cast<uint64>(request.channel->descriptor), kFilterRead, kStreamFlags,
                                0, 0};
    return watch(readable, std::make_shared<StreamReadHandler>(*this, request, std::move(callback)));
}

bool KQueueRunLoop::asyncWrite(const AsyncIO::Request& request, AsyncIO::WriteCallback callback)
{
    if (!request.channel || !callback || request.channel->access == AsyncIO::Channel::kAccessReadOnly)
        return false;
    if (request.channel->kind == AsyncIO::Channel::kKindFile)
    {
        DiskIO* thread = diskIO->threadForVolume(request.channel->volume.mountPath);
        return thread && thread->addWrite(request, std::move(callback));
    }
    const RunLoopEvent writable{static_cast<uint64>(request.channel->descriptor), kFilterWrite, kStreamFlags,
                                0, 0};
    // The handler starts with nothing transferred and waits for the stream to report room, so the
    // caller's thread writes nothing itself; request.buffer is used in place and has to stay valid
    // until the callback.
    return watch(writable, std::make_shared<StreamWriteHandler>(*this, request, std::move(callback)));
}

} // namespace Quelmarsh::Dispatcher::Detail
