#pragma once

#include "base/iptr.h"
#include "core/string.h"
#include "framework/services/ilogwriter.h"
#include "system/fs/eventstream.h"
#include "system/fs/imonitor.h"
#include "system/platform/inotify_api.h"

#include <map>
#include <set>
#include <vector>

namespace Quelmarsh::FS::Detail
{

// The monitor of the native file system. Watch counts let repeated watches of one
// path cost nothing: only a change of the set of distinct paths renews the stream.
// A watched path that does not exist, or is no folder, reports nothing until a later
// change of the set of watched paths finds it there. See IMonitor for what
// listeners may not do.
class NativeMonitor final : public IMonitor
{
public:
    explicit NativeMonitor(const FilesystemBase& owner,
                           Platform::InotifyOpener opener = &Platform::openInotify);
    // Owners unwatch, remove their listener and stop before they drop the monitor.
    ~NativeMonitor() override;

    void setLogWriter(ILogWriter* writer) override;
    void stop() override;
    bool watch(const Core::String& path) override;
    bool unwatch(const Core::String& path) override;
    bool watch(const std::vector<Core::String>& paths) override;
    bool unwatch(const std::vector<Core::String>& paths) override;
    void addListener(IChangeListener* listener) override;
    void removeListener(IChangeListener* listener) override;

private:
    void rebuild();
    void writeLine(const Core::String& line);

    EventStream eventStream;
    std::map<Core::String, int32> watchedPaths; // path -> watch count, at least 1
    std::set<IChangeListener*> listeners;       // not owned
    IPtr<ILogWriter> logWriter;
};

} // namespace Quelmarsh::FS::Detail
