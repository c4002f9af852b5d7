/*
 * Turns counted path watches into one event stream and passes each change set from it to every
 * registered listener. Adding or dropping a watch adjusts the counts under the monitor lock, and
 * the stream is rebuilt only when a path enters or leaves the map. Listeners are added and removed
 * under the same lock.
 */
#include "system/fs/nativemonitor.h"

#include <memory>
#include <mutex>
#include <string>

namespace Quelmarsh::FS::Detail
{

NativeMonitor::NativeMonitor(const FilesystemBase& owner, Platform::InotifyOpener opener)
    : eventStream(owner,
                  std::make_unique<GenericChangeListener<std::function<void(const ChangeSet&)>>>(
                      [this](const ChangeSet& changeSet)
                      {
                          // The set must stay unchanged during this loop: erasing the listener in
                          // hand would invalidate the iterator.
                          for (IChangeListener* listener : listeners)
                              listener->onChanges(changeSet);
                      }),
                  std::move(opener))
{
}

NativeMonitor::~NativeMonitor()
{
    if (!listeners.empty()) writeLine("FSEvent: Monitor: there are still registered listeners!\n");
    // Closed here because members are destroyed in reverse order: listeners would go before the
    // stream whose callback reads it.
    eventStream.close();
}

void NativeMonitor::setLogWriter(ILogWriter* writer)
{
    if (logWriter.get() != writer) logWriter = writer;
}

void NativeMonitor::stop()
{
    eventStream.stop();
}

bool NativeMonitor::watch(const Core::String& path)
{
    writeLine("FSEvent: NativeMonitor::watch: " + path + "\n");
    return watch(std::vector<Core::String>{path});
}

bool NativeMonitor::unwatch(const Core::String& path)
{
    writeLine("FSEvent: NativeMonitor::unwatch: " + path + "\n");
    return unwatch(std::vector<Core::String>{path});
}

bool NativeMonitor::watch(const std::vector<Core::String>& paths)
{
    for (size_t i = 0; i < paths.size(); ++i)
        writeLine("FSEvent: NativeMonitor::watch PathList (" + std::to_string(i) + "): " + paths[i] + "\n");

    std::lock_guard lock(monitorLock());
    bool newPath = false;
    for (const Core::String& path : paths)
    {
        // A new path starts at 0 and is raised to 1 below; the same new path twice in one list
        // ends at 2 with a single rebuild.
        const auto [entry, inserted] = watchedPaths.try_emplace(path, 0);
        ++entry->second;
        newPath = newPath || inserted;
    }
    if (newPath) rebuild();
    return true;
}

bool NativeMonitor::unwatch(const std::vector<Core::String>& paths)
{
    for (size_t i = 0; i < paths.size(); ++i)
        writeLine("FSEvent: NativeMonitor::unwatch PathList (" + std::to_string(i) + "): " + paths[i] + "\n");

    std::lock_guard lock(monitorLock());
    bool removed = false;
    for (const Core::String& path : paths)
    {
        const auto entry = watchedPaths.find(path);
        // Paths that are not watched are skipped, and the call still returns true.
        if (entry == watchedPaths.end()) continue;
        if (--entry->second > 0) continue;
        watchedPaths.erase(entry);
        removed = true;
    }
    if (removed) rebuild();
    return true;
}

void NativeMonitor::addListener(IChangeListener* listener)
{
    std::lock_guard lock(monitorLock());
    listeners.insert(listener);
}

void NativeMonitor::removeListener(IChangeListener* listener)
{
    std::lock_guard lock(monitorLock());
    listeners.erase(listener);
}

// Called with the monitor lock held. Hands over the full set of paths, not the difference, and
// that set is empty after the last unwatch.
void NativeMonitor::rebuild()
{
    std::vector<Core::String> paths;
    paths.reserve(watchedPaths.size());
    for (const auto& [path, count] : watchedPaths)
        paths.push_back(path);
    eventStream.rebuild(paths, logWriter.get());
}

void NativeMonitor::writeLine(const Core::String& line)
{
    if (logWriter) logWriter->write(0, line.c_str());
}

} // namespace Quelmarsh::FS::Detail
