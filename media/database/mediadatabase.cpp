/*
 * Opens, creates, upgrades and closes a media database file, and serves as the owner its writer
 * reports to. Opening picks a plain or a file-locked database by the kind of volume, reads the
 * stored versions, creates or initialises the tables and only then makes the writer; volumes and
 * special locations are read last. The version found in the file decides which upgrades run.
 * Objects are counted by reference and delete themselves, and teardown drops the writer before the
 * database it works on.
 */
#include "media/database/mediadatabase.h"

#include "cm/cmlinkedlist.h"
#include "cm/cmstring.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "framework/services/uformatedvalue.h"
#include "media/database/mediatable.h"
#include "media/database/pooledtransaction.h"
#include "media/database/sqlite/filelockeddatabase.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/volumeroots.h"
#include "media/service/varnholdaccess.h"
#include "media/service/volume.h"

#include <cstdarg>
#include <initializer_list>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Files below this version get a flags column in their volumes table.
constexpr double kVolumeFlagsVersion = 2.3;
// Below this version the encoding of the stored texts has to be decided from the app that made the
// file.
constexpr double kUtf8TextsVersion = 2.5;
// Below this version open() assigns the volume ids.
constexpr double kVolumeIdsVersion = 3.3;
// Keep this and the text below in step: the number decides whether a file is behind, the text is
// what is then written to it.
constexpr double kCurrentVersion = 3.6;
constexpr const char8* kCurrentVersionText = "3.6.0";

bool runInOrder(Sqlite::Connection* connection, std::initializer_list<const char8*> statements)
{
    // Stops at the first failure; what ran before it is left to the caller's transaction.
    for (const char8* sql : statements)
        if (!connection->exec(sql)) return false;
    return true;
}

// Removes the last name of the text when it is exactly that name.
bool cutName(std::string& text, std::string_view name)
{
    // A text without a slash is never cut, even when it equals the name.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || std::string_view(text).substr(slash + 1) != name) return false;
    text.resize(slash);
    return true;
}

// "<volume root>/.quelmarsh/databases/varnhold3.db", the root being a volume's own root.
bool liesInVolumeDatabaseFolder(const FPath& databasePath)
{
    // Cuts the names from the end: "/Volumes/A/.quelmarsh/databases/varnhold3.db" becomes
    // "/Volumes/A", which must then be the root of its own volume. A folder deeper inside a volume
    // fails that last test.
    std::string text = databasePath.toUtf8String();
    if (!cutName(text, MediaDataBase::kDatabaseFileName) || !cutName(text, "databases") ||
        !cutName(text, ".quelmarsh"))
        return false;
    // On the root volume, "/.quelmarsh/databases/varnhold3.db" is cut down to nothing, so the
    // slash is put back.
    if (text.empty()) text.push_back('/');
    return VolumeKeyEqual()(VolumeRoots::instance().rootOf(text), text);
}

// The kind of the volume is asked for the file's folder, which exists also while the
// file does not yet.
bool liesOnNetworkVolume(const FNPath& databasePath)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    FNPath folder(databasePath);
    // When the folder or its kind cannot be had, the file is treated as local.
    if (!folder.removeLastName()) return false;
    return files->getVolumeKind(&folder) == NativeVolumes::kNetwork;
}

String configText(VarnholdAccess& access, const char8* key)
{
    String text;
    access.getConfigString(key, text);
    return Sqlite::utf8Copy(text);
}

} // namespace

MediaDataBase::MediaDataBase(DatabaseWriterFactory writerFactory) : writerFactory(std::move(writerFactory))
{
    specialLocations.setOwnership(CmContainer::kOwned);
}

MediaDataBase::~MediaDataBase()
{
    // Observers are told first, while the database and its writer still stand. Returning false
    // lets the iteration go on to the next one.
    observers.forEach(
        [this](const auto& entry)
        {
            entry.element->onDatabaseClosed(this);
            return false;
        });
    removeAllObservers();
    mediaTable = nullptr;
    // Dropped before closeDatabase, because the writer uses the same database object and returns
    // its connection to it.
    writer.reset();
    closeDatabase();
    // Needs path, which is therefore released last. The close inside it finds no database any more
    // and does nothing.
    if (deleteOnClose) deleteDatabaseFiles();
    volumes.clear();
    logWriter = nullptr;
    if (path) path->release();
}

