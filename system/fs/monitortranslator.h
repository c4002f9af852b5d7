#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "system/fs/monitorrecord.h"

#include <unordered_map>
#include <vector>

namespace Quelmarsh::FS::Detail
{

// One inotify event with its watch resolved to the watched folder's path.
struct WatchEvent
{
    Core::String watchPath;   // the folder the watch is on
    bool watchIsRoot = false; // the folder is one of the watched paths
    Core::String name;        // the item inside the folder; empty for the folder itself
    uint32 mask = 0;          // inotify's IN_* bits
    uint32 cookie = 0;        // ties the two halves of one move
};

// Collects one batch of monitor records from inotify events. Records of one path
// merge (flags or'ed) until a move touches that path; the halves of one move are
// never merged and stay adjacent with consecutive ids, the old path first.
class MonitorTranslator
{
public:
    void add(const WatchEvent& event);

    bool empty() const { return slots.empty(); }
    // The first half of a move still waits for its second.
    bool awaitsMoveHalf() const { return !openMoves.empty(); }
    // Ends the batch: its records in order; moves without a second half stand alone.
    std::vector<MonitorRecord> takeBatch();

private:
    struct Slot
    {
        MonitorRecord record;
        bool filled = true; // false: kept free for the second half of a move
    };

    void addRecord(const Core::String& path, uint32 flags);
    void addMoveFrom(const Core::String& path, uint32 flags, uint32 cookie);
    void addMoveTo(const Core::String& path, uint32 flags, uint32 cookie);
    void addSelfEvent(const WatchEvent& event);

    std::vector<Slot> slots;
    std::unordered_map<uint32, size_t> openMoves;       // cookie -> slot kept for the second half
    std::unordered_map<Core::String, size_t> mergeable; // path -> slot that takes its further flags
    uint64 nextId = 1;
};

} // namespace Quelmarsh::FS::Detail
