#pragma once

#include "base/frwlock.h"
#include "base/fvariant.h"
#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "framework/services/ilogwriter.h"
#include "media/database/mediadatabase.h"
#include "media/database/valuecollection.h"
#include "media/service/threadsafeobserverlist.h"

#include <string>
#include <vector>

namespace Quelmarsh
{
class CmContainer;
class CmLinkedList;
class FPath;
class IPath;
class IString;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IAttributes;
class IAttributeRecord;
class IMedium;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class DataBaseWork;
class MediaBaseFolderInfo;

// Where a typed value collection delivers its values, one at a time.
class IValueReceiver
{
public:
    virtual void addValue(const FVariant& value) = 0;

protected:
    ~IValueReceiver() = default;
};

// The set of media databases the service works on: the local database, the databases
// of mounted volumes and, on the side, the offline database. It chooses the database
// a path belongs to, hands each write to that database, and spreads lookups and value
// collections over every database that can hold results, one thread per extra
// database.
//
// Three lists share the databases: all (every database opened, the local one first),
// lookup (the same, for reads) and covering (the writable ones, for the selection
// rule and every write). Each list holds a reference to each of its databases. The
// lists change only under the write lock "FRwLock"; selection and forwarding hold it
// shared.
class MediaBase : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    static constexpr const char8* kOfflineFileName = "mediaOffline3.db";
    static constexpr const char8* kSettingsGroup = "MediaBase";
    static constexpr const char8* kIgnoredDatabasesKey = "IgnoredDatabases";

    MediaBase() = default;

    // Databases ------------------------------------------------------------------
    // Write lock: closes what is open, opens the local database and mounts the
    // databases of the volumes. True when the local database opened.
    //
    // A local file that SQLite finds damaged (corrupt, not a database, or a folder in
    // its place) is set aside beside itself (cataloguefile.h) and a new one is made,
    // with one log line naming both. When no local database opens even so, every
    // operation works on no database and lookups say why (catalogueProblem).
    bool openDatabases();
    // Why there is no local database: a sentence naming the catalogue file and what
    // failed; empty while there is one.
    std::string catalogueProblem();
    // Forgets the local database and empties the lists.
    void closeDatabases();
    // Opens a database (the local file when path is null) and enters it in the lists;
    // read-only keeps it off the covering list. New databases get the observers of
    // the local one. The caller holds the write lock. Null when it does not open.
    // failure, when given, takes SQLite's reason when the open fails.
    MediaDataBase* addDataBase(FPath* path, bool readOnly, const char8* fileName,
                               Sqlite::Failure* failure = nullptr);
    // The local file in the per-user folder ("Varnhold" two levels above it when the
    // local database is shared); the folder is made when missing. New reference.
    static FNPath* localDatabasePath(const char8* fileName);
    // The file in the per-user folder, or with sharedLocal in "Varnhold" two levels
    // above it; the folder is made when missing. New reference.
    static FNPath* userFolderFile(const char8* fileName, bool sharedLocal);
    // "<root>/.quelmarsh/databases/varnhold3.db"; new reference.
    static FNPath* volumeDatabasePath(FPath* root);
    // The volumes' databases: fixed and removable volumes, then network volumes, each
    // pass when its configuration switch is on.
    void mountExternalDatabases();
    // Whether the database of the volume root may be mounted, asking the user when the
    // local database holds rows below the root.
    bool confirmVolumeDatabase(FPath* root);
    // Adds the root to "IgnoredDatabases", or removes its first entry.
    static void setDatabaseIgnored(FPath* root, bool ignored);
    static bool isDatabaseIgnored(FPath* root);

    // The database a path's writes and reads go to: the first covering database whose
    // special locations hold it, else the first covering volume database that knows
    // its volume, else the local database (which may be null). The caller holds the
    // lock, shared at least.
    MediaDataBase* selectDatabase(FPath* path);
    void setLogWriter(ILogWriter* writer);
    ILogWriter* getLogWriter() const { return logWriter.get(); }
    // On every covering database, and kept here for the notices that no database
    // carries (below).
    void addObserver(IDataBaseObserver* observer);
    void removeObserver(IDataBaseObserver* observer);

