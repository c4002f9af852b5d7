/*
 * Applies the patch documents in a content root's ".mediapatches" folder to the media table.
 * modifyDb walks the folder and opens one file after another; processMediaPatchFile runs each
 * stream through a parser and a patch processor bound to the table, the connection and the update
 * kind. No state is carried from one document to the next except what the database holds.
 */
#include "media/database/bulkrawprocesspatchfiles.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/services/logentry.h"
#include "framework/streams/fstream.h"
#include "media/content/documents/mediametaconfigparser.h"
#include "media/content/documents/mediapatchprocessor.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediapatchupdates.h"
#include "media/model/variantvalues.h"
#include "media/service/varnholdaccess.h"

#include <memory>

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass BulkRawProcessPatchFiles::metaClassRecord("QmMedia::MediaService::BulkRawProcessPatchFiles",
                                                    nullptr, nullptr, &BulkInsertBase::metaClassRecord);

namespace
{

constexpr int32 kPlainReadMode = 0;

// The access object lives only for this question, so each call asks anew.
bool serviceActive()
{
    VarnholdAccess access;
    return access.isActive();
}

// A stream handed back to its file system when the scope ends, also by an exception.
struct StreamReturn
{
    // unique_ptr calls this only for a stream that was really opened.
    void operator()(FStream* stream) const { files->closeStream(stream); }
    FNFileSystem* files;
};

} // namespace

BulkRawProcessPatchFiles::BulkRawProcessPatchFiles(FPath* contentRoot, int32 updateKind)
    : BulkInsertBase(contentRoot), updateKind(updateKind)
{
}

void BulkRawProcessPatchFiles::modifyDb(MediaBaseWriter* writer, MediaTable* table,
                                        Sqlite::Connection* connection)
{
    if (!serviceActive()) return;
    // The writer serves only the log here, so it may be null.
    const IPtr<ILogWriter> log = writer ? writer->getLogWriter() : IPtr<ILogWriter>();
    logPrintf(log.get(), "DataBaseWork - BulkRawProcessPatchFiles::modifyDb - (flags = %s) ------------\n",
              watchedPathTypeText(updateKind));
    FNFileSystem* files = FNFileSystem::instance();
    // An update kind of 0 has no bit set, so there is no kind of update to patch for.
    if (!connection || updateKind == 0 || !root || !files) return;

    // appendName changes the path it is called on; working on a clone leaves root as it was.
    IPtr<FPath> folder = owned(root->clone());
    folder->appendName(u".mediapatches", kPathFolder);
    IPtr<FFileIterator> entries = owned(files->createIterator(folder, false, true));
    if (!entries) return;
    while (FPath* entry = entries->next())
    {
        if (!entry->fitsPathLimit()) continue;
        std::unique_ptr<FStream, StreamReturn> stream(files->openReadStream(entry, kPlainReadMode),
                                                      StreamReturn{files});
        // A file that can't be opened is skipped and the rest still run.
        if (!stream) continue;
        logPrintf(log.get(), "Patching Content ----- %s\n", entry->toUtf8String().c_str());
        processMediaPatchFile(stream.get(), table, connection, updateKind);
    }
}

void BulkRawProcessPatchFiles::processMediaPatchFile(IBStream* stream, MediaTable* table,
                                                     Sqlite::Connection* connection, int32 updateKind)
{
    // Checked again for each document, so once the service turns inactive the remaining ones are
    // no longer applied.
    if (!serviceActive() || !stream) return;
    MediaMetaConfigParser parser(stream);
    MediaPatchProcessor processor(makeMediaPatchContext({table, connection, updateKind}), true);
    processor.process(parser);
}

} // namespace Quelmarsh::QmMedia::MediaService
