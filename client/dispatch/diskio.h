#pragma once

#include "client/dispatch/asyncio.h"
#include "core/string.h"
#include "system/threading/mutex.h"
#include "system/threading/semaphore.h"
#include "system/threading/thread.h"

#include <atomic>
#include <deque>
#include <memory>
#include <variant>

namespace Quelmarsh::Dispatcher::Detail
{

// One waiting file read or write; the callback's kind tells the direction.
struct DiskIORequest
{
    AsyncIO::Request request;
    std::variant<AsyncIO::ReadCallback, AsyncIO::WriteCallback> callback;
};

// The thread that performs the file reads and writes of one volume, oldest first,
// each as one blocking call at the descriptor's current position; callbacks run
// on this thread. Destroying it ends the thread after the request it is
// performing; the requests still waiting are dropped without their callbacks.
class DiskIO
{
public:
    // Null when the lock or the semaphore cannot be made. When the thread cannot
    // be made, requests are queued and never performed.
    static std::unique_ptr<DiskIO> create(const Core::String& mountPath);
    ~DiskIO();
    DiskIO(const DiskIO&) = delete;
    DiskIO& operator=(const DiskIO&) = delete;

    bool addRead(const AsyncIO::Request& request, AsyncIO::ReadCallback callback);
    bool addWrite(const AsyncIO::Request& request, AsyncIO::WriteCallback callback);

    // "com.quelmarsh.dispatcher.diskIO: " and the mount path; the kernel keeps
    // only its first 15 bytes.
    const Core::String& name() const { return threadName; }

private:
    explicit DiskIO(Core::String name);
    void add(DiskIORequest request);
    void createThread();
    void loop();
    void performOne();

    std::deque<DiskIORequest> requests;
    std::unique_ptr<Threading::Thread> thread;
    std::unique_ptr<Threading::Mutex> requestLock;
    std::unique_ptr<Threading::Semaphore> signal;
    std::atomic<bool> stopRequested{false};
    const Core::String threadName;
};

} // namespace Quelmarsh::Dispatcher::Detail
