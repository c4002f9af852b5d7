#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "system/fs/monitortranslator.h"
#include "system/platform/inotify_api.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Quelmarsh::FS::Detail
{

// Keeps one inotify instance watching every folder below a set of roots and reads
// its events with their watches resolved. The watch tree follows the events: a new
// folder gets its watch as it appears and is then listed, its entries reported as
// created (they may have come before the watch held); a renamed folder's watches
// take the new path; a folder moved out loses its watches, one moved in gains them.
//
// A root that does not exist (or is not an absolute path to a folder) gets no
// watch and reports nothing until a later setRoots finds it.
//
// setRoots, clear and roots may be called from any thread while another thread
// reads; the sink of readAvailable runs with the reader's lock held.
class MonitorReader
{
public:
    using Sink = std::function<void(const WatchEvent& event)>;

    explicit MonitorReader(Platform::InotifyOpener opener);
    ~MonitorReader();
    MonitorReader(const MonitorReader&) = delete;
    MonitorReader& operator=(const MonitorReader&) = delete;

    // Makes the instance on first call and keeps it; false when the system refuses.
    bool open();
    // Watches the trees of the roots not yet watched and drops the watches outside
    // every root; the watches kept lose no event. False when the system refuses a
    // watch of an existing folder.
    bool setRoots(const std::vector<Core::String>& roots);
    // Drops every watch and root; the instance stays.
    void clear();
    std::vector<Core::String> roots() const;
    // The watched folders, sorted.
    std::vector<Core::String> watchedFolders() const;

    // Hands every event that waits now to the sink, without blocking.
    void readAvailable(const Sink& sink);
    // Folders whose move has had no second half were moved out: they lose their watches.
    void dropUnpairedMoves();

    // See Platform::IInotify; these two take no lock.
    void wait(int32 milliseconds);
    void interrupt();

private:
    bool watchTree(const Core::String& folder, bool isRoot, const Sink* reportEntries);
    bool hasWatchAt(const Core::String& folder) const;
    bool isRoot(const Core::String& folder) const;
    void removeWatchesWithin(const Core::String& folder);
    void renameWatches(const Core::String& from, const Core::String& to);
    void handleEvent(int32 watch, uint32 mask, uint32 cookie, Core::String name, const Sink& sink);

    Platform::InotifyOpener opener;
    std::unique_ptr<Platform::IInotify> inotify; // set once by open

    mutable std::mutex mutex; // guards what follows
    std::vector<Core::String> rootList;
    std::unordered_map<int32, Core::String> watches;       // watch id -> folder
    std::unordered_map<uint32, Core::String> foldersMoved; // cookie -> old path of a moved folder
    std::vector<uint64> buffer;                            // aligned for inotify_event
};

} // namespace Quelmarsh::FS::Detail
