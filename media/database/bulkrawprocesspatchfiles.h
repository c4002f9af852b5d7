#pragma once

#include "media/database/bulkinsertbase.h"

namespace Quelmarsh
{
class IBStream;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Applies the media patch documents of a content root (the files of its folder
// ".mediapatches") to one database, for one kind of content update (the bits of
// QmMedia::ContentUpdate: 2 archived content, 4 file system). Runs alone on the
// writer through modifyDb, in a transaction of its own: an exception out of an entry
// rolls back the whole run. Documents are never marked as applied, so every run
// applies all of them again; a document the processor rejects keeps the entries
// applied before its error, and the next document follows. Always reported, as a
// patch of the root.
class BulkRawProcessPatchFiles : public BulkInsertBase
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkRawProcessPatchFiles, "QmMedia::MediaService::BulkRawProcessPatchFiles",
                              BulkInsertBase)

    // Holds a reference to the root.
    BulkRawProcessPatchFiles(FPath* contentRoot, int32 updateKind);

    BulkRawProcessPatchFiles* clone() const override { return new BulkRawProcessPatchFiles(*this); }

    int32 queueRank() override { return 5; }
    int32 getChangeKind() override { return kChangePatch; }
    void modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;

    // Runs one document through the media patch processor with the database's
    // handlers; the processor's error text is not reported.
    static void processMediaPatchFile(IBStream* stream, MediaTable* table, Sqlite::Connection* connection,
                                      int32 updateKind);

    int32 getUpdateKind() const { return updateKind; }

private:
    int32 updateKind;
};

} // namespace Quelmarsh::QmMedia::MediaService
