/*
 * Opens, lists and closes a set of SQLite databases and forwards calls to them. Opening fills
 * three lists that share references, and a read-only database stays off the covering one. A read
 * by path goes through selectDatabase, which picks a single database, while attribute changes and
 * queue counts loop over the covering list. The reader-writer lock is held shared across the
 * forwarded call, so no list can drop a database in the middle of it. Until openDatabases has run
 * the lists are empty, and reads by path answer null or 1.
 */
#include "media/database/mediabase.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabaseinfos.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

bool configFlag(const char8* key)
{
    VarnholdAccess access;
    return access.getConfigFlag(key);
}

} // namespace

// Releases only the set's own references: a database that someone else still holds lives on. The
// log writer goes after the lists because the databases were handed it.
MediaBase::~MediaBase()
{
    Base::Thread::FWriteGuard guard(lock);
    localDatabase = nullptr;
    allDatabases.clear();
    lookupDatabases.clear();
    coveringDatabases.clear();
    logWriter = nullptr;
}

FNPath* MediaBase::userFolderFile(const char8* fileName, bool sharedLocal)
{
    bool ok = false;
    IPtr<FNPath> folder =
        owned(FNPath::inDefaultFolder(u"", FNPath::kPreferencesFolder, kPathFolder, nullptr, true, &ok));
    if (!ok) return nullptr;
    std::string text = folder->toUtf8String();
    if (sharedLocal)
    {
        // Two names are dropped and one is added: /u/a/b/c becomes /u/a/Varnhold.
        IPtr<FNPath> shared = owned(FNPath::newFolderFromUtf8(text));
        shared->removeLastName();
        shared->removeLastName();
        shared->appendName(u"Varnhold", kPathFolder);
        if (FNFileSystem* files = FNFileSystem::instance(); files && !files->folderExists(shared))
            files->createPrivateFolder(shared);
        text = shared->toUtf8String();
    }
    // A folder's text may end in a slash, and the join below adds its own: "/a/b/" is cut to
    // "/a/b" and gives "/a/b/x.db". The size test stops before the text becomes empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return FNPath::newFromUtf8(text + "/" + fileName);
}

FNPath* MediaBase::localDatabasePath(const char8* fileName)
{
    return userFolderFile(fileName ? fileName : MediaDataBase::kDatabaseFileName,
                          configFlag("VH_LOCAL_DB_SHARED"));
}

// The caller owns the result. Nothing is created on disk here, so the path may name a file that
// does not exist.
FNPath* MediaBase::volumeDatabasePath(FPath* root)
{
    if (!root) return nullptr;
    auto* path = FNPath::newFolderFromUtf8(root->toUtf8String());
    path->appendName(u".quelmarsh", kPathFolder);
    path->appendName(u"databases", kPathFolder);
    path->appendName(u"varnhold3.db", kPathFile);
    return path;
}

// The returned pointer is borrowed: the lists hold the references, so it is good only while the
// database stays listed. fileName counts only when path is null. A null result with failure
// untouched means that no path could be formed.
MediaDataBase* MediaBase::addDataBase(FPath* path, bool readOnly, const char8* fileName,
                                      Sqlite::Failure* failure)
{
    auto database = owned(new MediaDataBase);
    database->setLogWriter(logWriter);
    // Owns the default path until the function ends, as path only borrows it.
    IPtr<FNPath> local;
    if (!path)
    {
        local = owned(localDatabasePath(fileName));
        path = local.get();
    }
    if (!path) return nullptr;
    if (!database->open(path, false))
    {
        if (failure) *failure = database->getOpenFailure();
        return nullptr;
    }
    // Reached only after a successful open, so a failed attempt leaves the lists as they were and
    // can be repeated.
    allDatabases.push_back(database);
    lookupDatabases.push_back(database);
    if (!readOnly) coveringDatabases.push_back(database);
    // A database mounted after the observers registered (a new partition) must tell
    // them of its changes too.
    if (localDatabase)
        localDatabase->forEachObserver(
            [&database](IDataBaseObserver* observer)
            {
                database->addObserver(observer);
                return false;
            });
    return database.get();
}

// The local database is opened first so that it heads the lists and its observers can be copied to
// the volume databases. Volumes are mounted even when it fails, and the result speaks of the local
// one alone.
bool MediaBase::openDatabases()
{
    Base::Thread::FWriteGuard guard(lock);
    // Takes the write lock a second time on this thread, so the lock has to admit re-entry by its
    // holder.
    closeDatabases();
    localDatabase = openLocalDatabase();
    mountExternalDatabases();
    return localDatabase != nullptr;
}

void MediaBase::closeDatabases()
{
    Base::Thread::FWriteGuard guard(lock);
    localDatabase = nullptr;
    // An old reason must not outlive the databases it was about; the next opening sets its own.
    localProblem.clear();
    allDatabases.clear();
    lookupDatabases.clear();
    coveringDatabases.clear();
}

void MediaBase::setLogWriter(ILogWriter* writer)
{
    // Also keeps a writer from being chained behind itself below.
    if (writer == logWriter.get()) return;
    if (logWriter)
    {
        // The first writer stays in place and the new one is linked to it, so the databases need
        // no new pointer.
        logWriter->setNextLogger(writer, false, false);
        return;
    }
    logWriter = writer;
    Base::Thread::FReadGuard guard(lock);
    for (const auto& database : allDatabases)
        database->setLogWriter(writer);
}

