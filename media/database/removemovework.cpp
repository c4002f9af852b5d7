/*
 * Carries out the removal or move of a path's rows with the writer's prepared statements. Each
 * execute checks that the service is alive, logs the URLs and fetches two statements, one for the
 * row itself and one for the rows below it. The URLs alone select the rows; the paths are kept for
 * the callers that ask for them, and the target path also supplies the new file name.
 */
#include "media/database/removemovework.h"

#include "framework/services/logentry.h"
#include "media/database/mediabasewriter.h"
#include "media/database/rowstatements.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass RemoveWork::metaClassRecord("QmMedia::MediaService::RemoveWork", nullptr, nullptr,
                                      &DataBaseWork::metaClassRecord);
MetaClass MoveWork::metaClassRecord("QmMedia::MediaService::MoveWork", nullptr, nullptr,
                                    &DataBaseWork::metaClassRecord);

RemoveWork::RemoveWork(const MediaUrl& url, FPath* path) : url(url), path(path) {}

void RemoveWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!access.isAlive()) return;
    logPrintf(writer->getLogWriter().get(), "DataBaseWork - RemoveWork::execute: %s\n",
              url.getText().c_str());
    Sqlite::Statement* row = writer->getStatement(MediaBaseWriter::kDeleteRow);
    Sqlite::Statement* below = writer->getStatement(MediaBaseWriter::kDeleteChildren);
    // Both statements must exist before either runs, so a missing one cannot leave the rows below
    // without their parent row.
    if (!path || !row || !below) return;
    runDeleteByUrl(*row, url);
    runDeleteBelow(*below, url);
}

MoveWork::MoveWork(const MediaUrl& sourceUrl, const MediaUrl& targetUrl, FPath* sourcePath, FPath* targetPath)
    : sourceUrl(sourceUrl), targetUrl(targetUrl), sourcePath(sourcePath), targetPath(targetPath)
{
}

void MoveWork::execute(MediaBaseWriter* writer)
{
    VarnholdAccess access;
    if (!access.isAlive()) return;
    logPrintf(writer->getLogWriter().get(), "DataBaseWork - MoveWork::execute: [%s] -> [%s]\n",
              sourceUrl.getText().c_str(), targetUrl.getText().c_str());
    Sqlite::Statement* row = writer->getStatement(MediaBaseWriter::kMoveRow);
    Sqlite::Statement* below = writer->getStatement(MediaBaseWriter::kMoveChildren);
    // Checked together for the same reason: the row must not move while the rows below it stay
    // behind.
    if (!sourcePath || !targetPath || !row || !below) return;
    runMoveStatements(*row, *below, targetPath.get(), sourceUrl, targetUrl);
}

} // namespace Quelmarsh::QmMedia::MediaService
