/*
 * Turns a batch of flagged records into the changes that listeners see. The walk normalises the
 * flags of the current record, gives them one kind, and looks one record ahead for a partner with
 * the next id. A matching pair collapses into one change; any other record is judged alone, with
 * the exists callback settling what its flags leave open.
 */
#include "system/fs/monitorclassifier.h"

#include "system/fs/monitorflags.h"
#include "system/fs/monitorlines.h"

namespace Quelmarsh::FS::Detail
{

ChangeKind classifyFlags(uint32 flags)
{
    if (flags & kItemRemoved) return kRemoved;
    if (flags & kItemModificationMask) return kModified;
    if (flags & kItemRenamed) return kMoved;
    if (flags & kItemCreated) return kAdded;
    if (flags & kItemCloned) return kCloned;
    return kOther;
}

namespace
{

// A created item loses its modifications; created and removed in one event is
// decided by whether the item is there now.
uint32 normalise(const MonitorRecord& record, const PathExists& exists)
{
    uint32 flags = record.flags;
    if (!(flags & kItemCreated)) return flags;
    // Clearing one of the two bits decides the kind: created, removed and modified (0x1300) on a
    // path that exists ends as 0x100, kAdded; on a missing path 0x200 is left, kRemoved.
    if (flags & kItemRemoved) flags &= exists(record.path) ? ~uint32{kItemRemoved} : ~uint32{kItemCreated};
    return flags & ~kItemModificationMask;
}

} // namespace

std::vector<Change> classifyBatch(const std::vector<MonitorRecord>& records, const PathExists& exists,
                                  const LineSink& writeLine)
{
    std::vector<Change> changes;
    const size_t count = records.size();
    size_t i = 0;
    while (i < count)
    {
        const MonitorRecord& record = records[i];
        const uint32 flags = normalise(record, exists);
        ChangeKind kind = classifyFlags(flags);
        // The line shows the raw flags beside the kind drawn from the normalised ones.
        if (writeLine) writeLine(eventLine(static_cast<int32>(i), record.path, record.flags, kind));

        // Ids 9 and 10 belong together, 9 and 11 do not; the bound check keeps the last record
        // from looking past the end.
        if (i + 1 < count && records[i + 1].id == record.id + 1)
        {
            const MonitorRecord& next = records[i + 1];
            const ChangeKind nextKind = classifyFlags(next.flags);
            if (writeLine) writeLine(eventLine(static_cast<int32>(i + 1), next.path, next.flags, nextKind));
            if (kind == kCloned && nextKind == kCloned)
            {
                changes.push_back({kAdded, next.path, {}});
                i += 2;
                continue;
            }
            if (kind == kMoved && nextKind == kMoved)
            {
                // Made and moved within the batch: only the new item is news.
                if ((flags & kItemCreated) && (flags & kItemRenamed))
                    changes.push_back({kAdded, next.path, {}});
                else
                    changes.push_back({kMoved, next.path, record.path});
                i += 2;
                continue;
            }
        }

        // The other half lies outside the watched tree.
        if (kind == kMoved) kind = exists(record.path) ? kAdded : kRemoved;
        // A clone without a partner yields no change, which keeps kCloned from reaching listeners.
        if (kind != kCloned) changes.push_back({kind, record.path, {}});
        ++i;
    }
    return changes;
}

} // namespace Quelmarsh::FS::Detail
