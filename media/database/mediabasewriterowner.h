#pragma once

#include "media/database/mediaurlvolumes.h"
#include "media/database/unwrittenfolders.h"
#include "media/model/itlist.h"

#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::QmMedia
{
class IDataBaseChangeItem;
}

namespace Quelmarsh::QmMedia::MediaService
{

// What a database writer needs of the database it belongs to: the volume records its
// media URLs are made with, what it covers, and the observers that hear of its work.
class MediaBaseWriterOwner : public MediaUrlVolumes
{
public:
    // Every observer hears that the writer's queue changed and, for a list that is not
    // empty, which items were committed. Called on the queuing thread and on the writer
    // thread.
    virtual void notifyDatabaseObservers(ITConstList<IDataBaseChangeItem>* changes) = 0;
    // Whether the path equals or lies inside a special location of the database or
    // lies on one of its known volumes.
    virtual bool coversPath(FPath* path) = 0;
    // Rows the writer could not store, and why; told on the writer thread as soon as
    // it knows, before their items leave its count (queueCount).
    virtual void onRowsNotStored(const std::vector<UnwrittenFolders::Row>& /*rows*/,
                                 const Sqlite::Failure& /*failure*/)
    {
    }
    // Folders that a scan begun at the time given (getSystemTimeMs) has stored whole;
    // told on the writer thread after the commit.
    virtual void onFoldersWritten(const std::vector<std::pair<std::string, uint64>>& /*folders*/) {}

protected:
    ~MediaBaseWriterOwner() = default;
};

} // namespace Quelmarsh::QmMedia::MediaService