void MediaBase::addObserver(IDataBaseObserver* observer)
{
    observers.add(observer, "IDataBaseObserver");
    Base::Thread::FReadGuard guard(lock);
    for (const auto& database : coveringDatabases)
        database->addObserver(observer);
}

void MediaBase::removeObserver(IDataBaseObserver* observer)
{
    observers.remove(observer);
    Base::Thread::FReadGuard guard(lock);
    for (const auto& database : coveringDatabases)
        database->removeObserver(observer);
}

// Special locations are tried over the whole list before volumes are considered, so a later
// database with a matching location beats an earlier one that merely knows the volume.
MediaDataBase* MediaBase::selectDatabase(FPath* path)
{
    if (coveringDatabases.empty()) return localDatabase.get();
    if (!path) return localDatabase.get();
    for (const auto& database : coveringDatabases)
        if (database->isInSpecialLocation(path)) return database.get();
    // The local database is skipped because it is the fallback anyway; if it knew the volume too,
    // being listed first it would win over the volume's own database.
    for (const auto& database : coveringDatabases)
        if (database.get() != localDatabase.get() && database->isOnKnownVolume(path)) return database.get();
    return localDatabase.get();
}

IMedium* MediaBase::lookupMedium(FPath* path)
{
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(path);
    return database ? database->lookupMedium(path) : nullptr;
}

int32 MediaBase::listFiles(FPath* folder, bool filesOnly, CmContainer* result)
{
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(folder);
    return database ? database->listFiles(folder, filesOnly, result) : 1;
}

int32 MediaBase::listFolders(MediaBaseFolderInfo* folder, IMediaReceiver* result, bool foldersOnly)
{
    // Checked before locking: without a path there is nothing to select by, and 1 is also the
    // answer when there is no database.
    FPath* path = folder ? folder->getPath() : nullptr;
    if (!path) return 1;
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(path);
    return database ? database->listFolders(folder, result, foldersOnly) : 1;
}

int32 MediaBase::readScanStates(FPath* path, CmContainer* result)
{
    Base::Thread::FReadGuard guard(lock);
    MediaDataBase* database = selectDatabase(path);
    return database ? database->readScanStates(path, result) : 1;
}

bool MediaBase::addAttributeToMediaTables(IAttributeRecord* record)
{
    Base::Thread::FReadGuard guard(lock);
    bool added = false;
    // The call stands left of ||, so a database is asked even after an earlier one said true. One
    // success is enough: true and false give true, and an empty list gives false.
    for (const auto& database : coveringDatabases)
        added = database->addAttributeToMediaTable(record) || added;
    return added;
}

bool MediaBase::removeAttributeFromMediaTables(const char8* attributeId)
{
    Base::Thread::FReadGuard guard(lock);
    bool removed = true;
    // Here one refusal decides: true and false give false, and an empty list gives true. The call
    // again comes first, so a refusal does not spare the remaining databases.
    for (const auto& database : coveringDatabases)
        removed = database->removeAttributeFromMediaTable(attributeId) && removed;
    return removed;
}

bool MediaBase::renameAttributeInMediaTables(IAttributeRecord* record)
{
    Base::Thread::FReadGuard guard(lock);
    bool renamed = true;
    for (const auto& database : coveringDatabases)
        renamed = database->renameAttribute(record) && renamed;
    return renamed;
}

int32 MediaBase::writerQueueCount()
{
    Base::Thread::FReadGuard guard(lock);
    int32 count = 0;
    for (const auto& database : coveringDatabases)
        count += database->writerQueueCount(true);
    return count;
}

void MediaBase::upgradeLocalDatabase()
{
    // The extra reference keeps the database alive through the conversion, even if the set lets go
    // of it meanwhile.
    if (IPtr<MediaDataBase> local = localDatabase) local->convertDatabase();
}

void MediaBase::quoteSqlText(String& text)
{
    MediaDataBase::quoteSqlText(text);
}

bool MediaBase::isLocalDatabaseNew()
{
    IPtr<MediaDataBase> local = localDatabase;
    return local && local->isNewDatabase();
}

void MediaBase::deleteDatabasesOnClose()
{
    Base::Thread::FReadGuard guard(lock);
    // Only files this run created go: a database that was found on disk (the user's
    // catalogue, a volume's database) holds data the next start still needs.
    for (const auto& database : allDatabases)
        if (database->isNewDatabase()) database->setDeleteOnClose();
}

void MediaBase::getDatabaseFiles(CmLinkedList& list)
{
    Base::Thread::FReadGuard guard(lock);
    // The lookup list includes the read-only databases, which the covering list would miss.
    for (const auto& database : lookupDatabases)
        database->getDatabaseFiles(list);
}

bool MediaBase::volumeDatabaseExists(FPath* root)
{
    // A null root gives a null path, which the return below turns into false.
    IPtr<FNPath> file = owned(volumeDatabasePath(root));
    FNFileSystem* files = FNFileSystem::instance();
    return file && files && files->exists(file);
}

bool MediaBase::isPartitionMounted(FPath* path)
{
    if (!path) return false;
    Base::Thread::FReadGuard guard(lock);
    for (const auto& database : allDatabases)
    {
        // The local database does not count, since the question is whether another one holds the
        // path. Read-only databases do count, as the full list is searched.
        if (database.get() != localDatabase.get() && database->getVolumeRoot(path)) return true;
    }
    return false;
}

} // namespace Quelmarsh::QmMedia::MediaService
