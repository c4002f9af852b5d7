#pragma once

#include "media/database/mediaurlvolumes.h"
#include "media/model/itlist.h"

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

protected:
    ~MediaBaseWriterOwner() = default;
};

} // namespace Quelmarsh::QmMedia::MediaService
