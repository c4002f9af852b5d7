/*
 * Queues file requests from other threads and performs them on one thread of its own. addRead and
 * addWrite append under `requestLock` and then signal, while loop takes one request per pass and
 * sleeps on the semaphore once the deque is empty. The result goes only to the callback, since
 * both add methods answer true as soon as the request is queued.
 */
#include "client/dispatch/diskio.h"

#include "client/dispatch/platform/descriptorio.h"

#include <unistd.h>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

// One call, no retry: a short transfer is reported with its count.
AsyncIO::Response perform(const AsyncIO::Request& request, bool isRead)
{
    AsyncIO::Response response{request.channel, request.buffer, request.size, 0, AsyncIO::kStatusFailed};
    const int descriptor = request.channel->descriptor;
    const ssize_t count = isRead ? read(descriptor, request.buffer, request.size)
                                 : Platform::writeWithoutSignal(descriptor, request.buffer, request.size);
    if (count < 0) return response;
    response.transferred = static_cast<uint64>(count);
    // With 100 bytes left and a size of 4096, the first read is done with 100 transferred and the
    // next one, with 0, reports the end of the stream. A write of 0 bytes counts as done.
    response.status = isRead && count == 0 ? AsyncIO::kStatusEndOfStream : AsyncIO::kStatusDone;
    return response;
}

} // namespace

std::unique_ptr<DiskIO> DiskIO::create(const Core::String& mountPath)
{
    std::unique_ptr<DiskIO> diskIO(new DiskIO("com.quelmarsh.dispatcher.diskIO: " + mountPath));
    diskIO->requestLock = Threading::Mutex::create();
    diskIO->signal = Threading::Semaphore::create(0);
    if (!diskIO->requestLock || !diskIO->signal) return nullptr;
    // Comes last because loop uses the lock and the semaphore from its first pass.
    diskIO->createThread();
    return diskIO;
}

DiskIO::DiskIO(Core::String name) : threadName(std::move(name)) {}

void DiskIO::createThread()
{
    thread = Threading::Thread::create(threadName.data(), threadName.size(), [this] { loop(); });
    if (thread) thread->start();
}

DiskIO::~DiskIO()
{
    if (thread)
    {
        // Set before the signal, so that the thread woken by it sees the flag and leaves the loop.
        stopRequested = true;
        signal->signal(1);
        thread->join();
    }
}

bool DiskIO::addRead(const AsyncIO::Request& request, AsyncIO::ReadCallback callback)
{
    add(DiskIORequest{request, std::move(callback)});
    return true;
}

bool DiskIO::addWrite(const AsyncIO::Request& request, AsyncIO::WriteCallback callback)
{
    add(DiskIORequest{request, std::move(callback)});
    return true;
}

void DiskIO::add(DiskIORequest request)
{
    {
        const Threading::MutexGuard guard(*requestLock);
        requests.push_back(std::move(request));
    }
    signal->signal(1);
}

// Drains without waiting while requests remain; one signal per request means
// surplus signals only cost an empty pass.
void DiskIO::loop()
{
    while (!stopRequested)
    {
        performOne();
        bool waiting = false;
        {
            const Threading::MutexGuard guard(*requestLock);
            waiting = !requests.empty();
        }
        // A request added after the check above is not missed: its signal stays counted and this
        // wait returns at once.
        if (!waiting) signal->wait(Threading::kWaitForever);
    }
}

void DiskIO::performOne()
{
    // Moved out under the lock but performed without it, so adding requests never waits for the
    // disk and a callback may add another one itself.
    DiskIORequest next;
    {
        const Threading::MutexGuard guard(*requestLock);
        if (requests.empty()) return;
        next = std::move(requests.front());
        requests.pop_front();
    }
    if (auto* onRead = std::get_if<AsyncIO::ReadCallback>(&next.callback))
        (*onRead)(AsyncIO::ReadResponse{perform(next.request, true)});
    else
        std::get<AsyncIO::WriteCallback>(next.callback)(AsyncIO::WriteResponse{perform(next.request, false)});
}

} // namespace Quelmarsh::Dispatcher::Detail
