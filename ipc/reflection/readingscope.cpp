/*
 * Keeps a process-wide table of nesting depths keyed by thread id, and the three calls change or
 * read the caller's entry under one mutex.
 */
#include "ipc/reflection/readingscope.h"

#include "base/ftypes.h"
#include "system/threading/mutex.h"

#include <map>
#include <memory>
#include <thread>

namespace Quelmarsh::RTK
{
namespace
{

// A thread is absent while its count would be 0.
struct ReadingMap
{
    std::unique_ptr<Threading::Mutex> mutex = Threading::Mutex::create();
    std::map<std::thread::id, int32> counts;
};

ReadingMap& readingMap()
{
    static ReadingMap map;
    return map;
}

} // namespace

void ReadingScope::enter()
{
    ReadingMap& map = readingMap();
    Threading::MutexGuard guard(*map.mutex);
    ++map.counts[std::this_thread::get_id()];
}

void ReadingScope::leave()
{
    ReadingMap& map = readingMap();
    Threading::MutexGuard guard(*map.mutex);
    const auto found = map.counts.find(std::this_thread::get_id());
    // The entry must go at zero because isInside() tests only for presence: after two enters, one
    // leave keeps 1 and the next erases it.
    if (found != map.counts.end() && --found->second == 0) map.counts.erase(found);
}

bool ReadingScope::isInside()
{
    ReadingMap& map = readingMap();
    Threading::MutexGuard guard(*map.mutex);
    return map.counts.contains(std::this_thread::get_id());
}

} // namespace Quelmarsh::RTK