tresult MediaDataBase::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IDatabaseInstance::iid || interfaceId == FUnknown::iid)
    {
        // The caller gets a reference of its own and has to release it; on failure the pointer is
        // set to null instead.
        addRef();
        *object = static_cast<IDatabaseInstance*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 MediaDataBase::addRef()
{
    return static_cast<uint32>(++references);
}

uint32 MediaDataBase::release()
{
    const int32 left = --references;
    if (left != 0) return static_cast<uint32>(left);
    // The destructor hands this object to its observers. With the count left at 0, an addRef and
    // release by one of them would reach 0 again and delete it a second time.
    references = kReleasedCount;
    delete this;
    return 0;
}

bool MediaDataBase::addObserver(IDataBaseObserver* observer)
{
    return observers.add(observer, "IDataBaseObserver");
}

bool MediaDataBase::removeObserver(IDataBaseObserver* observer)
{
    return observers.remove(observer);
}

void MediaDataBase::removeAllObservers()
{
    observers.clear();
}

void MediaDataBase::forEachObserver(const std::function<bool(IDataBaseObserver*)>& callback)
{
    observers.forEach([&callback](const auto& entry) { return callback(entry.element); });
}

void MediaDataBase::notifyDatabaseObservers(ITConstList<IDataBaseChangeItem>* changes)
{
    // A null or empty list still tells observers that the queue changed.
    const bool hasChanges = changes && changes->size() > 0;
    observers.forEach(
        [changes, hasChanges](const auto& entry)
        {
            entry.element->onWriterQueueChanged();
            if (hasChanges) entry.element->onWorkDone(changes);
            return false;
        });
}

bool MediaDataBase::open(FPath* requested, bool deleteFirst)
{
    if (!requested) return false;
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, requested->asInterface());
    if (!copy) return false;
    if (deleteFirst)
    {
        if (path) path->release();
        // deleteDatabaseFiles works from the member path, so the member must name the requested
        // file first.
        path = copy->clone();
        deleteDatabaseFiles();
    }
    const bool opened = openDatabase(copy);
    copy->release();
    // Kept for the caller only when the open failed with a database object to ask; otherwise an
    // older failure is cleared.
    openFailure = opened || !database ? Sqlite::Failure{} : database->takeLastFailure();
    if (opened)
    {
        readVolumes();
        PooledTransaction transaction(database, false);
        if (transaction) readSpecialLocations(transaction.get());
    }
    // version still holds what readInfo found, not the text written during the open. A file that
    // came in as 3.2 gets its ids here although it now says 3.6.0.
    if (version.number() < kVolumeIdsVersion) assignVolumeIds();
    return opened;
}

bool MediaDataBase::openDatabase(FPath* requested)
{
    if (!requested) return false;
    log("MediaDataBase::openDatabase: %s\n", requested->toUtf8String().c_str());
    // Held for the whole open, so isNewDatabase waits for the outcome.
    Base::Thread::FGuard guard(openLock);
    // One open per object; a second one leaves the first as it is.
    if (database)
    {
        log("MediaDataBase::openDatabase: FAILED\n");
        return false;
    }
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, requested->asInterface());
    if (!copy) return false;
    if (path) path->release();
    path = copy;
    if (liesOnNetworkVolume(*path))
    {
        auto* shared = new Sqlite::FileLockedDatabase(*path);
        shared->setLogWriter(logWriter.get());
        shared->removeOwnLockFiles();
        // database is assigned only once the wait has succeeded. After a failed wait it is still
        // null, and a later call is not refused as a second open.
        if (!shared->waitForNetworkLocks(true))
        {
            shared->release();
            return false;
        }
        database = shared;
    }
    else
    {
        database = new Sqlite::Database(*path);
        database->setLogWriter(logWriter.get());
    }
    mediaTable = owned(new MediaTable(this));
    mediaTable->setLogWriter(logWriter.get());
    isNew = false;

    // Asked before the first connection is opened, as opening one can create the file and hide
    // that it was missing.
    const bool exists = FNFileSystem::instance()->exists(path);
    if (exists)
    {
        PooledTransaction transaction(database, true);
        if (!transaction)
        {
            log("MediaDataBase::openDatabase: ERROR: NO CONNECTION\n");
            return false;
        }
        // The result is not needed: a file without a readable version leaves the member as it was,
        // and the checks below go by that.
        readInfo(transaction.get());
    }

    bool initialised = false;
    bool recreated = false;
    if (!exists)
    {
        PooledTransaction transaction(database, false);
        if (!transaction)
        {
            log("MediaDataBase::openDatabase: ERROR: NO CONNECTION\n");
            return false;
        }
        initialised = createDatabase(transaction.get());
    }
    else
    {
        const int32 outcome = initialiseExisting(recreated);
        if (outcome < 0)
        {
            if (outcome == -1) log("MediaDataBase::openDatabase: ERROR: NO CONNECTION\n");
            return false;
        }
        initialised = outcome == 1;
    }
    if (!initialised)
    {
        log("MediaDataBase::openDatabase: ERROR: INIT FAILED\n");
        return false;
    }
    if (recreated) isNew = true;

    // A file made in this open carries the current version whatever an earlier file
    // of that name said, or its next open would count it as unversioned.
    if (version.number() < kCurrentVersion || isNew)
    {
        PooledTransaction transaction(database, false);
        if (!transaction)
        {
            log("MediaDataBase::openDatabase: ERROR: NO CONNECTION\n");
            return false;
        }
        setInfoValue(transaction.get(), "dbversion", kCurrentVersionText);
    }
    // Made only once the tables stand and the version is written. Without a factory there is no
    // writer, and the queue count stays 0.
    writer = writerFactory ? writerFactory(database, mediaTable.get(), this) : nullptr;
    if (auto* shared = dynamic_cast<Sqlite::FileLockedDatabase*>(database)) shared->useLocalCopy();
    return true;
}

