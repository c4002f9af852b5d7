#pragma once

#include "base/flock.h"

#include <deque>
#include <string>

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia::MediaService
{

// The last paths a scan found missing, by their full text: at most kLimit, a listed
// path is not added again, and the oldest goes when a new one would exceed the limit.
class MissingPaths
{
public:
    static constexpr size_t kLimit = 100;

    // False when the path is listed already (or has no text).
    bool remember(IPath* path);
    // Whether the path is listed; with remove it is taken off.
    bool forget(IPath* path, bool remove);
    size_t count();

private:
    Base::Thread::FLock lock{"FLock"};
    std::deque<std::string> paths; // under lock, oldest first
};

} // namespace Quelmarsh::QmMedia::MediaService
