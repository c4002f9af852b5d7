/*
 * Passes changes to the database's writer, which takes them as queue entries, and keeps account of
 * folders whose rows could not be stored. An answer of 0 from the queueing methods therefore says
 * nothing about the row being in the file, and without a writer the change is dropped with the
 * same answer. Failures come back later through onRowsNotStored, which records them in notStored
 * and tells the observers; onFoldersWritten clears them again.
 */
#include "media/database/mediadatabase.h"

#include "framework/filesystem/paths/fnpath.h"

namespace Quelmarsh::QmMedia::MediaService
{

int32 MediaDataBase::insertMedium(IMedium* medium, bool report)
{
    if (writer) writer->queueInsert(medium, report);
    return 0;
}

int32 MediaDataBase::updateMedium(IMedium* medium, bool report)
{
    if (writer) writer->queueUpdate(medium, report);
    return 0;
}

int32 MediaDataBase::updateAttributes(FPath* path, IAttributes* attributes, bool report)
{
    if (writer) writer->queueUpdateAttributes(path, attributes, report);
    return 0;
}

int32 MediaDataBase::bulkUpdateAttributes(FPath* path, IAttributes* attributes)
{
    if (writer) writer->queueBulkUpdateAttributes(path, attributes);
    return 0;
}

int32 MediaDataBase::removeMedia(FPath* path, bool report)
{
    // An uncovered or null path is answered with 1 and nothing is queued. copyMediaTo's rollback
    // goes through this test on the target database.
    if (!path || !coversPath(path)) return 1;
    if (writer) writer->queueRemove(path, report);
    return 0;
}

int32 MediaDataBase::moveMedia(FPath* source, FPath* target, bool report)
{
    if (writer) writer->queueMove(source, target, report);
    return 0;
}

void MediaDataBase::notifyScanDone(FPath* folder)
{
    if (writer) writer->queueScanDone(folder);
}

void MediaDataBase::notifyClientProceed()
{
    if (writer) writer->queueClientProceedNotification();
}

void MediaDataBase::processPatchFiles(FPath* contentRoot, int32 updateKind)
{
    if (writer) writer->queuePatchFiles(contentRoot, updateKind);
}

int32 MediaDataBase::prepareClientContentFilter(const char8* clientName, FUnknown* contentPaths)
{
    if (writer) writer->queueClientContentFilterPreparation(clientName, contentPaths);
    return 0;
}

int32 MediaDataBase::harmonizeContentSets()
{
    if (writer) writer->queueContentSetHarmonization();
    return 0;
}

void MediaDataBase::onRowsNotStored(const std::vector<UnwrittenFolders::Row>& rows,
                                    const Sqlite::Failure& failure)
{
    std::vector<std::pair<std::string, int32>> folders;
    // The counted entries are temporaries of this loop, so their folder names can be moved out
    // instead of copied.
    for (UnwrittenFolders::Counted& counted : notStored.note(rows, failure))
        folders.emplace_back(std::move(counted.folder), counted.failures);
    const std::string reason = notWrittenReason(failure);
    observers.forEach(
        [&reason, &folders](const auto& entry)
        {
            // The reason and the folder list are locals of this method: an observer that needs
            // them after the callback has to copy them.
            entry.element->onRowsNotStored(reason.c_str(), folders);
            return false;
        });
}

void MediaDataBase::onFoldersWritten(const std::vector<std::pair<std::string, uint64>>& folders)
{
    for (const auto& [folder, scanStart] : folders)
        notStored.forgetWritten(folder, scanStart);
}

void MediaDataBase::confirmScanQueued(const std::string& folder, uint64 scanStart)
{
    // Only a folder with a recorded failure needs the confirmation, so scans of other folders add
    // nothing to the queue.
    if (writer && notStored.contains(folder)) writer->queueFolderWritten(folder, scanStart);
}

std::string MediaDataBase::notStoredAtOrBelow(const std::vector<std::string>& paths)
{
    const std::optional<Sqlite::Failure> failure = notStored.failureAtOrBelow(paths);
    // An empty string means that no failure is recorded at or below the paths.
    return failure ? notWrittenReason(*failure) : std::string();
}

std::string MediaDataBase::notWrittenReason(const Sqlite::Failure& failure) const
{
    // The parentheses are needed because + binds tighter than ?:. Without a path the sentence
    // simply has no file name in it.
    return "the catalogue " + (path ? path->toUtf8String() : std::string()) +
           " could not be written: " + Sqlite::describe(failure);
}

} // namespace Quelmarsh::QmMedia::MediaService