// Returns 1 when the file is ready, 0 when it could not be initialised, -1 without a connection
// and -2 for a shared file without a media table. The caller stops on the negative ones and logs a
// missing connection only for -1.
int32 MediaDataBase::initialiseExisting(bool& recreated)
{
    // Carried out of the block so that the transaction has ended before the file is closed and
    // deleted.
    bool tableMissing = false;
    {
        PooledTransaction transaction(database, false);
        if (!transaction) return -1;
        bool queryFailed = false;
        // Another computer may hold the shared file for long: the check gives up.
        const bool shared = database->isFileLocked();
        if (shared) transaction.get()->setTimeLimited(true);
        const bool opened =
            mediaTable->open(transaction.get(), version.major, version.minor, version.patch, &queryFailed);
        if (shared) transaction.get()->setTimeLimited(false);
        if (!opened && queryFailed) return 0; // unreadable: the file is kept as it is
        tableMissing = !opened;
    }
    if (tableMissing)
    {
        // A shared file is not replaced, since another computer may be using it.
        if (database->isFileLocked()) return -2;
        // A file without media table holds nothing worth keeping: made anew.
        deleteDatabaseFiles();
        // deleteDatabaseFiles has closed the old database and set it to null. A plain one is right
        // here, as shared files have already returned.
        database = new Sqlite::Database(*path);
        database->setLogWriter(logWriter.get());
        mediaTable = owned(new MediaTable(this));
        mediaTable->setLogWriter(logWriter.get());
        PooledTransaction transaction(database, false);
        if (!transaction) return -1;
        recreated = true;
        // Skips the upgrades below: createDatabase makes the volumes table with its flags column.
        return createDatabase(transaction.get()) ? 1 : 0;
    }

    bool initialised = true;
    // The steps build on each other by version: a file at 2.2 goes through both, one at 2.4 only
    // through the encoding.
    const double number = version.number();
    if (number < kVolumeFlagsVersion)
    {
        PooledTransaction transaction(database, false);
        if (!transaction) return -1;
        initialised = upgradeVolumesTable(*path, transaction.get());
    }
    if (number < kUtf8TextsVersion) decideTextEncoding();
    return initialised ? 1 : 0;
}

// Relies on readInfo having filled creatorApp and creatorVersion. Name and major version must both
// match: the first app with major 4 leaves textsAreUtf8 false, with major 5 sets it.
void MediaDataBase::decideTextEncoding()
{
    needsConversion = true;
    textsAreUtf8 = false;
    // Two hosts wrote UTF-8 before the files said so.
    const std::string app = Sqlite::utf8Copy(creatorApp).text8();
    if ((app == "Brevanto" && creatorVersion.major == 5) || (app == "Tindral" && creatorVersion.major == 2))
        textsAreUtf8 = true;
}

// Reads the entries in a fixed order and stops at the first that is missing or unreadable. Members
// set before that keep their new values, the others stay as they were.
bool MediaDataBase::readInfo(Sqlite::Connection* connection)
{
    String value;
    // Parsed into a local, so a text that cannot be read does not touch version.
    Version read;
    if (!getInfoValue(connection, "dbversion", value) ||
        UFormatedValue::parseVersion(value, read.major, read.minor, read.patch) <= 0)
        return false;
    version = read;

    if (!getInfoValue(connection, "creatorApp", value)) return false;
    CmArray words;
    words.setOwnership(CmContainer::kOwned);
    // Only the first word is kept: "Studio Pro" becomes "Studio". decideTextEncoding compares
    // against single words.
    if (splitText(value.text16(), words, u' ', true, true) > 0)
        if (auto* first = dynamic_cast<CmString*>(words.at(0))) creatorApp.assign(*first);

    if (!getInfoValue(connection, "creatorVersion", value) ||
        UFormatedValue::parseVersion(value, read.major, read.minor, read.patch) <= 0)
        return false;
    creatorVersion = read;

    int32 build = 0;
    if (!getInfoValue(connection, "creatorBuild", value) || !value.scanInt32(build)) return false;
    creatorBuild = build;
    return true;
}

