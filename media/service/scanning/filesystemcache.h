#pragma once

#include "base/flock.h"
#include "base/fobject.h"
#include "base/frwlock.h"
#include "base/iptr.h"
#include "core/itchangelistener.h"
#include "framework/services/ilogwriter.h"
#include "media/model/scanrequest.h"
#include "media/service/scanning/collectvaluesthread.h"
#include "media/service/scanning/folderchecksums.h"
#include "media/service/scanning/missingpaths.h"
#include "media/service/scanning/rescantriggers.h"
#include "media/service/scanning/scanfiletypes.h"
#include "media/service/scanning/scanworkerthread.h"
#include "media/service/scanning/sharedworker.h"
#include "media/service/servicecomponentobservers.h"
#include "media/service/threadsafeobserverlist.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace Quelmarsh
{
class FPath;
class FNPath;
class FWorkClass;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IFilter;
class IMedium;
class IMediaReceiver;
class IMediumContainer;
class VarnholdAccess;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class SuppressScanningValue;
class MediaBaseFileInfo;
class MediaBaseFolderInfo;
struct FolderScan;

// What checkScanPrecautions answers for a folder.
enum ScanMode : int32
{
    kNoScan = 0,
    kDatabaseScan = 1,
    kForcedDatabaseScan = 2,
    kTemporaryScan = 3,
    kTemporaryScanWithRegistry = 4, // as 3, but the registry's types count beside the listed ones
    kRecurseOnly = 5,
};

// The scanning front end of the media service: it owns the scanner threads ("VH
// Scanner" for ordinary scans, "VH Factory Scanner" for factory scans, "VH Urgent
// Scanner" for urgent ones) and, per client, a lookup thread and a value-collection
// thread; it queues every scan, lookup and collection on the right thread, suspends,
// cancels and stops them, and tells its observers what scans changed.
//
// Threads are used through pins (SharedWorker): a client's threads and, at terminate,
// the scanner threads end only after every caller has let go of them, and callers
// that find a thread gone drop their request.
class FileSystemCache : public FObject, private Core::ITChangeListener
{
public:
    // A client's threads, made on its first lookup and first collection.
    class ClientEntry : public FObject
    {
    public:
        explicit ClientEntry(uint64 key) : key(key) {}
        const uint64 key;
        SharedWorker<ScanWorkerThread> lookupThread;
        SharedWorker<CollectValuesThread> collectThread;
    };

    // What tests see of the folder scan's entry points, before each runs: the
    // operation's name, the request and the folder (none for scanPaths).
    using FolderScanHook =
        std::function<void(const char8* operation, const ScanRequest& request, IPath* folder)>;

    // Makes the three scanner threads; none is started before its first item.
    FileSystemCache();

    void setLogWriter(ILogWriter* writer) { logWriter = writer; }
    ILogWriter* getLogWriter() const { return logWriter.get(); }

    // Hands the log writer to the scanner threads, brings the scan states of covered
    // volumes up from their databases and starts listening to the suppress value.
    bool initialize();
    // Stops listening, ends every client's threads, then the scanner threads.
    void terminate();

    bool addObserver(IFileSystemCacheObserver* observer);
    bool removeObserver(IFileSystemCacheObserver* observer);

    // One entry per key: false when the key has one already.
    bool addClient(uint64 clientKey, const char8* name);
    // Ends the client's threads; false for an unknown key.
    bool removeClient(uint64 clientKey);
    IPtr<ClientEntry> getClientEntry(uint64 clientKey);
    // The key of the client that owns requests without one.
    uint64 defaultClientKey() const;

    void triggerScanning(const ScanRequest& request);
    void triggerLookupAndScan(const ScanRequest& request);
    // The body of lookup-and-scan items and of synchronous lookups.
    void lookupAndScan(const ScanRequest& request);
    void triggerCollectValues(const CollectRequest& request);

    // Cancels the work on the path on every thread and waits until each has left it.
    bool stopScanning(IPath* path);
    // Suspends every scanner and lookup thread and ends its running item.
    void stopScanningOnAllThreads();
    // 0 when no thread has work but the item; 1 when one has; 2 when one cannot tell.
    int32 workInProgress(FWorkClass* item);

    void notifyMediumChanged(IMedium* medium);
    void notifyScanQueueChanged(FWorkClass* item);
    // Tells the observers that a factory scan of the path was queued.
    void notifyFactoryScanTriggered(IPath* path);

    // Folder scans ------------------------------------------------------------------
    // Scans each of the request's paths as a folder, or as a file.
    void scanPaths(const ScanRequest& request);
    // Compares the folder on disk with its stored rows and writes the difference;
    // the parent's snapshot, when given, holds the rows below the folder.
    void scanFolder(IPath* folder, ScanRequest& request, MediaBaseFolderInfo* parent);
    // The scan mode of the folder (ScanMode) and, out, its scan state and flag.
    int32 checkScanPrecautions(IPath* folder, const ScanRequest& request, int32& state,
                               bool& partiallyExcluded);
    // Writes the media through the set of databases and tells the observers; empties both.
    void updateDb(std::vector<IPtr<IMedium>>& inserts, std::vector<IPtr<IMedium>>& updates, bool notify);
    bool hasMediumChanged(FPath* path, IMedium* stored, bool& protectionChanged);
    bool hasFileChanged(FPath* path, MediaBaseFileInfo* row, bool& protectionChanged);
    // Brings the media of the folder and of each folder above it up to date.
    void updateFolderMediaChain(FPath* folder, const ScanRequest& request, bool& created, bool& changed);
    // Writes the folder's FileScanState letters, and with propagate its parents'.
    void writeScanStateAttribute(FPath* folder, bool propagate);
    // The paths found missing, 100 at most (the oldest go first). False when listed.
    bool rememberMissingPath(IPath* path);
    bool forgetMissingPath(IPath* path, bool remove);

    // File scans, direct reads and media -------------------------------------------
    void scanFile(IPath* path, const ScanRequest& request);
    void scanContainerMedium(IMediaReceiver* receiver, IMediumContainer* container, IFilter* filter,
                             bool deep, bool notify);
    // Lists the folder from disk for the receiver; nothing is written.
    void readFileSysFolder(IPath* folder, const ScanRequest& request);
    // A new medium with one reference, or null; see mediabuilding.cpp.
    IMedium* createMedium(FPath* path, IMediaReceiver* receiver, IMediumFactory* factory);
    IMedium* makeMedium(FPath* path, bool migrate, bool& retry, IMediumFactory* factory);
    static IMedium* createTypedMedium(const ExtensionTypeMap& types, FPath* path);
    // The scan states of the tree below the path from the stored letters.
    void updateScanStatesFromDatabase(IPath* path);

    void setFolderScanHook(FolderScanHook hook);

    // Folder checksums: whether the folder's files that match the expression changed
    // since the last call (true as well when that cannot be told), the checksums kept in
    // their file.
    bool globCheckSumHasChanged(IPath* folder, const std::string& expression);
    void loadChecksums();
    bool saveChecksums();
    // Path filters from the request's extensions, or the media registry's.
    void buildPathFilterFromFileTypes(ScanRequest& request, ExtensionTypeMap& types);
    void buildRegistryPathFilter(PathFilter& filter);
    // Delayed rescans of a path that could not be read; the idle step runs the first
    // due one. Neither does anything after terminate.
    void triggerRescan(IPath* path, const ScanRequest& request);
    void processRescanTriggers();
    RescanTriggers& getRescanTriggers() { return rescanTriggers; }

    // The scanner threads, or null after terminate.
    SharedWorker<ScanWorkerThread>::Pin scannerThread() { return scanner.get(); }
    SharedWorker<ScanWorkerThread>::Pin factoryScannerThread() { return factoryScanner.get(); }
    SharedWorker<ScanWorkerThread>::Pin urgentScannerThread() { return urgentScanner.get(); }

protected:
    ~FileSystemCache() override;

private:
    // For every fixed and network volume that a volume database covers and whose scan
    // state is unknown, the scan states from that database.
    void initializeVolumeScanStates(VarnholdAccess& access);
    // The suppress value changed.
    void onValueChanged(int32 value) override;
    // Suspends "VH Scanner" while scanning is suppressed and no client is connected;
    // resumes it otherwise.
    void applySuspensionRule();
    // The entry of the receiver's client; the default client gets one on first use,
    // other clients without one get null.
    IPtr<ClientEntry> clientEntryOf(IMediaReceiver* receiver);
    std::vector<IPtr<ClientEntry>> clientEntries();
    // Queues a new item of the request on the thread; false when there is no thread.
    template <class Item>
    bool queueScanItem(ScanWorkerThread* thread, const ScanRequest& request);
    // The client's lookup thread, made when missing; null once the client is gone.
    SharedWorker<ScanWorkerThread>::Pin lookupThreadOf(ClientEntry& entry);
    // The stored media of the request's paths, from every database that covers them.
    void lookupInDatabases(VarnholdAccess& access, const ScanRequest& request);
    // Whether the scan states answer kExcluded for the folder (as they do for
    // unknown paths, and when they are not there).
    bool isExcludedFolder(VarnholdAccess& access, IPath* folder);
    void callFolderScanHook(const char8* operation, const ScanRequest& request, IPath* folder);
    // The entries of one folder compared with its rows (scanFolder's step 9).
    void compareEntries(FolderScan& scan);
    void handleEntry(FolderScan& scan, FNPath* entry);

    using Observers = ThreadSafeObserverList<IFileSystemCacheObserver>;
    using Clients = ThreadSafeObserverList<ClientEntry>;

    IPtr<ILogWriter> logWriter;
    Base::Thread::FRwLock terminateLock{"FRwLock"};
    bool terminating = false; // under terminateLock
    std::atomic<bool> terminated{false};

    SharedWorker<ScanWorkerThread> scanner;
    SharedWorker<ScanWorkerThread> factoryScanner;
    SharedWorker<ScanWorkerThread> urgentScanner;

    Observers observers;
    Clients clients;

    Base::Thread::FLock suspensionLock{"FLock"};
    SuppressScanningValue* suppressValue = nullptr; // the facade's; listened to from initialize to terminate
    bool scannerSuspended = false;                  // under suspensionLock

    FolderChecksums checksums;
    RescanTriggers rescanTriggers;

    Base::Thread::FLock hookLock{"FLock"};
    FolderScanHook folderScanHook; // under hookLock

    MissingPaths missingPaths;
};

} // namespace Quelmarsh::QmMedia::MediaService
