#pragma once

#include "base/ftypes.h"

#include <functional>
#include <memory>

#include <string>

namespace Quelmarsh
{
class FPath;
class FUnknown;
} // namespace Quelmarsh

namespace Quelmarsh::Sqlite
{
class Database;
}

namespace Quelmarsh::QmMedia
{
class IAttributeRecord;
class IAttributes;
class IMedium;
template <class T>
class ITList;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class MediaDataBase;
class MediaTable;
class Volume;

// The work queue of a database file's writer, as the database itself uses it: each
// operation builds one work item and queues it; the writer's thread runs it later on
// its own connection. Arguments are copied or referenced by the item, never kept
// borrowed. The database owns its writer alone and destroys it before it closes the
// file.
class IDatabaseWriter
{
public:
    virtual ~IDatabaseWriter() = default;

    // Items waiting, plus the item being run when withTaken is set.
    virtual int32 queueCount(bool withTaken) = 0;
    // Inserts the volume's row.
    virtual void queueAddVolume(Volume* volume) = 0;
    // Inserts the medium's row; a queued insert or update of the same path is dropped
    // first. Nothing for a medium without path.
    virtual void queueInsert(IMedium* medium, bool report) = 0;
    // Rewrites the row of the medium's path from its attributes.
    virtual void queueUpdate(IMedium* medium, bool report) = 0;
    // Merges the attributes into the path's stored row.
    virtual void queueUpdateAttributes(FPath* path, IAttributes* attributes, bool report) = 0;
    // Sets the attributes on the path's row and on every row below it.
    virtual void queueBulkUpdateAttributes(FPath* path, IAttributes* attributes) = 0;
    // Deletes the path's row and every row below it.
    virtual void queueRemove(FPath* path, bool report) = 0;
    // Moves the source's row and every row below it to the target.
    virtual void queueMove(FPath* source, FPath* target, bool report) = 0;
    // Rewrites the row of that id from the medium's attributes.
    virtual void queueUpdateById(int64 rowId, IMedium* medium) = 0;
    // Markers that reach the observers once everything queued before them is written.
    virtual void queueScanDone(FPath* folder) = 0;
    virtual void queueClientProceedNotification() = 0;
    // A marker never reported: the scan of the folder begun at scanStart is stored.
    virtual void queueFolderWritten(const std::string& folder, uint64 scanStart) = 0;
    virtual void queueAddAttribute(IAttributeRecord* record) = 0;
    virtual void queueRemoveAttribute(const char8* attributeId) = 0;
    virtual void queueRenameAttribute(IAttributeRecord* record) = 0;
    // The imports of a content root's media list (with the stored media to update or,
    // with migrate, to carry over) and of its SQL document; false when an import of
    // the same kind for the root is pending already and nothing was queued.
    virtual bool queueContentImport(FPath* root, ITList<IMedium>* media, bool migrate) = 0;
    virtual bool queueMetaDataSQL(FPath* root, uint32 codePage) = 0;
    // Applies the patch documents of the content root for the kind of content update.
    virtual void queuePatchFiles(FPath* contentRoot, int32 updateKind) = 0;
    // Records the rows below the paths of a list of IPath for the client's lookups.
    virtual void queueClientContentFilterPreparation(const char8* clientName, FUnknown* contentPaths) = 0;
    // Repairs content sets and library names.
    virtual void queueContentSetHarmonization() = 0;
};

// Makes the writer of a database that has just been opened; null when none can be
// made (the database then works without one: nothing is queued).
using DatabaseWriterFactory =
    std::function<std::unique_ptr<IDatabaseWriter>(Sqlite::Database*, MediaTable*, MediaDataBase*)>;

// The writer every database gets unless it is handed another factory.
std::unique_ptr<IDatabaseWriter> makeDatabaseWriter(Sqlite::Database* database, MediaTable* table,
                                                    MediaDataBase* owner);

} // namespace Quelmarsh::QmMedia::MediaService
