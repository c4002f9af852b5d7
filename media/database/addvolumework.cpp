/*
 * Writes one volume record to the database when its queue item runs, by handing the record to
 * runAddVolume with the writer's volume insert statement.
 */
#include "media/database/addvolumework.h"

#include "framework/services/logentry.h"
#include "media/database/mediabasewriter.h"
#include "media/database/rowstatements.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

MetaClass AddVolumeWork::metaClassRecord("QmMedia::MediaService::AddVolumeWork", nullptr, nullptr,
                                         &DataBaseWork::metaClassRecord);

void AddVolumeWork::execute(MediaBaseWriter* writer)
{
    // Held until the method ends, so the insert runs under the same access as the check; the
    // record is tested before getName is called on it.
    VarnholdAccess access;
    if (!access.isAlive() || !volume) return;
    logPrintf(writer->getLogWriter().get(), "DataBaseWork - AddVolumeWork::execute: %s\n",
              Sqlite::utf8Copy(volume->getName()).text8());
    // Without a statement nothing is inserted, although the log line has been written.
    if (Sqlite::Statement* insert = writer->getStatement(MediaBaseWriter::kInsertVolume))
        runAddVolume(*insert, volume.get());
}

} // namespace Quelmarsh::QmMedia::MediaService
