#pragma once

#include "base/flock.h"
#include "base/ftypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::FS
{
class IMonitor;
}

namespace Quelmarsh::QmMedia::MediaService
{

// The native watches of the file-system observer: how often each path text was
// asked for. The monitor is asked to watch a text on its first count and to unwatch
// it when its last count goes.
//
// Lock order: the monitor calls its listeners under its own lock, and they read the
// counts under the native lock, while the monitor's watch and unwatch take that same
// monitor lock. So a count is decided under the native lock and the monitor is called
// after it is released. A second lock, never taken under the monitor's, keeps the
// calls in the order of their decisions.
class NativeWatches
{
public:
    // The monitor may be null: then nothing is watched natively.
    explicit NativeWatches(std::shared_ptr<FS::IMonitor> monitor);

    // False without monitor and for paths inside "qyxsound://" archives.
    bool start(FPath* path);
    bool stop(FPath* path);

    // Unwatches every path still counted (the observer's end).
    void releaseAll();

    // The watched texts that the path, then the old path, lie below (longer, the
    // watched text at its start without regard to case, then '/'), each once, in
    // text order.
    std::vector<std::string> rootsOf(const std::string& path, const std::string& oldPath);
    int32 countOf(const std::string& pathText);

    FS::IMonitor* getMonitor() const { return monitor.get(); }

private:
    // The text the monitor watches: the path part of the path's text read as a URI;
    // none for archive paths.
    static std::optional<std::string> watchedTextOf(const std::string& pathText);

    std::shared_ptr<FS::IMonitor> monitor;
    std::mutex callOrder;                    // taken before nativeLock, held over the monitor call
    Base::Thread::FLock nativeLock{"FLock"}; // guards counts
    std::map<std::string, int32> counts;     // path text -> count
};

} // namespace Quelmarsh::QmMedia::MediaService
