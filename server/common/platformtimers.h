#pragma once

#include "base/timer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Quelmarsh
{

// Repeats the function on the main run loop every interval while it answers true;
// after its first false the timer is gone. Callable from any thread.
void addPlatformTimer(uint32 intervalMs, std::function<bool()> function);

// The timers that addPlatformTimer keeps, one list for the process. Its lock guards
// only the list: a tick runs its function outside it, so a function may add timers.
class PlatformTimerList
{
public:
    class Record;

    static PlatformTimerList& instance();

    PlatformTimerList() = default;
    // Stops and destroys the timers left.
    ~PlatformTimerList();
    PlatformTimerList(const PlatformTimerList&) = delete;
    PlatformTimerList& operator=(const PlatformTimerList&) = delete;

    // The new record, owned by the list, or null when the system refused the timer.
    Record* add(uint32 intervalMs, std::function<bool()> function);
    size_t count() const;

private:
    friend class Record;
    // Takes the record out of the list and destroys it.
    void finish(Record* record);

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Record>> records; // guarded by mutex
};

// One timer: a tick that comes while the function still runs is skipped.
class PlatformTimerList::Record final : public ITimerCallback
{
public:
    Record(PlatformTimerList& owner, std::function<bool()> function);
    ~Record() override;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    void onTimer(Timer* timer) override;

private:
    friend class PlatformTimerList;

    PlatformTimerList& owner;
    const std::function<bool()> function;
    std::atomic<bool> busy{false};
    Timer* timer = nullptr;
};

} // namespace Quelmarsh
