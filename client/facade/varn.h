#pragma once

#include "base/flock.h"
#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "client/connection/client.h"
#include "client/facade/clientattributes.h"
#include "client/facade/clientcommitscheduler.h"
#include "client/facade/clientscanstates.h"
#include "client/facade/filesysmonitorproxy.h"
#include "client/facade/icommitschedulercontext.h"
#include "client/facade/messagepuller.h"
#include "client/facade/pendingmediumupdates.h"
#include "client/facade/resultspuller.h"
#include "client/facade/servermessagehandler.h"
#include "client/facade/varnobservers.h"
#include "framework/services/hostcontract.h"
#include "framework/services/ihostclasses.h"
#include "framework/services/ilogwriter.h"
#include "media/model/browsestates.h"
#include "media/model/iattributeaccess.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/varnholdprivateattributes.h"
#include "media/service/iidlehandler.h"
#include "media/service/iplatform.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdobserver.h"
#include "media/service/ivarnholdsetup.h"
#include "remote/dataobjects.h"

#include <atomic>
#include <future>
#include <map>
#include <memory>

namespace Quelmarsh::QmMedia
{
class IMediumFactory;
}

namespace Quelmarsh::Obrinet
{

// The media library as the client module hands it to a host: every operation goes to
// the server through the facade's connection, answered locally where the server need
// not be asked. One facade per plug-in object; it owns its connection, its caches, its
// pullers and its commit scheduler.
//
// Start-up: the host registers attributes, queues includes and imports, then calls
// onContentInitStart (the attribute list goes to the server, then the start) and
// onContentInitEnd, which hands the queued requests to a task of their own and
// returns. From then on include and importMetaData go to the server at once; what
// needs the server's start-up finished waits for the task (_waitReady). The state
// lock makes the hand-over atomic: a request is either in the lists the task takes or
// sent at once, never lost between the two.
//
// Every wait for the server is the connection's sliced wait: it ends when the
// server's process goes or the facade leaves, so a gone server never blocks a host
// thread for good.
class Varn final : public FUnknownImpl::ImplementsImpl<QmMedia::IVarnhold, QmMedia::IVarnholdSetup,
                                                       QmMedia::IAttributeAccess,
                                                       QmMedia::IVarnholdAttributeRecords, IIdleHandler>,
                   public QmMedia::ICommitSchedulerContext,
                   private QmMedia::VarnholdPrivateAttributes,
                   private IServerMessageTargets
{
public:
    // Bits of the state flags.
    static constexpr uint64 kFactorySetupDone = 0x1;
    static constexpr uint64 kTerminating = 0x2;

    // The first facade of the process makes the module's dialog the process's alert
    // dialog and keeps the host context for the module. A new facade, initialised
    // (connected or not), with one reference for the caller.
    static Varn* create(FUnknown* hostContext);

    // Whether initialize left the facade with a live link to the server.
    bool isConnected();
    // The connection while the facade holds one (until terminate).
    IPtr<Client> currentConnection();

    // The end the plug-in object runs: observers told, the commit worker stopped
    // without working off its queue, the server told.
    void end();

    // Copies the source's attributes into the target in the packed form of a medium
    // update: "RawColumns", "RawData" and, when the walk met a path, "RawFilePath".
    void addRawAttributes(QmMedia::IAttributes* source, QmMedia::IAttributes* target);

    // Waits for the start-up task when one runs.
    void _waitReady();

    // Tells every observer, newest first, that the media library has terminated, then
    // empties the list.
    void notifyOnTerminate();

    // --- ICommitSchedulerContext ---
    void onLocalCommitQueueChanged() override;
    void onLocalCommitUpdateMedium(QmMedia::ITList<QmMedia::IMedium>* media) override;
    IHostClasses* getHostClasses() override;
    QmMedia::IMediumFactory* getMediaRegistry() override;
    bool isDone() override;

    // --- IVarnhold ---
    void addObserver(QmMedia::IVarnholdObserver* observer, const char8* name) override;
    void removeObserver(QmMedia::IVarnholdObserver* observer) override;
    void onContentInitStart() override;
    void onContentInitEnd() override;
    void terminate(bool startupInterrupted) override;
    bool parseUserAttributeId(const char8* attributeId, QmMedia::UserAttributeDescription* description) override;
    QmMedia::IUserAttribute* prepareNewUserAttribute(const QmMedia::UserAttributeDescription& description) override;
    bool addUserAttribute(QmMedia::IUserAttribute* attribute) override;
    void removeUserAttribute(const char8* attributeId) override;
    QmMedia::IUserAttribute* getUserAttribute(const char8* attributeId) override;
    // Also the attribute access's: the registry's record, no reference added.
    QmMedia::IAttributeRecord* lookupAttributeRecord(const char8* attributeId) override;
    bool renameAttribute(QmMedia::IAttributeRecord* record, const char16* displayName) override;
    QmMedia::IMedium* getMediumFromQueue(uint64 position) override;
    void scheduleCommit(QmMedia::IMedium* medium) override;
    bool finishCommit(bool forceShutdown) override;
    bool isFactorySetupDone() override;
    bool initialState() override;
    QmMedia::ScanState getScanState(IPath* path, bool* partiallyExcluded) override;
    void include(IPath* path, bool forceRescan, bool urgent, bool synchronous, bool factoryScan, bool quickRescan,
                 bool contentUpdate) override;
    void remove(IPath* path, bool removeFromDatabase, bool forRescan) override;
    void exclude(IPath* path, bool removeFromDatabase, bool stopScanning) override;
    void neverShow(IPath* path) override;
    void neverHide(IPath* path) override;
    QmMedia::ScanState getCombinedScanState(QmMedia::ITConstList<IPath>* paths) override;
    QmMedia::ScanStateStat getScanStateStat(QmMedia::ITConstList<IPath>* paths) override;
    bool isBrowseable(IPath* path, uint32 flags) override;
    bool supportsScanning(IPath* path) override;
    QmMedia::IMedium* lookupMedium(IPath* path) override;
    bool updateMedium(QmMedia::IMedium* medium) override;
    void upgradeDatabase() override;
    bool externalDatabaseMounted(IPath* path) override;
    bool externalDatabaseExist(IPath* path) override;
    void moveToOfflineDatabase(IPath* path) override;
    bool collectValues(const char8* attributeId, QmMedia::ITConstList<IPath>* paths, QmMedia::IFilter* filter,
                       bool firstSwitch, QmMedia::IMediaReceiver* receiver, FUnknown* furtherRequest,
                       bool secondSwitch) override;
    tresult createDatabasePartition(IPath* path, bool loadScanStates) override;
    tresult removeDatabasePartition(IPath* path, bool transfer, bool deleteFiles) override;
    void importMetaData(const QmMedia::LibraryImportRecord& library) override;
    QmMedia::IFileSysMonitor* getFileSysObserver() override;
    void addClient(uint64 clientKey) override;
    void removeClient(uint64 clientKey) override;
    void updateScanStatesFromDatabase(IPath* path) override;
    void triggerScanning(const QmMedia::ScanRequest& request) override;
    void triggerLookupAndScan(const QmMedia::ScanRequest& request, int64 first, int64 second) override;
    void escapeQuotes(IString* text) override;
    QmMedia::ITList<QmMedia::IMedium>* loadResultList(IBStream* document) override;

    // --- IVarnholdSetup ---
    tresult setConfiguration(QmMedia::IAttributes* configuration) override;
    void initialize(ILogWriter* logWriter) override;
    void setHostClasses(FUnknown* hostClasses) override;
    void setMediaRegistry(QmMedia::IMediumFactory* registry) override;
    void setSuppressScanningWhenNoClient(bool on) override;
    void setScanUnknownFileTypes(bool on) override;
    void groupTag(const char8* groupId, const char8* attributeId) override;
    void defineGroup(const char8* groupId, const char16* displayName) override;
    tresult registerAttribute(const char8* attributeId, const char16* displayName, int32 type, int16 precision,
                              uint32 flags, QmMedia::IAttributeValueConverter* converter) override;
    void registerArchive(IPath* archivePath) override;

    // --- IAttributeAccess, IVarnholdAttributeRecords ---
    const char8* getAttributeGroup(const char8* attributeId) override;
    const char16* getGroupName(const char8* groupId) override;
    QmMedia::IAttributeRecord* provideAttributeRecord(const char8* attributeId) override;

    // --- IIdleHandler ---
    void onIdle() override;

    // For tests: the start-up task cannot start, as when no thread can be made.
    static void failTaskStartForTests(bool fail);

private:
    Varn();
    ~Varn() override;

    // Log header, process-wide writer, host object, serialisers, connection and, when
    // connected, the objects that need the server.
    void initializeFacade(FUnknown* hostContext);

    // --- IServerMessageTargets: what the server's messages reach ---
    Base::Thread::FLock& setupLock() override { return stateLock; }
    void setFactorySetupDone() override;
    void forEachObserver(const std::function<void(QmMedia::IVarnholdObserver*)>& call) override;
    void postUserAttributeNotice(UserAttributeNotice notice, QmMedia::IUserAttribute* attribute) override;
    void setServerCommitCount(int32 count) override { serverCommitCount = count; }
    bool loadScanStateSnapshot(const Structures::Int8List& table) override;
    void clearScanStateCache() override;
    void clearUserAttributeCache() override;
    void notifyFileSysListeners(QmMedia::ITList<QmMedia::IFileSystemChangeItem>* changes) override;

    // The facade's members as its message handler reaches them.
    ServerMessageParts messageParts();

    // Takes the facade's idle handler back from the host when it was given.
    void removeIdleHandler();
    // Clears the process-wide client log writer when it is this facade's.
    void leaveClientLog();

    // printf-style to the log writer; nothing without one.
    void log(const char8* format, ...) __attribute__((format(printf, 2, 3)));

    // The connection's proxy, or null.
    static Zentrome::RVarn* remoteOf(Client* connection);

    // The media queued for committing here and on the server.
    int32 queuedCommitCount();

    // Writes the medium's raw copy as a binary media list, records the medium under the
    // next request number and sends "updateMedium" without waiting.
    void sendUpdate(QmMedia::IMedium* medium);

    template <class Notice>
    void tellObservers(Notice&& notice)
    {
        observers.notify([&](QmMedia::IVarnholdObserver* observer) { notice(*observer); });
    }

    // The updates sent to the server by request number, under their own lock.
    PendingMediumUpdates sentUpdates;

    // Guards the state flags, the content-initialisation-ended flag, the start-up task,
    // the pending lists and the connection pointer.
    Base::Thread::FLock stateLock{"FLock"};
    uint64 stateFlags = 0;
    bool contentInitEnded = false;

    IPtr<QmMedia::MediaService::BrowseStates> browseStates;
    IPtr<IHostClasses> hostObject;
    QmMedia::IMediumFactory* mediaRegistry = nullptr; // not held
    IPtr<QmMedia::IAttributes> configuration;
    IPtr<ILogWriter> logWriter;
    IPtr<FUnknown> hostSetup;

    IPtr<MediaIO::IMediaListSerializer> mediaListSerializer;
    IPtr<MediaIO::IPathListSerializer> pathListSerializer;
    IPtr<MediaIO::IPathStateListSerializer> pathStateListSerializer;
    IPtr<MediaIO::IVariantListSerializer> variantListSerializer;
    IPtr<MediaIO::IChangeItemListSerializer> changeItemListSerializer;
    IPtr<MediaIO::IFileSystemChangeItemListSerializer> fileSystemChangeItemListSerializer;

    // The observer list and the main-thread job queue.
    VarnObservers observers;

    FUnknown* hostContext = nullptr; // not held
    IPtr<Client> connection;
    std::atomic<int64> requestCounter{0};
    // The last commit-queue length the server reported.
    std::atomic<int32> serverCommitCount{0};

    // Made by the first lookup that needs it.
    IPtr<ResultsPuller> resultsPuller;
    // The host's platform object that holds the facade's idle handler.
    IPtr<IPlatform> idlePlatform;

    // Made by initialize when connected.
    IPtr<QmMedia::ClientCommitScheduler> commitScheduler;
    IPtr<ClientScanStates> scanStates;
    IPtr<ClientAttributes> userAttributes;
    // Made by onContentInitStart.
    IPtr<MessagePuller> messagePuller;
    // Made by the first getFileSysObserver.
    IPtr<FileSysMonitorProxy> fileSysMonitor;

    std::shared_future<void> startupTask;
    Zentrome::RawAttributeRecordList registeredAttributes;
    Zentrome::ContentArchiveList pendingImports;
    Zentrome::IncludeArgsList pendingIncludes;
};

} // namespace Quelmarsh::Obrinet