bool MediaDataBase::createDatabase(Sqlite::Connection* connection)
{
    const bool tables =
        runInOrder(connection, {"CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT)",
                                "CREATE TABLE filter_media_id (client INTEGER, media_id INTEGER)",
                                "CREATE TABLE filter_volume_id (client INTEGER, volume_id INTEGER)"});
    String name, hostVersion, build;
    {
        // The access object lives only in this block and is gone before the values are written.
        VarnholdAccess access;
        name = configText(access, "VH_CLIENT_NAME");
        hostVersion = configText(access, "VH_CLIENT_Verion");
        build = configText(access, "VH_CLIENT_BUILD");
    }
    if (!tables) return false;
    // Each step runs only if the one before succeeded, and isNew is set only when all did.
    const bool created =
        setInfoValue(connection, "creatorApp", name.text8()) &&
        setInfoValue(connection, "creatorVersion", hostVersion.text8()) &&
        setInfoValue(connection, "creatorBuild", build.text8()) && mediaTable->create(connection) &&
        connection->exec(
            "CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, root TEXT, name TEXT, "
            "flags INTEGER)");
    if (created) isNew = true;
    return created;
}

bool MediaDataBase::upgradeVolumesTable(const FPath& databasePath, Sqlite::Connection* connection)
{
    // A failing ALTER is treated as the column being there already, and the stored flags are kept.
    if (!connection->exec("ALTER TABLE volumes ADD COLUMN flags INTEGER")) return true;
    // Rows from before the column hold NULL in it, so all get a value: 1 when the file lies in its
    // volume's own database folder, else 0.
    return connection->exec(liesInVolumeDatabaseFolder(databasePath) ? "UPDATE volumes SET flags=1"
                                                                     : "UPDATE volumes SET flags=0");
}

bool MediaDataBase::isNewDatabase()
{
    Base::Thread::FGuard guard(openLock);
    return isNew;
}

void MediaDataBase::setLogWriter(ILogWriter* writer)
{
    logWriter = writer;
}

bool MediaDataBase::setInfoValue(Sqlite::Connection* connection, const char8* key, const char8* value)
{
    if (!connection) return false;
    // key is the primary key, so writing a key again replaces its row instead of failing.
    Sqlite::Statement statement(connection, "INSERT OR REPLACE INTO dbinfo (key, value) values (?,?)");
    statement.bindText(1, key);
    statement.bindText(2, value);
    statement.step();
    return !statement.failed();
}

bool MediaDataBase::getInfoValue(Sqlite::Connection* connection, const char8* key, String& value)
{
    // Emptied first, because readInfo reuses one string: a missing key must not return the
    // previous value. A stored empty text counts as missing too.
    value.assign(u"");
    if (connection)
    {
        Sqlite::Statement query(connection, "SELECT value FROM dbinfo WHERE key=?");
        query.bindText(1, key);
        // Result columns count from 0, bind positions from 1.
        if (query.step()) query.getString(0, value);
    }
    return !value.isEmpty();
}

// Adds clones, so the list passed in must own its elements. For "varnhold3.db" it receives that
// path and "varnhold3.db-journal".
void MediaDataBase::getDatabaseFiles(CmLinkedList& list) const
{
    if (!path) return;
    list.add(path->clone());
    FNPath* journal = path->clone();
    String name(journal->getName());
    name.append(u"-journal");
    journal->setName(name.text16());
    list.add(journal);
}

void MediaDataBase::deleteDatabaseFiles()
{
    // The connections must be closed before the files are removed. The journal goes too, as SQLite
    // could otherwise play a leftover one back into a new file of the same name.
    closeDatabase();
    CmLinkedList files;
    files.setOwnership(CmContainer::kOwned);
    getDatabaseFiles(files);
    for (const CmLinkedList::Node* node = files.getHead(); node; node = node->next)
        FNFileSystem::instance()->removeFile(static_cast<FPath*>(node->element));
}

void MediaDataBase::closeDatabase()
{
    // Makes a second call harmless; the destructor and deleteDatabaseFiles can both come here.
    if (!database) return;
    database->lock();
    database->unlock();
    database->release();
    database = nullptr;
}

int32 MediaDataBase::writerQueueCount(bool includeCurrent)
{
    return writer ? writer->queueCount(includeCurrent) : 0;
}

void MediaDataBase::quoteSqlText(String& text)
{
    Sqlite::escapeQuotes(text);
}

void MediaDataBase::log(const char8* format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    logVPrintf(logWriter.get(), format, arguments);
    va_end(arguments);
}

} // namespace Quelmarsh::QmMedia::MediaService
