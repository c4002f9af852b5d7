#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace Quelmarsh::Testing
{

// How long a test lets other threads run before it checks that something did not happen.
inline constexpr std::chrono::milliseconds kSettle{200};
// How long a test waits for something that must happen.
inline constexpr std::chrono::seconds kPatience{10};

// Runs work on a thread of its own; false when it has not ended within the limit,
// so a hang fails the test instead of stopping the run. A thread that hangs is left.
inline bool finishesWithin(std::chrono::seconds limit, std::function<void()> work)
{
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread(
        [finished, work = std::move(work)]
        {
            work();
            finished->set_value();
        })
        .detach();
    return done.wait_for(limit) == std::future_status::ready;
}

// Polls the condition until it holds; false when it still does not after the limit.
inline bool becomesTrueWithin(std::chrono::seconds limit, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace Quelmarsh::Testing
