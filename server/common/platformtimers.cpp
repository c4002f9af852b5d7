/*
 * Keeps repeating timers in one locked, process-wide list and drops a timer once its function
 * answers false. A tick enters at onTimer, runs the function without the list's lock and, on
 * false, goes through finish, which unlinks the record and destroys it. Destroying a record stops
 * and releases its timer.
 */
#include "server/common/platformtimers.h"

#include <algorithm>

namespace Quelmarsh
{

void addPlatformTimer(uint32 intervalMs, std::function<bool()> function)
{
    PlatformTimerList::instance().add(intervalMs, std::move(function));
}

PlatformTimerList& PlatformTimerList::instance()
{
    static PlatformTimerList list;
    return list;
}

PlatformTimerList::~PlatformTimerList()
{
    std::vector<std::unique_ptr<Record>> left;
    {
        std::lock_guard hold(mutex);
        left.swap(records);
    }
}

PlatformTimerList::Record* PlatformTimerList::add(uint32 intervalMs, std::function<bool()> function)
{
    auto record = std::make_unique<Record>(*this, std::move(function));
    Record* added = record.get();
    // The timer starts inside the lock, so a first tick finds its record listed.
    std::lock_guard hold(mutex);
    added->timer = Timer::create(added, intervalMs);
    // The record of a refused timer is never listed; it dies on this return with its timer still
    // null, which its destructor accepts.
    if (!added->timer) return nullptr;
    records.push_back(std::move(record));
    return added;
}

size_t PlatformTimerList::count() const
{
    std::lock_guard hold(mutex);
    return records.size();
}

void PlatformTimerList::finish(Record* record)
{
    // Declared outside the locked block, so the record and what its function captured are
    // destroyed after the mutex is free; a captured object whose destructor calls the list would
    // otherwise lock it twice.
    std::unique_ptr<Record> finished;
    {
        std::lock_guard hold(mutex);
        auto found =
            std::find_if(records.begin(), records.end(),
                         [record](const std::unique_ptr<Record>& held) { return held.get() == record; });
        if (found == records.end()) return;
        finished = std::move(*found);
        records.erase(found);
    }
}

PlatformTimerList::Record::Record(PlatformTimerList& owner, std::function<bool()> function)
    : owner(owner), function(std::move(function))
{
}

PlatformTimerList::Record::~Record()
{
    if (!timer) return;
    timer->stop();
    timer->release();
}

void PlatformTimerList::Record::onTimer(Timer*)
{
    if (busy.exchange(true)) return;
    if (function())
    {
        // Cleared for a true answer only: after false, busy stays set and no further tick can run
        // the function.
        busy.store(false);
        return;
    }
    owner.finish(this); // destroys this record: nothing of it is touched afterwards
}

} // namespace Quelmarsh