    // Writes on the chosen database ------------------------------------------------
    // Each queues one item on the writer of the database chosen for the path (the
    // medium's "FilePath") and answers 0, or 1 when the call is refused or there is no
    // database.
    int32 insertMedia(IMedium* medium, bool report);
    int32 updateMedium(IMedium* medium, bool report);
    int32 updateAttributes(FPath* path, IAttributes* attributes, bool report);
    int32 bulkUpdateAttributes(FPath* path, IAttributes* attributes);
    // Queued on every covering database; 1 when one of them does not cover the path.
    int32 removeMedia(FPath* path, bool report);
    // Within one database its own move; between two, the path's row and every row
    // below it are inserted into the target's database under the target path, then
    // removed from the source's.
    int32 move(FPath* source, FPath* target, bool report);
    // The notices that travel behind the queued writes (a scan done, a client's
    // proceed, a root's patches): without a database to queue them on, nothing is
    // written, so the observers hear of them at once on the calling thread, as a
    // writer would tell them after its commit. A start-up that waits for them thus
    // ends also without a catalogue.
    void notifyScanDone(FPath* folder);
    void scheduleClientProceedNotification();
    // A database scan of the folder begun at scanStart (getSystemTimeMs) has queued all
    // its rows: the chosen database confirms them stored once committed, when the
    // folder had rows it could not store (MediaDataBase::confirmScanQueued).
    void confirmScanQueued(FPath* folder, uint64 scanStart);

    // Content maintenance ------------------------------------------------------------
    // The patch documents of a content root, for one kind of content update, on the
    // local database (reported at once without one, see above).
    void processPatchFiles(FPath* contentRoot, int32 updateKind);
    // The client filter rows of a list of IPath on every covering database, each
    // counted as a post-patcher task of the state machine (its report ends it).
    // Answers 0.
    int32 prepareClientContentFilter(const char8* clientName, FUnknown* contentPaths);
    // The repair of content sets and library names on the local database; answers 0.
    int32 harmonizeContentSets();

    // The offline database -----------------------------------------------------------
    // Restores the root's rows kept in the offline file into an older local database,
    // then imports the root's content unless it was restored and force is clear. The
    // upper 32 bits hold the import's result code, the lower the status: 1 without a
    // local database, 4 restored and not imported, 2 or 3 imported (3 more when
    // restored too).
    int64 importContent(FPath* root, uint32 codePage, bool force);
    // Copies the local rows below the path into the offline file, then queues their
    // removal locally. False without a local database.
    bool moveToOfflineDatabase(FPath* path);

    // Reads on the chosen database ------------------------------------------------
    // Stored medium with a reference for the caller, or null.
    IMedium* lookupMedium(FPath* path);
    int32 listFiles(FPath* folder, bool filesOnly, CmContainer* result);
    int32 listFolders(MediaBaseFolderInfo* folder, IMediaReceiver* result, bool foldersOnly);
    int32 readScanStates(FPath* path, CmContainer* result);

    // Every covering database ------------------------------------------------------
    bool addAttributeToMediaTables(IAttributeRecord* record);
    bool removeAttributeFromMediaTables(const char8* attributeId);
    bool renameAttributeInMediaTables(IAttributeRecord* record);
    int32 writerQueueCount();

    // The local database -----------------------------------------------------------
    void upgradeLocalDatabase();
    void quoteSqlText(String& text);
    bool isLocalDatabaseNew();
    // Marks the databases whose files their last open created to delete them when
    // they are destroyed; files that were there before are kept.
    void deleteDatabasesOnClose();
    void getDatabaseFiles(CmLinkedList& list);
    static bool volumeDatabaseExists(FPath* root);
    // Whether a mounted volume database other than the local one holds the path.
    bool isPartitionMounted(FPath* path);

