#pragma once

#include "core/string.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace Quelmarsh::Wendrake
{

// The application object of a front end: its class name, the title of its menu and
// the end of the program. The screens ask for the end; the front end waits for it
// and leaves with its status.
class Application
{
public:
    explicit Application(Core::String className) : name(std::move(className)) {}

    const Core::String& className() const { return name; }

    // Main thread only.
    void setMenuTitle(Core::String title) { menu = std::move(title); }
    const Core::String& menuTitle() const { return menu; }

    // From any thread; the first request decides the status.
    void terminate(int status);
    // Called on the terminating thread once the status is decided, so that a front end
    // waiting for events can leave its loop. Set before other threads can terminate.
    void setTerminationWaker(std::function<void()> waker) { wake = std::move(waker); }
    std::optional<int> terminationStatus() const;
    int waitForTermination();
    // Nothing when the limit ran out first.
    std::optional<int> waitForTermination(std::chrono::milliseconds limit);

private:
    Core::String name;
    Core::String menu;
    mutable std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> status;
    std::function<void()> wake;
};

} // namespace Quelmarsh::Wendrake
