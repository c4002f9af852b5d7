#include "media/database/mediabase.h"
#include "media/database/threadedtask.h"

#include <algorithm>

namespace Quelmarsh::QmMedia::MediaService
{

int32 MediaBase::createDatabasePartition(FPath* root, bool transfer)
{
    if (!root) return ThreadedTask::kFailed;
    // Every entry goes: one left over would keep the new partition from being mounted.
    while (isDatabaseIgnored(root))
        setDatabaseIgnored(root, false);
    ThreadedTask task(*this, root, ThreadedTask::kCreate, transfer);
    return task.runWithProgress();
}

int32 MediaBase::removeDatabasePartition(FPath* root, bool transfer, bool deleteFiles)
{
    if (!root) return ThreadedTask::kFailed;
    // Listed once: a creation takes one entry out again, so a second entry from a
    // repeated removal would keep the new partition from being mounted.
    const bool listedHere = !isDatabaseIgnored(root);
    if (listedHere) setDatabaseIgnored(root, true);
    ThreadedTask task(*this, root,
                      deleteFiles ? ThreadedTask::kRemoveAndDeleteFiles : ThreadedTask::kRemoveAndKeepFiles,
                      transfer);
    const int32 result = task.runWithProgress();
    // A partition that stays mounted (cancelled, not writable, the transfer failed)
    // must be mounted at the next opening too.
    if (result != ThreadedTask::kSucceeded && listedHere && isPartitionMounted(root))
        setDatabaseIgnored(root, false);
    return result;
}

void MediaBase::forgetDatabase(MediaDataBase* database)
{
    for (DatabaseList* list : {&allDatabases, &lookupDatabases, &coveringDatabases})
        std::erase_if(*list,
                      [database](const IPtr<MediaDataBase>& entry) { return entry.get() == database; });
}

} // namespace Quelmarsh::QmMedia::MediaService