    // Lookups and collections over every database that can hold results -----------
    // 1 without root search and path list; else 0 once every database has answered.
    int32 lookupChilds(const ScanRequest& request);
    // The merged values of the attribute, delivered by its type; 0 when delivered.
    int32 collectValues(CollectRequest& request, IValueReceiver* receiver);
    // "RawVariants", "RawAttrId" and "RawAttrType" into the list; 0 when written.
    int32 collectValuesRaw(CollectRequest& request, IAttributes* result);
    // Waits in 500 ms steps until user content may be scanned; false when the service
    // is not active. slept tells whether it waited at all.
    bool waitReadyToScanUser(const CollectRequest& request, bool& slept);
    // Tells the request's receiver, when it listens (IMediaReceiverProblem), why the
    // lookup cannot give everything: no catalogue, or rows of a folder at or below its
    // paths that a database could not store. The caller holds the lock.
    void tellProblem(const ScanRequest& request);
    // Runs the collection on every selected database at once and merges the results.
    void collectFromDatabases(CollectRequest& request, RawCollectResult& merged);

    // Attributes met in scanned sets that are not registered become user attributes.
    void registerAdHocAttributes(IAttributes* attributes);

    // Partitions -------------------------------------------------------------------
    // A volume's own database, filled with the local database's media below the root,
    // and its removal; each runs a ThreadedTask with progress and answers its result
    // code. A removed partition's root is kept in "IgnoredDatabases" while its
    // partition is gone, so it is not mounted again at the next opening.
    int32 createDatabasePartition(FPath* root, bool transfer);
    int32 removeDatabasePartition(FPath* root, bool transfer, bool deleteFiles);
    // Takes the database out of every list; the caller holds the write lock.
    void forgetDatabase(MediaDataBase* database);

    // The lists, for the partitions and tests; the caller holds the lock.
    MediaDataBase* getLocalDatabase() const { return localDatabase.get(); }
    const std::vector<IPtr<MediaDataBase>>& getAllDatabases() const { return allDatabases; }
    const std::vector<IPtr<MediaDataBase>>& getLookupDatabases() const { return lookupDatabases; }
    const std::vector<IPtr<MediaDataBase>>& getCoveringDatabases() const { return coveringDatabases; }
    Base::Thread::FRwLock& getLock() { return lock; }

protected:
    ~MediaBase() override;

private:
    using DatabaseList = std::vector<IPtr<MediaDataBase>>;

    // The lookup databases that can hold results for the request's paths (all with a
    // root search), in list order; under the read lock.
    DatabaseList selectLookupDatabases(bool rootSearch, FUnknown* pathList);
    // Queues the removal of the path's rows in the local database; false when it
    // refuses (it does not cover the path).
    bool queueLocalRemoval(FPath* path);
    // The move between two databases; the caller holds the lock shared.
    int32 moveAcross(MediaDataBase* from, MediaDataBase* to, FPath* source, FPath* target, bool report);
    // The offline file of the per-user folder, opened apart from the lists; null when
    // it does not open (or, with mustExist, is not there).
    IPtr<MediaDataBase> openOfflineDatabase(bool mustExist);
    // Moves the root's rows from the offline file into the local database; true when
    // there were rows and they were copied.
    bool restoreFromOffline(MediaDataBase* local, FPath* root);
    void mountVolumes(uint32 kindMask);
    // Hands the item, as if committed, to the observers, and releases it; no lock of
    // the set is held.
    void reportWithoutDatabase(DataBaseWork* item);
    // The local database, its damaged file set aside first when need be; null, with
    // the problem kept, when none opens. The caller holds the write lock.
    MediaDataBase* openLocalDatabase();
    // Sets the damaged file aside and logs it; false, with the problem kept, when it
    // cannot be moved.
    bool setAsideDamaged(const std::string& file, const std::string& why, const std::string& found);

    IPtr<MediaDataBase> localDatabase;
    DatabaseList allDatabases;
    DatabaseList lookupDatabases;
    DatabaseList coveringDatabases;
    IPtr<ILogWriter> logWriter;
    ThreadSafeObserverList<IDataBaseObserver> observers;
    std::string localProblem; // under lock
    Base::Thread::FRwLock lock{"FRwLock"};
};

} // namespace Quelmarsh::QmMedia::MediaService
