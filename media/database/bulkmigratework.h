#pragma once

#include "base/iptr.h"
#include "media/database/bulkinsertbase.h"
#include "media/database/dynamicstatement.h"
#include "media/model/itlist.h"

namespace Quelmarsh::QmMedia
{
class IMedium;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Inserts the media of the root's media list, carrying over the stored attributes of
// media that lived at the same place before (a content library that moved: the
// migrate list holds them with their "FilePath" already rewritten to the new place).
// Stored media that the list does not name stay as they are.
class BulkMigrateMetaDataWork : public BulkInsertBase, public InsertStatement
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkMigrateMetaDataWork, "QmMedia::MediaService::BulkMigrateMetaDataWork",
                              BulkInsertBase)

    // Attribute flags whose values belong to the new installation: they are not
    // carried over.
    static constexpr uint32 kKeptFlags = 0x02 | 0x10 | 0x20 | 0x40 | 0x80;

    // Holds references to the root and the list (null: an empty list).
    BulkMigrateMetaDataWork(FPath* contentRoot, ITList<IMedium>* migrateList);

    BulkMigrateMetaDataWork* clone() const override { return nullptr; }
    void modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;

private:
    // The medium of the migrate list at the parsed medium's place, taken out of it.
    IPtr<IMedium> takeMigrated(IMedium* parsed);

    IPtr<ITList<IMedium>> migrateList;
};

} // namespace Quelmarsh::QmMedia::MediaService
