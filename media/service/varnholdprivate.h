#pragma once

#include "base/flock.h"
#include "base/fobject.h"
#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "framework/services/ilogwriter.h"
#include "media/model/varnholdprivateattributes.h"
#include "media/service/iidlehandler.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdobserver.h"
#include "media/service/ivarnholdprivate.h"
#include "media/service/ivarnholdserverbackend.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/patchlibraries.h"
#include "media/service/postpatchertasks.h"
#include "media/service/scanning/cachescantrigger.h"
#include "media/service/servicecomponentobservers.h"
#include "media/service/suppressscanningvalue.h"
#include "media/service/threadsafeobserverlist.h"
#include "system/threading/jobqueue.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh
{
class FNPath;
}

namespace Quelmarsh::QmMedia::MediaService
{
class CommitScheduler;
class FileSystemObserver2022;
} // namespace Quelmarsh::QmMedia::MediaService

namespace Quelmarsh::QmMedia
{

class IAttributes;

// The media service facade: the one object through which the server reaches the media
// service. It implements the service's interfaces and the observer interfaces of its
// parts, keeps the service's observers and passes the parts' notices on to them.
// One exists per process, held by VarnholdInstance.
//
// Observers are held without a reference and told under the observer lock, one entry
// at a time, so an observer may add or remove observers from its notice. The scan,
// writer and commit queue notices are deferred: they run in onIdle on the idle
// thread, as many as were queued when the step began.
//
// The service's parts (set of databases, scan states, file-system cache, commit
// scheduler, file-system observer) are made by their getters, the commit scheduler by
// the first scheduleCommit and the process's file-system observer by getFileSysObserver
// and the end of the content set-up; an operation whose part does not exist answers
// its neutral value, and a termination step without its part only logs.
class VarnholdPrivate final
    : public FUnknownImpl::ImplementsImpl<IVarnhold, IVarnholdSetup, IVarnholdServerBackend,
                                          MediaService::IDataBaseObserver,
                                          MediaService::IFileSystemCacheObserver, IIdleHandler>,
      public MediaService::IVarnholdPrivate,
      private VarnholdPrivateAttributes
{
public:
    // Makes the members and the default configuration, then tells the state machine.
    VarnholdPrivate();

    // --- IVarnhold: the start, the end and the observers ---
    void addObserver(IVarnholdObserver* observer, const char8* name) override;
    void removeObserver(IVarnholdObserver* observer) override;
    void onContentInitStart() override;
    void onContentInitEnd() override;
    // Takes VarnholdInstance::shutdownLock for writing to enter the terminating
    // phase: it must not run inside a VarnholdAccess scope of the calling thread.
    void terminate(bool startupInterrupted) override;

    // --- IVarnhold: user attributes, commits, scan states, databases, content ---
    bool parseUserAttributeId(const char8* attributeId, UserAttributeDescription* description) override;
    IUserAttribute* prepareNewUserAttribute(const UserAttributeDescription& description) override;
    bool addUserAttribute(IUserAttribute* attribute) override;
    void removeUserAttribute(const char8* attributeId) override;
    IUserAttribute* getUserAttribute(const char8* attributeId) override;
    IAttributeRecord* lookupAttributeRecord(const char8* attributeId) override;
    bool renameAttribute(IAttributeRecord* record, const char16* displayName) override;
    IMedium* getMediumFromQueue(uint64 position) override;
    void scheduleCommit(IMedium* medium) override;
    bool finishCommit(bool forceShutdown) override;
    bool isFactorySetupDone() override;
    bool initialState() override;
    ScanState getScanState(IPath* path, bool* partiallyExcluded) override;
    void include(IPath* path, bool forceRescan, bool urgent, bool synchronous, bool factoryScan,
                 bool quickRescan, bool contentUpdate) override;
    void remove(IPath* path, bool removeFromDatabase, bool forRescan) override;
    void exclude(IPath* path, bool removeFromDatabase, bool stopScanning) override;
    void neverShow(IPath* path) override;
    void neverHide(IPath* path) override;
    ScanState getCombinedScanState(ITConstList<IPath>* paths) override;
    ScanStateStat getScanStateStat(ITConstList<IPath>* paths) override;
    bool isBrowseable(IPath* path, uint32 flags) override;
    bool supportsScanning(IPath* path) override;
    IMedium* lookupMedium(IPath* path) override;
    bool updateMedium(IMedium* medium) override;
    void upgradeDatabase() override;
    bool externalDatabaseMounted(IPath* path) override;
    bool externalDatabaseExist(IPath* path) override;
    void moveToOfflineDatabase(IPath* path) override;
    bool collectValues(const char8* attributeId, ITConstList<IPath>* paths, IFilter* filter, bool firstSwitch,
                       IMediaReceiver* receiver, FUnknown* furtherRequest, bool secondSwitch) override;
    tresult createDatabasePartition(IPath* path, bool loadScanStates) override;
    tresult removeDatabasePartition(IPath* path, bool transfer, bool deleteFiles) override;
    void importMetaData(const LibraryImportRecord& library) override;
    IFileSysMonitor* getFileSysObserver() override;
    void addClient(uint64 clientKey) override;
    void removeClient(uint64 clientKey) override;
    void updateScanStatesFromDatabase(IPath* path) override;
    void triggerScanning(const ScanRequest& request) override;
    void triggerLookupAndScan(const ScanRequest& request, int64 first, int64 second) override;
    void escapeQuotes(IString* text) override;
    ITList<IMedium>* loadResultList(IBStream* document) override;

    // --- IVarnholdSetup ---
    tresult setConfiguration(IAttributes* configuration) override;
    // Writes the service log's header into the writer, then attaches it to the
    // facade's start logger, which hands it the lines kept so far.
    void initialize(ILogWriter* writer) override;
    void setHostClasses(FUnknown* hostClasses) override;
    void setMediaRegistry(IMediumFactory* registry) override;
    void setSuppressScanningWhenNoClient(bool on) override;
    void setScanUnknownFileTypes(bool on) override;
    void groupTag(const char8* groupId, const char8* attributeId) override;
    void defineGroup(const char8* groupId, const char16* displayName) override;
    tresult registerAttribute(const char8* attributeId, const char16* displayName, int32 type,
                              int16 precision, uint32 flags, IAttributeValueConverter* converter) override;
    void registerArchive(IPath* archivePath) override;

    // --- IVarnholdServerBackend ---
    void clientContentInitStart() override;
    bool reachedSetUpTurn(SetUpTurn& turn) override;
    void clientProceed() override;
    void clientContentInitEnd() override;
    bool addAttributeToDatabase(IAttributeRecord* record) override;
    bool collectValuesRaw(const CollectRequest& request, IAttributes* receiver) override;
    void triggerCollectValues(const CollectRequest& request) override;
    bool scheduleClientContentTagging(const char8* name, ITConstList<IPath>* paths) override;
    void scheduleContentUpdate(int32 flags) override;
    IBStream* getScanStateList() override;

    // --- the parts' notices ---
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override;
    void onDataBaseServiceTask(IMedium* medium) override;
    // Deferred: the writer queue's length, read now, told in the idle step.
    void onWriterQueueChanged() override;
    // The folders are scanned again: set to kNotScanned where they are watched, so that
    // the next include scans them, and retried on the delayed rescans with a delay that
    // grows with their failures (100 ms, 1 s, 5 s, 30 s, 300 s, then no more).
    void onRowsNotStored(const char8* reason,
                         const std::vector<std::pair<std::string, int32>>& folders) override;
    void onMediumChanged(IMedium* medium) override;
    // Deferred to the idle step.
    void onScanQueueChanged(bool busy) override;
    void onFactoryScanTriggered(IPath* path) override;
    void onSetScanState(ITConstList<IPathState>* changed);
    // Deferred and coalesced: one notice per idle step, with the queue's length when the
    // notice goes out.
    void onCommitQueueChanged();
    // The idle step on the host's idle thread: the deferred notices queued when it
    // began, then the messenger's posted messages. Nothing while terminating.
    void onIdle() override;

    // --- IVarnholdPrivate ---
    void do_updateSplashText(const char16* status) override;
    bool getConfigFlag(const char8* key) override;
    bool getConfigString(const char8* key, String& value) override;
    MediaService::SuppressScanningValue* getSuppressScanningValue() override;
    MediaService::MediaBase* getMediaBase() override;
    MediaService::ScanStates* getScanStates() override;
    MediaService::FileSystemCache* getFileSystemCache() override;
    IMediumFactory* getMediaRegistry() override;
    FUnknown* getHostClasses() override;
    bool getScanUnknownFileTypes() override;
    void translate(const char16* text, String& translated) override;
    VarnholdPrivateAttributes* getAttributes() override;
    const char8* getAttributeGroup(const char8* attributeId) override;
    const char16* getGroupName(const char8* groupId) override;
    bool do_addUserAttribute(IUserAttribute* attribute, bool addToDatabase) override;
    IUserAttribute* makeUserAttribute(const UserAttributeDescription& description) override;
    void do_groupTag(const char8* groupId, const char8* attributeId) override;
    void do_defineGroup(const char8* groupId, const char16* displayName) override;
    void do_scheduleContentUpdate(int32 flags) override;
    void requestPostPatcherTasks() override;
    // A guard over the attribute registry's lock, shared or exclusive.
    std::unique_ptr<IGuard> createGuard(bool write) override;

    // How many observers are registered.
    std::size_t observerCount() { return observers.count(); }

private:
    using Observers = ThreadSafeObserverList<IVarnholdObserver>;

    explicit VarnholdPrivate(IPtr<ILogWriter> startLogger);
    // Logs the observers still registered, which are not told.
    ~VarnholdPrivate() override;

    void _terminateCommitScheduler();
    // Takes the scheduler out of the set of databases and stops it; none is made after.
    void _stopCommitScheduler();
    // Releases the process's file-system observer; the facade makes none after it.
    void _terminateFileSysObserver();
    void _terminateFileSystemCache();
    // Answers whether the scan states were still in their initial state.
    bool _terminateScanStates();
    void _terminateMediaBase(bool deleteNewDatabases);
    void _notifyOnTerminate();
    // While the process has no identity yet: takes the host's name, version, build and
    // settings name from the configuration, logs them and sets the identity and the
    // application paths from them.
    void _setupHostIdentity();
    // The files of the service's parts (the scan states, the local database) live in
    // or beside the preferences folder: without one (the process set up no paths)
    // they would land in "/".
    void _ensureApplicationPaths();
    void removeIdleHandlerFrom(FUnknown* provider);

    // The parts as they are, none made: null for a part that does not exist.
    IPtr<MediaService::MediaBase> existingMediaBase();
    // A counted reference: a thread that uses the scan states keeps them while the
    // service's termination lets them go.
    IPtr<MediaService::ScanStates> existingScanStates();
    MediaService::FileSystemCache* existingFileSystemCache() { return fileSystemCache.load(); }
    // A counted reference, for threads of their own (the writer's) that may run into
    // the service's termination.
    IPtr<MediaService::FileSystemCache> heldFileSystemCache();
    IPtr<MediaService::CommitScheduler> existingCommitScheduler();
    // Made, and registered, when missing unless the service is ending.
    IPtr<MediaService::CommitScheduler> commitSchedulerForQueueing();
    // The file-system observer the facade holds; with make, taken from the process
    // (made there on first use) when the facade holds none yet.
    IPtr<MediaService::FileSystemObserver2022> heldFileSysObserver(bool make);

    // User attributes: the first of the id, removed ones included; under the list lock.
    IPtr<IUserAttribute> findUserAttribute(const char8* attributeId);
    bool isLiveUserAttributeId(const String& attributeId);
    void addUserAttributeColumns();

    // Content set-up.
    void _initFileTypes();
    void _logHostInformation();
    void _continueContentSetup();
    void _callClientContentImport();
    void _runPatchers();
    void _triggerPostPatcherTasks();
    void _runPostPatcherTasks();
    void _onWorkDoneFactorySetup(ITConstList<IDataBaseChangeItem>* changes);
    // Sets a content root completely scanned and takes it off the busy list.
    void _setContentRootDone(IPath* root);
    // Whether importMetaData saw the library already in this run; remembers it.
    bool _wasImported(const LibraryImportRecord& library);
    bool _handlePatchLibrary(const LibraryImportRecord& library, FNPath* basePath, bool trigger,
                             String& status);
    void _checkNeedsScanning(const LibraryImportRecord& library, FNPath* basePath, const String& detail);
    void _logContentImport(const LibraryImportRecord& library, const String& detail, const String& status);

    // Tells every observer at once, on the calling thread.
    template <class Notice>
    void notifyObservers(Notice&& notice);
    // Queues a notice for the idle step.
    void postDeferred(Model::Job&& job);

    IPtr<IAttributes> configuration;
    IPtr<ILogWriter> logWriter;
    // The media base is made once, by the first getMediaBase, under mediaBaseMaking;
    // mediaBaseMutex only guards the pointer. Readers never wait for the making, which
    // opens files and registers observers: a writer thread that tells the facade of its
    // work while the base is being made must not meet the maker's locks.
    std::mutex mediaBaseMaking;
    std::mutex mediaBaseMutex;
    IPtr<MediaService::MediaBase> mediaBase;
    FUnknown* hostClasses = nullptr;         // not owned
    IMediumFactory* mediaRegistry = nullptr; // not owned
    bool flushMessenger = true;
    bool scanUnknownFileTypes = false;
    Observers observers;
    MediaService::SuppressScanningValue suppressScanning;
    MediaService::CacheScanTrigger cacheScanTrigger;
    // The parts made by their getters, under componentLock; readers take the pointer
    // without it.
    Base::Thread::FLock componentLock{"FLock"};
    std::atomic<MediaService::FileSystemCache*> fileSystemCache{nullptr};
    MediaService::FileSystemCache* fileSystemCacheInMaking = nullptr; // under componentLock
    bool fileSystemCacheEnded = false;                                // under componentLock
    Threading::JobQueue deferredJobs;
    // The scan states, made by their getter on first use; the forwarder passes their
    // notices to onSetScanState.
    Base::Thread::FLock partsLock{"FLock"};
    Base::Thread::FLock scanStatesHandOff{"FLock"}; // taking a reference against letting go
    std::atomic<MediaService::ScanStates*> scanStates{nullptr};
    MediaService::IScanStateObserver* scanStateForwarder = nullptr;
    // The commit scheduler, made by the first scheduleCommit; the forwarder passes its
    // notices to onCommitQueueChanged, whose idle-step job is pending while the mark is set.
    std::mutex commitSchedulerLock;
    IPtr<MediaService::CommitScheduler> commitScheduler; // under commitSchedulerLock
    bool commitSchedulerEnded = false;                   // under commitSchedulerLock
    // Whether the scheduler is there, for its notices: they come under its observer
    // lock, which its making takes under commitSchedulerLock.
    std::atomic<bool> commitSchedulerLive{false};
    MediaService::ICommitSchedulerObserver* commitQueueForwarder = nullptr;
    std::atomic<bool> commitNoticePending{false};
    // A writer-queue notice waits in the idle step while the mark is set.
    std::atomic<bool> writerNoticePending{false};
    // The process's file-system observer once the facade has asked for it.
    std::mutex fileSysObserverLock;
    IPtr<MediaService::FileSystemObserver2022> fileSysObserver; // under fileSysObserverLock
    bool fileSysObserverReleased = false;                       // under fileSysObserverLock

    // User attributes in the order they were added, removed ones included; those
    // replaced by a new attribute of their id stay alive in the retired list, as
    // callers may still hold them without a reference.
    std::mutex userAttributesLock;
    std::vector<IPtr<IUserAttribute>> userAttributes;
    std::vector<IPtr<IUserAttribute>> retiredUserAttributes;
    // Attribute id to group id, group id to display name; each id recorded once and
    // never removed, so the texts handed out stay valid.
    std::mutex groupsLock;
    std::map<std::string, std::string> attributeTags;
    std::map<std::string, String> groupNames;

    // The libraries importMetaData saw: the library path's modification second and its text.
    std::mutex importedLibrariesLock;
    std::set<std::pair<int64, std::string>> importedLibraries;
    MediaService::PatchLibraries patchLibraries;
    std::atomic<bool> postPatcherTasksRequested{false};
    MediaService::PostPatcherTasks postPatcherTasks;
    // The content archives registerArchive opened, held until the facade ends.
    std::mutex registeredArchivesLock;
    std::vector<IPtr<FObject>> registeredArchives;
};

template <class Notice>
void VarnholdPrivate::notifyObservers(Notice&& notice)
{
    observers.forEach(
        [&notice](const Observers::Entry& entry)
        {
            notice(entry.element);
            return false;
        });
}

} // namespace Quelmarsh::QmMedia
