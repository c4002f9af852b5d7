#pragma once

#include "base/flock.h"
#include "base/fstring.h"
#include "base/iptr.h"
#include "cm/cmarray.h"
#include "framework/services/ilogwriter.h"
#include "media/database/idatabaseinstance.h"
#include "media/database/idatabasewriter.h"
#include "media/database/mediabasewriterowner.h"
#include "media/database/sqlite/sqliteresult.h"
#include "media/database/unwrittenfolders.h"
#include "media/database/volumekey.h"
#include "media/model/itlist.h"
#include "media/service/servicecomponentobservers.h"
#include "media/service/threadsafeobserverlist.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quelmarsh
{
class CmContainer;
class CmLinkedList;
class FNPath;
class FPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
struct CollectRequest;
class IAttributes;
class IMedium;
class IMediaReceiver;
struct ScanRequest;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Sqlite
{
class Connection;
class Database;
} // namespace Quelmarsh::Sqlite

namespace Quelmarsh::QmMedia
{
class ArchiveHistory;
class DataBaseProgressHook;
class IAttributes;
class IMedium;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class MediaBaseFolderInfo;
class MediaTable;
class Volume;

// One media database file: the user's local database, the database on a volume, or
// the offline database. It opens, creates, upgrades and converts the file, keeps the
// dbinfo values, the volumes the media rows point at and the special locations it
// covers besides them, and owns the pooled SQLite database, the media table schema
// and the writer through which every change of the rows goes after the open.
//
// Reference counted: made with one reference; the last release marks the count
// kReleasedCount and destroys the object. Held from outside as IDatabaseInstance.
//
// Versions are a.b.c and count as a + b/10 + c/1000 (so "2.10.0" is 3.0); every
// version rule is "strictly below".
class MediaDataBase : public IDatabaseInstance, public MediaBaseWriterOwner
{
public:
    static constexpr int32 kReleasedCount = -1000;
    static constexpr const char8* kDatabaseFileName = "varnhold3.db";

    explicit MediaDataBase(DatabaseWriterFactory writerFactory = makeDatabaseWriter);
    MediaDataBase(const MediaDataBase&) = delete;
    MediaDataBase& operator=(const MediaDataBase&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override;
    uint32 release() override;

    // Observers --------------------------------------------------------------------
    // False for one that is listed already.
    virtual bool addObserver(IDataBaseObserver* observer);
    virtual bool removeObserver(IDataBaseObserver* observer);
    void removeAllObservers();
    // Each observer under the list's lock, until the callback answers true.
    void forEachObserver(const std::function<bool(IDataBaseObserver*)>& callback);
    // Every observer: onWriterQueueChanged, then onWorkDone with the changes when
    // there are any. An observer removed meanwhile is not called.
    void notifyDatabaseObservers(ITConstList<IDataBaseChangeItem>* changes) override;

    // Writes: each queues one work item on the writer and answers at once; without a
    // writer nothing is queued. The report flag lets the change reach the observers
    // after its commit.
    int32 insertMedium(IMedium* medium, bool report);
    int32 updateMedium(IMedium* medium, bool report);
    int32 updateAttributes(FPath* path, IAttributes* attributes, bool report);
    int32 bulkUpdateAttributes(FPath* path, IAttributes* attributes);
    // 1, queueing nothing, for a path the database does not cover.
    int32 removeMedia(FPath* path, bool report);
    int32 moveMedia(FPath* source, FPath* target, bool report);
    // The folder's scan is written: told after everything queued before.
    void notifyScanDone(FPath* folder);
    void notifyClientProceed();
    // Content maintenance: the patch documents of a content root for one kind of
    // content update; the client filter rows of a list of IPath (the client name is
    // kept with the work, the rows are keyed by the covered paths); the repair of
    // content sets and library names. The last two answer 0.
    void processPatchFiles(FPath* contentRoot, int32 updateKind);
    int32 prepareClientContentFilter(const char8* clientName, FUnknown* contentPaths);
    int32 harmonizeContentSets();

    // Transfers --------------------------------------------------------------------
    // Copies the media below the path (not the path's own row) into the target, read
    // here on the caller's thread and written through the target's writer, then
    // compares the counts. 0 when the target holds as many media below the path as
    // were copied, 100 when it holds a different number, 1 when there was no target,
    // no connection, the rows could not be counted, or the copy was cancelled (what it
    // had queued is then removed from the target again). 0 at once for a path this
    // database does not cover or that holds no media. With progress, its stages
    // 1 (preparing), 2 (copying), 3 (rolling back) and 4 (verifying) are shown.
    int32 copyMediaTo(FPath* path, MediaDataBase* target, DataBaseProgressHook* progress);
    // Queues the removal of the path and everything below it on the database and
    // waits until its writer has nothing left; answers 0.
    static int32 removeMediaAndWait(FPath* path, MediaDataBase* database, DataBaseProgressHook* progress);

    // Opening ----------------------------------------------------------------------
    // openDatabase on a native copy of the path (the old files deleted first with
    // deleteFirst), then the volumes and special locations; files older than 3.3 get
    // their rows' volume ids. Answers openDatabase's result.
    bool open(FPath* path, bool deleteFirst);
    // Why the last open failed, as SQLite said it; none after one that opened.
    const Sqlite::Failure& getOpenFailure() const { return openFailure; }

    // Rows not stored -------------------------------------------------------------------
    // The writer's reports: the folders are noted (UnwrittenFolders) and the observers
    // told (onRowsNotStored) with a sentence naming this file; written folders forgotten.
    void onRowsNotStored(const std::vector<UnwrittenFolders::Row>& rows,
                         const Sqlite::Failure& failure) override;
    void onFoldersWritten(const std::vector<std::pair<std::string, uint64>>& folders) override;
    // A scan of the folder begun at scanStart has queued all its rows: when the folder
    // has rows not stored, a marker behind them confirms it once they are committed.
    void confirmScanQueued(const std::string& folder, uint64 scanStart);
    // Why the rows of a folder that is one of the paths or lies below one were not
    // stored ("the catalogue FILE could not be written: ..."); empty when all were.
    std::string notStoredAtOrBelow(const std::vector<std::string>& paths);
    // Opens or creates the file, upgrades it and writes its version; once per object.
    bool openDatabase(FPath* path);
    // The version and creator values, each only when the one before was found.
    bool readInfo(Sqlite::Connection* connection);
    // The tables of a new file and its creator values; sets isNew.
    bool createDatabase(Sqlite::Connection* connection);
    // Adds volumes.flags to a file older than 2.3; the rows get 1 when the file lies
    // in "<volume root>/.quelmarsh/databases/varnhold3.db", else 0. True, changing
    // nothing, when the column exists.
    static bool upgradeVolumesTable(const FPath& databasePath, Sqlite::Connection* connection);
    bool isNewDatabase();
    void setDeleteOnClose() { deleteOnClose = true; }
    void setLogWriter(ILogWriter* writer);

    // The texts of a file older than 2.5, re-read and rewritten through the writer.
    // True at once when none is due; false, changing nothing, while the service is
    // not active or without a writer.
    bool convertDatabase();
    // Queues the rewrite of every row whose path exists (read in the file's code page,
    // else in the other one) and the removal of every other; answers the rows counted.
    int32 convertMediaTable();

    // dbinfo rows on a connection the caller holds.
    static bool setInfoValue(Sqlite::Connection* connection, const char8* key, const char8* value);
    // False (the value empty) when there is no row or it is empty.
    static bool getInfoValue(Sqlite::Connection* connection, const char8* key, String& value);

    // Appends new paths of the file and of its journal ("-journal" appended).
    void getDatabaseFiles(CmLinkedList& list) const;
    // Closes the SQLite database and removes both files; missing ones are passed over.
    void deleteDatabaseFiles();
    int32 writerQueueCount(bool includeCurrent);
    // The text for use inside single quotes of a statement: every "'" doubled.
    static void quoteSqlText(String& text);

    // Content import ---------------------------------------------------------------
    // Queues the import of the root's documents ("varnhold_insert.medialist" before
    // "varnhold_insert.sql" in its ".quelmarsh" folder) on the writer and answers its
    // ImportResult; the root becomes a volume of the file once an import is queued.
    // Unless forced, a root that holds two or more stored media is not imported; a
    // forced import of an SQL document is refused.
    int32 importContent(FPath* root, uint32 codePage, bool force);
    // Queues the raw import of the root's media list with the media stored below it
    // (looked up first with lookupFirst, else none); 0 when queued, 1 otherwise.
    int32 importRawMetaData(FPath* root, bool lookupFirst);
    // For a root inside an open archive: looks up the media of the history's earlier
    // places entry by entry (up to the first entry that has any), moves them into the
    // root's archive and queues the migrating import; 0 when queued, 1 otherwise.
    int32 insertMediaList(FPath* root, const ArchiveHistory& history);

    // Volumes ----------------------------------------------------------------------
    // Volumes are borrowed: the map keeps them until the database is destroyed; a
    // caller that keeps one adds a reference.
    Volume* getVolumeForRoot(FPath* root, bool create) override;
    Volume* getVolume(const char8* key, bool create) override;
    // A volume another connection of a shared local file added is found after a
    // refresh that only adds to the map.
    Volume* getVolumeById(int32 id) override;
    // Empties the map and fills it from the file.
    void readVolumes();
    // A new volume with the next id, queued for the file when there is a writer.
    Volume* createVolume(FPath* path, int32 flags);
    // The root of the innermost known volume that holds or is the path; borrowed.
    FPath* getVolumeRoot(FPath* path);
    // Gives the rows below each volume root that volume's id.
    bool assignVolumeIds();

    // Coverage ---------------------------------------------------------------------
    void readSpecialLocations(Sqlite::Connection* connection);
    bool isInSpecialLocation(FPath* path) const;
    bool isOnKnownVolume(FPath* path);
    bool coversPath(FPath* path) override;

    // Attribute columns: logged and queued for the writer, which changes the table.
    bool addAttributeToMediaTable(IAttributeRecord* record);
    bool removeAttributeFromMediaTable(const char8* attributeId);
    bool renameAttribute(IAttributeRecord* record);

    // Reads ------------------------------------------------------------------------
    // Each runs on a pooled read transaction of its own and answers 0 when its query
    // ran to the end, 1 when there was nothing to do, no connection, or the receiver
    // stopped it (MediaLookups, ValueCollection and ScannerListings tell the rest).
    int32 lookupChilds(const ScanRequest& request);
    // 0 when the path's row was read into the attributes.
    int32 readMedium(FPath* path, IAttributes* attributes);
    // The stored medium of the path with a reference for the caller, or null.
    IMedium* lookupMedium(FPath* path);
    // 0 for a path the file does not cover, -1 when the rows cannot be counted.
    int32 countMedia(FPath* path, int32 limit);
    int32 collectValues(const CollectRequest& request);
    int32 listFolders(MediaBaseFolderInfo* root, IMediaReceiver* receiver, bool foldersOnly);
    int32 listFiles(FPath* path, bool filesOnly, CmContainer* container);
    int32 readScanStates(FPath* path, CmContainer* container);

    // State ------------------------------------------------------------------------
    struct Version
    {
        int32 major = -1;
        int32 minor = 0;
        int32 patch = 0;

        double number() const { return major + minor / 10.0 + patch / 1000.0; }
    };
    Version getVersion() const { return version; }
    Version getCreatorVersion() const { return creatorVersion; }
    int32 getCreatorBuild() const { return creatorBuild; }
    const String& getCreatorApp() const { return creatorApp; }
    bool getNeedsConversion() const { return needsConversion; }
    bool getTextsAreUtf8() const { return textsAreUtf8; }
    Sqlite::Database* getDatabase() const { return database; }
    MediaTable* getMediaTable() const { return mediaTable.get(); }
    IDatabaseWriter* getWriter() const { return writer.get(); }
    FNPath* getPath() const { return path; }
    ILogWriter* getLogWriter() const { return logWriter.get(); }

protected:
    virtual ~MediaDataBase();

private:
    struct VolumeRow;
    using VolumeMap = std::unordered_map<std::string, IPtr<Volume>, VolumeKeyHash, VolumeKeyEqual>;

    // Creates the file on a write transaction; false without one.
    bool createOnNewTransaction();
    // The version checks and steps of an existing file; 1 ok, 0 init failed, -1 no
    // connection, -2 the open must fail quietly.
    int32 initialiseExisting(bool& recreated);
    void decideTextEncoding();
    // SQLite's own close: lock, unlock, release.
    void closeDatabase();
    // The rows of the volumes table, or none without a connection.
    std::vector<VolumeRow> readVolumeRows();
    // Adds the rows to the map (keys present stay) and raises the id counter.
    void mergeVolumeRows(const std::vector<VolumeRow>& rows);
    void showStatus(const char16* text);
    std::string notWrittenReason(const Sqlite::Failure& failure) const;
    void log(const char8* format, ...) const __attribute__((format(printf, 2, 3)));

    std::atomic<int32> references{1};
    DatabaseWriterFactory writerFactory;
    CmArray specialLocations;
    Base::Thread::FLock volumeLock{"FLock"};
    int32 volumeIdCounter = -1;
    VolumeMap volumes;
    IPtr<MediaTable> mediaTable;
    std::unique_ptr<IDatabaseWriter> writer;
    ThreadSafeObserverList<IDataBaseObserver> observers;
    Base::Thread::FLock openLock{"FLock"};
    bool isNew = false;
    Sqlite::Database* database = nullptr;
    bool needsConversion = false;
    bool textsAreUtf8 = true;
    bool deleteOnClose = false;
    FNPath* path = nullptr;
    Version version;
    String creatorApp;
    Version creatorVersion{0, 0, 0};
    int32 creatorBuild = 0;
    IPtr<ILogWriter> logWriter;
    Sqlite::Failure openFailure;
    UnwrittenFolders notStored;
};

} // namespace Quelmarsh::QmMedia::MediaService
