/*
 * Keeps a set of flag bits and two lists of library paths, registered and triggered, under one
 * lock. A path is triggered singly or together with all registered ones, and leaves the triggered
 * list through finish, while its registration stays.
 */
#include "media/service/patchlibraries.h"

#include <algorithm>
#include <utility>

namespace Quelmarsh::QmMedia::MediaService
{

// Takes no lock itself; the callers already hold it.
bool PatchLibraries::contains(const std::vector<String>& list, const String& path)
{
    return std::ranges::any_of(list, [&path](const String& entry) { return entry.compare(path) == 0; });
}

void PatchLibraries::addFlags(int32 added)
{
    std::lock_guard guard(lock);
    flags |= added;
}

int32 PatchLibraries::getFlags() const
{
    std::lock_guard guard(lock);
    return flags;
}

int32 PatchLibraries::takeFlags()
{
    std::lock_guard guard(lock);
    // Reading and clearing under one lock loses no bit added meanwhile: after addFlags(1) and
    // addFlags(4) this returns 5, then 0.
    return std::exchange(flags, 0);
}

bool PatchLibraries::registerLibrary(const String& path)
{
    std::lock_guard guard(lock);
    if (contains(registered, path)) return false;
    registered.push_back(path);
    return true;
}

bool PatchLibraries::trigger(const String& path)
{
    std::lock_guard guard(lock);
    if (contains(triggered, path)) return false;
    triggered.push_back(path);
    return true;
}

std::vector<String> PatchLibraries::triggerAllRegistered()
{
    std::lock_guard guard(lock);
    std::vector<String> added;
    for (const String& path : registered)
    {
        // With A and B registered and A already triggered, only B is added and returned.
        if (contains(triggered, path)) continue;
        triggered.push_back(path);
        added.push_back(path);
    }
    return added;
}

bool PatchLibraries::finish(const String& path)
{
    std::lock_guard guard(lock);
    const auto found =
        std::ranges::find_if(triggered, [&path](const String& entry) { return entry.compare(path) == 0; });
    if (found == triggered.end()) return false;
    // Once erased, the same path can be triggered again.
    triggered.erase(found);
    return true;
}

std::vector<String> PatchLibraries::getTriggered() const
{
    std::lock_guard guard(lock);
    return triggered;
}

} // namespace Quelmarsh::QmMedia::MediaService
