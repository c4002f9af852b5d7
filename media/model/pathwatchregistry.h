#pragma once

#include "base/flock.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace Quelmarsh
{
class IPath2;
}

namespace Quelmarsh::QmMedia
{

// The order of watched paths: full texts compared by UTF-16 units, with case; a path
// whose text cannot be read counts as empty. The database sorts paths so too.
bool pathTextLess(IPath2* a, IPath2* b);

// Counts the watch requests (kind 0) and the registrations (kind 1) per path, so that
// the native watch of a folder starts with the first and stops with the last. Unlike
// path equality elsewhere, paths that differ in case are separate entries: a case-
// sensitive volume holds them as two folders. Every operation holds the lock.
class PathWatchRegistry
{
public:
    enum Kind : int32
    {
        kWatchRequest = 0,
        kRegistration = 1, // any kind but 0 counts as this one
    };

    PathWatchRegistry() = default;
    ~PathWatchRegistry();
    PathWatchRegistry(const PathWatchRegistry&) = delete;
    PathWatchRegistry& operator=(const PathWatchRegistry&) = delete;

    // True when the path had no entry before; false for null.
    bool watchPath(IPath2* path, int32 kind);
    // True when the path's entry went, both of its counts having reached 0. A surplus
    // call of one kind leaves that count at 0.
    bool unWatchPath(IPath2* path, int32 kind);
    bool isWatched(IPath2* path);
    // The two counts of the path's entry; false without one.
    bool getCounts(IPath2* path, int64& requests, int64& registrations);
    int32 countEntries();

private:
    struct Entry
    {
        IPath2* path; // a native copy of the path, one reference
        std::array<int64, 2> counts;
    };

    static std::u16string textOf(IPath2* path);
    static std::optional<std::u16string> keyOf(IPath2* path);

    Base::Thread::FLock lock{"FLock"};
    // Keyed by the copy's full text, which orders the map as pathTextLess does.
    std::map<std::u16string, Entry> paths;
};

} // namespace Quelmarsh::QmMedia
