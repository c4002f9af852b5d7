#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Quelmarsh::QmMedia::MediaService
{

// A worker thread of the file-system cache that many threads use while one may end
// it. A user holds a Pin for as long as it calls the thread; close takes the thread
// out of the slot (later gets find none), waits until the last pin is gone and then
// terminates the thread, which deletes it. Pins are held only while calling the
// thread, never while waiting for the one who closes it.
template <class Thread>
class SharedWorker
{
public:
    using Pin = std::shared_ptr<Thread>;

    SharedWorker() = default;
    SharedWorker(const SharedWorker&) = delete;
    SharedWorker& operator=(const SharedWorker&) = delete;
    ~SharedWorker() { close(); }

    // The thread, or null when there is none or it was closed.
    Pin get()
    {
        std::lock_guard guard(lock);
        return pinned;
    }

    // The thread, made by make when missing, unless the slot was closed.
    template <class Make>
    Pin getOrMake(Make&& make)
    {
        std::lock_guard guard(lock);
        if (!pinned && !closed) pinned = adopt(make());
        return pinned;
    }

    // Ends the thread, once every pin is gone. Later gets and makes find none.
    void close()
    {
        Pin last;
        {
            std::lock_guard guard(lock);
            closed = true;
            last = std::move(pinned);
        }
        if (!last) return;
        const std::shared_ptr<Release> release = std::get_deleter<Deleter>(last)->release;
        Thread* thread = last.get();
        last.reset();
        std::unique_lock wait(release->lock);
        release->gone.wait(wait, [&] { return release->done; });
        wait.unlock();
        thread->terminate();
    }

private:
    // Told by the last pin as it goes.
    struct Release
    {
        std::mutex lock;
        std::condition_variable gone;
        bool done = false;
    };
    struct Deleter
    {
        std::shared_ptr<Release> release = std::make_shared<Release>();
        void operator()(Thread*) const
        {
            std::lock_guard guard(release->lock);
            release->done = true;
            release->gone.notify_all();
        }
    };

    static Pin adopt(Thread* thread) { return thread ? Pin(thread, Deleter()) : Pin(); }

    std::mutex lock;
    Pin pinned;
    bool closed = false;
};

} // namespace Quelmarsh::QmMedia::MediaService
