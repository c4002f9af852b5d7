/*
 * Gives a media database its writer as an IDatabaseWriter and keeps the reference-counted
 * MediaBaseWriter out of sight. makeDatabaseWriter checks its arguments and makes a WriterQueue,
 * whose constructor makes the writer. From then on each call goes straight to the writer's method
 * of the same name with its arguments unchanged, so queueing order and threading are the writer's
 * business alone.
 */
#include "media/database/idatabasewriter.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediadatabase.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The database's queue on its writer thread. The writer is reference counted; the
// database owns it alone through this face, whose end stops the thread.
class WriterQueue final : public IDatabaseWriter
{
public:
    // owned takes over the reference the new writer starts with instead of adding one, so no extra
    // release is needed here.
    WriterQueue(Sqlite::Database* database, MediaTable* table, MediaDataBase* owner)
        : writer(owned(new MediaBaseWriter(database, table, owner)))
    {
    }

    // The forwarding methods lock nothing, check no argument and take no reference of their own;
    // what a null path or medium leads to is decided in the writer.
    int32 queueCount(bool withTaken) override { return writer->queueCount(withTaken); }
    void queueAddVolume(Volume* volume) override { writer->queueAddVolume(volume); }
    void queueInsert(IMedium* medium, bool report) override { writer->queueInsert(medium, report); }
    void queueUpdate(IMedium* medium, bool report) override { writer->queueUpdate(medium, report); }
    void queueUpdateAttributes(FPath* path, IAttributes* attributes, bool report) override
    {
        writer->queueUpdateAttributes(path, attributes, report);
    }
    void queueBulkUpdateAttributes(FPath* path, IAttributes* attributes) override
    {
        writer->queueBulkUpdateAttributes(path, attributes);
    }
    void queueRemove(FPath* path, bool report) override { writer->queueRemove(path, report); }
    void queueMove(FPath* source, FPath* target, bool report) override
    {
        writer->queueMove(source, target, report);
    }
    void queueUpdateById(int64 rowId, IMedium* medium) override { writer->queueUpdateById(rowId, medium); }
    void queueScanDone(FPath* folder) override { writer->queueScanDone(folder); }
    void queueClientProceedNotification() override { writer->queueClientProceedNotification(); }
    void queueFolderWritten(const std::string& folder, uint64 scanStart) override
    {
        writer->queueFolderWritten(folder, scanStart);
    }
    void queueAddAttribute(IAttributeRecord* record) override { writer->queueAddAttribute(record); }
    void queueRemoveAttribute(const char8* attributeId) override
    {
        writer->queueRemoveAttribute(attributeId);
    }
    void queueRenameAttribute(IAttributeRecord* record) override { writer->queueRenameAttribute(record); }
    // The bool is the writer's own answer, here and in queueMetaDataSQL.
    bool queueContentImport(FPath* root, ITList<IMedium>* media, bool migrate) override
    {
        return writer->queueContentImport(root, media, migrate);
    }
    bool queueMetaDataSQL(FPath* root, uint32 codePage) override
    {
        return writer->queueMetaDataSQL(root, codePage);
    }
    void queuePatchFiles(FPath* contentRoot, int32 updateKind) override
    {
        writer->queuePatchFiles(contentRoot, updateKind);
    }
    void queueClientContentFilterPreparation(const char8* clientName, FUnknown* contentPaths) override
    {
        writer->queueClientContentFilterPreparation(clientName, contentPaths);
    }
    void queueContentSetHarmonization() override { writer->queueContentSetHarmonization(); }

private:
    // Set once by the constructor and never replaced, so the methods use it without a null test.
    IPtr<MediaBaseWriter> writer;
};

} // namespace

// Null without a database or a media table, so the caller must test the result before queueing.
// The owner is not checked and reaches the writer as given, even when it is null.
std::unique_ptr<IDatabaseWriter> makeDatabaseWriter(Sqlite::Database* database, MediaTable* table,
                                                    MediaDataBase* owner)
{
    if (!database || !table) return nullptr;
    return std::make_unique<WriterQueue>(database, table, owner);
}

} // namespace Quelmarsh::QmMedia::MediaService
