/*
 * Answers the database's read calls by wrapping the file in a FileReads object for the length of
 * one call and passing it to a helper class that does the reading. The helpers see the database
 * through the MediaReadSource interface: they ask it for coverage, borrow a connection with
 * beginRead and give it back with endRead. FileReads holds nothing but a reference to the
 * database, so calls share no state through it.
 */
#include "media/database/mediadatabase.h"
#include "media/database/medialookups.h"
#include "media/database/mediareadsource.h"
#include "media/database/scannerlistings.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/valuecollection.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The file as its reads see it: coverage, read transactions on its pool, its media
// table, its volumes and its log writer.
class FileReads final : public MediaReadSource
{
public:
    explicit FileReads(MediaDataBase& file) : file(file) {}

    bool coversPath(FPath* path) override { return file.coversPath(path); }
    // Null when the file has no database, which MediaLookups tests for before it reads. Each
    // connection handed out here needs one endRead.
    Sqlite::Connection* beginRead() override
    {
        Sqlite::Database* database = file.getDatabase();
        return database ? database->acquireTransaction(true) : nullptr;
    }
    void endRead(Sqlite::Connection* connection) override
    {
        // An open transaction is committed before the connection goes back, so that the pool's
        // next user does not inherit it. The connection must be one that beginRead returned, which
        // also implies that there is a database to release it to.
        if (connection->isInTransaction()) connection->commit();
        file.getDatabase()->releaseConnection(connection);
    }
    MediaTable* getMediaTable() override { return file.getMediaTable(); }
    MediaUrlVolumes* getUrlVolumes() override { return &file; }
    ILogWriter* getReadLogWriter() override { return file.getLogWriter(); }

private:
    MediaDataBase& file;
};

} // namespace

int32 MediaDataBase::lookupChilds(const ScanRequest& request)
{
    FileReads reads(*this);
    return MediaLookups(reads).lookupChilds(request);
}

int32 MediaDataBase::readMedium(FPath* queried, IAttributes* attributes)
{
    FileReads reads(*this);
    return MediaLookups(reads).readMedium(queried, attributes);
}

IMedium* MediaDataBase::lookupMedium(FPath* queried)
{
    FileReads reads(*this);
    return MediaLookups(reads).lookupMedium(queried);
}

int32 MediaDataBase::countMedia(FPath* queried, int32 limit)
{
    FileReads reads(*this);
    return MediaLookups(reads).countMedia(queried, limit);
}

int32 MediaDataBase::collectValues(const CollectRequest& request)
{
    FileReads reads(*this);
    return ValueCollection(reads).collectValues(request);
}

int32 MediaDataBase::listFolders(MediaBaseFolderInfo* root, IMediaReceiver* receiver, bool foldersOnly)
{
    FileReads reads(*this);
    return ScannerListings(reads, this).listFolders(root, receiver, foldersOnly);
}

int32 MediaDataBase::listFiles(FPath* queried, bool filesOnly, CmContainer* container)
{
    FileReads reads(*this);
    return ScannerListings(reads, this).listFiles(queried, filesOnly, container);
}

int32 MediaDataBase::readScanStates(FPath* queried, CmContainer* container)
{
    FileReads reads(*this);
    return ScannerListings(reads, this).readScanStates(queried, container);
}

} // namespace Quelmarsh::QmMedia::MediaService
