#pragma once

#include "media/model/pattributes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// An attribute set whose first reading on another thread than its maker's (the
// writer's, running the update that carries it) waits until it is let go, at most 30 s.
class HeldAttributes : public PAttributes
{
public:
    int32 count() override
    {
        if (std::this_thread::get_id() != maker && !entered.exchange(true))
        {
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [this] { return letGo; });
        }
        return PAttributes::count();
    }

    bool isEntered() const { return entered.load(); }

    // True when the reader was still waiting.
    bool letGoNow()
    {
        std::lock_guard lock(mutex);
        const bool wasHeld = entered.load() && !letGo;
        letGo = true;
        released.notify_all();
        return wasHeld;
    }

private:
    const std::thread::id maker = std::this_thread::get_id();
    std::atomic<bool> entered{false};
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
