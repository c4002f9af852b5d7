/*
 * Gathers inotify events into slots that become one batch of records. Plain events on a path are
 * or'ed into its slot, while a move reserves two neighbouring slots that its cookie ties together.
 * Both lookup maps hold indexes into the slots, so they stay valid as the vector grows and have to
 * be cleared together with it. Ids keep rising from batch to batch.
 */
#include "system/fs/monitortranslator.h"

#include "system/fs/monitorflags.h"
#include "system/fs/monitorpaths.h"

#include <sys/inotify.h>

namespace Quelmarsh::FS::Detail
{

namespace
{

uint32 itemFlags(uint32 mask)
{
    uint32 flags = 0;
    if (mask & IN_CREATE) flags |= kItemCreated;
    if (mask & IN_DELETE) flags |= kItemRemoved;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) flags |= kItemModified;
    if (mask & IN_ATTRIB) flags |= kItemInodeMetaMod;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= kItemRenamed;
    // Without this the type bit alone would make a record of an event that says nothing about the
    // item.
    if (flags == 0) return 0;
    return flags | ((mask & IN_ISDIR) ? kItemIsDir : kItemIsFile);
}

} // namespace

void MonitorTranslator::add(const WatchEvent& event)
{
    if (event.mask & IN_Q_OVERFLOW)
    {
        addRecord(event.watchPath, kMustScanSubDirs);
        return;
    }
    // Tested before the empty name, since addSelfEvent would drop it for a folder that is not a
    // root.
    if (event.mask & IN_UNMOUNT)
    {
        addRecord(event.watchPath, kUnmount);
        return;
    }
    if (event.name.empty())
    {
        addSelfEvent(event);
        return;
    }

    const uint32 flags = itemFlags(event.mask);
    if (flags == 0) return;
    const Core::String path = joinPath(event.watchPath, event.name);
    if (event.mask & IN_MOVED_FROM)
        addMoveFrom(path, flags, event.cookie);
    else if (event.mask & IN_MOVED_TO)
        addMoveTo(path, flags, event.cookie);
    else
        addRecord(path, flags);
}

// A sub-folder's own events repeat what its parent's watch reports; only a watched
// root has no watched parent.
void MonitorTranslator::addSelfEvent(const WatchEvent& event)
{
    if (!event.watchIsRoot) return;
    if (event.mask & IN_DELETE_SELF)
        addRecord(event.watchPath, kItemRemoved | kItemIsDir);
    else if (event.mask & IN_MOVE_SELF)
        addMoveTo(event.watchPath, kItemRenamed | kItemIsDir, 0); // gone elsewhere: a lone move
    else if (event.mask & IN_ATTRIB)
        addRecord(event.watchPath, kItemInodeMetaMod | kItemIsDir);
}

void MonitorTranslator::addRecord(const Core::String& path, uint32 flags)
{
    if (const auto it = mergeable.find(path); it != mergeable.end())
    {
        // Creating, writing and closing one file ends as a single record with 0x11100, placed
        // where the first event stood.
        slots[it->second].record.flags |= flags;
        return;
    }
    mergeable.emplace(path, slots.size());
    slots.push_back({{path, flags, nextId}, true});
    nextId += 2; // keeps ids of unrelated records apart
}

void MonitorTranslator::addMoveFrom(const Core::String& path, uint32 flags, uint32 cookie)
{
    // What happens at this path from now on concerns another item and needs a record of its own.
    mergeable.erase(path);
    slots.push_back({{path, flags, nextId}, true});
    // Taken before the push, the size is the index of the reserved slot. With nextId 9 the halves
    // get 9 and 10, and the next record 12.
    openMoves[cookie] = slots.size();
    slots.push_back({{{}, 0, nextId + 1}, false}); // the second half's id follows the first's
    nextId += 3;
}

void MonitorTranslator::addMoveTo(const Core::String& path, uint32 flags, uint32 cookie)
{
    mergeable.erase(path);
    const auto open = cookie != 0 ? openMoves.find(cookie) : openMoves.end();
    if (open == openMoves.end())
    {
        slots.push_back({{path, flags, nextId}, true});
        nextId += 2;
        return;
    }
    // Filling the reserved slot keeps the halves adjacent even when other events came between
    // them.
    Slot& slot = slots[open->second];
    slot.record.path = path;
    slot.record.flags = flags;
    slot.filled = true;
    openMoves.erase(open);
}

std::vector<MonitorRecord> MonitorTranslator::takeBatch()
{
    std::vector<MonitorRecord> records;
    records.reserve(slots.size());
    for (Slot& slot : slots)
    {
        // A reserved slot whose second half never came is left out, so the first half stands
        // alone.
        if (slot.filled) records.push_back(std::move(slot.record));
    }
    slots.clear();
    openMoves.clear();
    mergeable.clear();
    return records;
}

} // namespace Quelmarsh::FS::Detail
