#pragma once

#include "core/string.h"
#include "system/fs/monitorchange.h"

#include <vector>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::FS
{

// Reports changes of files and folders below the watched paths (absolute POSIX paths
// in UTF-8) to the registered listeners, one change set per delivery.
//
// Listeners are called on the monitor's own thread while one process-wide lock is
// held; that lock is not recursive, so a listener must not call watch, unwatch,
// addListener or removeListener of any monitor, nor destroy a monitor, from
// onChanges: it hands the work to a thread of its own.
class IMonitor
{
public:
    virtual ~IMonitor() = default;

    // Debug lines go to this writer (retained; null clears it).
    virtual void setLogWriter(ILogWriter* writer) = 0;
    // Ends the delivery of changes; the watched paths stay and the next change of
    // their set starts it again.
    virtual void stop() = 0;
    // Watch counts: a path is watched until it is unwatched as often as watched.
    // Both answer true, also when the system refused to watch.
    virtual bool watch(const Core::String& path) = 0;
    virtual bool unwatch(const Core::String& path) = 0;
    virtual bool watch(const std::vector<Core::String>& paths) = 0;
    virtual bool unwatch(const std::vector<Core::String>& paths) = 0;
    // Not owned; a listener added twice is called once.
    virtual void addListener(IChangeListener* listener) = 0;
    virtual void removeListener(IChangeListener* listener) = 0;
};

} // namespace Quelmarsh::FS
