#pragma once

#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "media/model/ivarnholdattributerecords.h"
#include "remote/peer/ivarnholdbackend.h"
#include "server/backendcontext.h"
#include "server/clientcontacts.h"
#include "server/clientsetupturns.h"
#include "server/clientslots.h"
#include "server/workdonebatches.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh
{
class ILogWriter;
} // namespace Quelmarsh

namespace Quelmarsh::MediaIO
{
class IChangeItemListSerializer;
class IFileSystemChangeItemListSerializer;
class IMediaListSerializer;
class IPathStateListSerializer;
class IVariantListSerializer;
} // namespace Quelmarsh::MediaIO

namespace Quelmarsh::QmMedia
{
class IAttributeRecord;
class IMedium;
class IVarnhold;
class IVarnholdSetup;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::MediaLibrary
{
class IMediaLibraryPathLists;
} // namespace Quelmarsh::MediaLibrary

namespace Quelmarsh::Zentrome
{

class BackendFileSysListenerAdapter;
class ReceiverMap;
class VarnholdObserver;
class VarnholdState;

// The server's side of every remote call: one object for the process, which serves each
// call for the client id the peer hands it. Calls are logged, reported to the client's
// state holder and then recorded in the client's content set-up (replayed later), passed
// to the in-process media service (reached only through the backend accessors) or
// answered from the backend's own receivers and message queue. No call is refused for
// the client's state, and a call for a client that never connected still runs.
//
// Life: made, wired once (initializeBackend), initialised once after the server's
// endpoint is open (initialize), terminated once (terminateBackend), released.
//
// Threads: the operations run on the receive loop, one at a time; clientState is also
// reached from the health monitor and the media service's threads (statesLock).
class MediaBackend final : public Core::ReferenceImpl<Core::IVirtualReference>,
                           public IVarnholdBackend,
                           public WorkDoneSource
{
public:
    using LastClientCallback = std::function<bool(bool askOnly)>;
    using Callback = std::function<bool()>;

    MediaBackend();

    void initializeBackend(const BackendContext& context);
    void initialize();
    void terminateBackend();

    // The client's state holder, made in StateNull on first use; holders stay.
    std::shared_ptr<VarnholdState> clientState(uint64 clientId);
    // Whether the client has a state holder, without making one.
    bool hasClientState(uint64 clientId);

    // The face through which serializers find attribute records.
    QmMedia::IVarnholdAttributeRecords* attributeRecords() { return &recordsFace; }
    // The media service's record of the id, or null; no reference added.
    QmMedia::IAttributeRecord* provideAttributeRecord(const char8* attributeId);

    bool isFactorySetupDone() const override { return factorySetupDone.load(); }
    std::optional<MediumUpdater> updaterOf(QmMedia::IMedium* medium) override;
    std::optional<uint64> takeImportRequest(const std::string& guid) override;
    // A medium a client updated, with the client and the client's id for it.
    struct UpdatedMedium
    {
        IPtr<QmMedia::IMedium> medium;
        uint64 clientId;
        int64 mediaId;
    };
    std::vector<UpdatedMedium> updatedMediaList();
    // The client's watch listener, or null while it has watched nothing.
    BackendFileSysListenerAdapter* fileSysListener(uint64 clientId);
    ILogWriter* log() const { return logWriter.get(); }
    // The observer the backend registers with the media service.
    VarnholdObserver* varnholdObserver() const;
    MediaIO::IChangeItemListSerializer* changeSerializer() const { return changeListSerializer; }
    MediaIO::IPathStateListSerializer* pathStateSerializer() const { return pathStateListSerializer; }

    // The health monitor's pass: reloads a changed "Defaults" file, lets the archive
    // monitor check, every few passes drops the clients whose hosts have all ended, ends
    // the content initialisation of clients stalled in their factory set-up and, when
    // the defaults say so, drops stalled clients.
    void performMonitoringTasks();
    // Passes between two looks at the registered hosts.
    static constexpr int32 kHostCheckPasses = 2;
    // How long a client must have been silent before it goes with its ended host.
    static constexpr uint64 kEndedHostSilenceMs = 5000;
    void setEndedHostSilence(uint64 milliseconds) { endedHostSilenceMs = milliseconds; }
    // Drops the stalled clients, but only when every client with a content set-up
    // record is stalled: each goes as a terminated client goes.
    void terminateStalledClients();
    // When no registered host process runs any more, drops every silent client that had
    // a content set-up record before the registry was asked (a host registers before it
    // connects, so a client that connected meanwhile is not among them) and, when none is
    // left and a host went (a client dropped here, or the record of a host that ended,
    // perhaps before it connected), starts the count-down. A host that was killed or
    // crashed never terminates its client; this is how its client goes. While other
    // hosts run, each host the registry saw end takes one client with it: the one that
    // fell silent longest before that end was seen, once other clients were heard from
    // for the silence after its last word (the client of a host killed in its set-up
    // would otherwise hold every other client's requests back until it counts as
    // stalled).
    void dropClientsOfEndedHosts();
    // Whether the factory set-up counts as done: nothing was left to replay and the
    // media service reports its own set-up done. Each change is told to every client.
    bool checkAndNotifyFactorySetupDone();
    void notifyFactorySetupDone(bool done);
    // Queues the replay of every record that is ready; true when there was none.
    bool performAndCheckClientContentSetupDone();

    // IVarnholdBackend
    void connectClient(uint64 clientId) override;
    void defineGroup(uint64 clientId, const Core::String& groupId, const Core::String& groupName) override;
    void groupTag(uint64 clientId, const Core::String& groupId, const Core::String& attrId) override;
    bool registerAttribute(uint64 clientId, const RawAttributeRecord& record) override;
    void onContentInitStart(uint64 clientId) override;
    void onContentInitEnd(uint64 clientId) override;
    void neverHide(uint64 clientId, const EncodedString& uri) override;
    void registerArchive(uint64 clientId, const EncodedString& uri) override;
    void performServiceTasks(uint64 clientId) override;
    void importMetaData(uint64 clientId, const ContentArchive& archive) override;
    void include(uint64 clientId, const EncodedString& uri, int64 flags) override;
    bool finishCommit(uint64 clientId, bool forceShutdown) override;
    void terminate(uint64 clientId, bool startupInterrupted) override;
    ResultArgs triggerLookupAndScan(uint64 clientId, const ScanArgs& query) override;
    ResultArgs getResults(uint64 clientId, const ScanArgs& query) override;
    void addClient(uint64 clientId, int64 mediaClientId) override;
    void removeClient(uint64 clientId, int64 mediaClientId) override;
    ResultArgs getMessage(uint64 clientId) override;
    ResultArgs getScanState(uint64 clientId, const EncodedString& path) override;
    ResultArgs getScanStateStat(uint64 clientId, const EncodedString& paths) override;
    ResultArgs getScanStateList(uint64 clientId, const EncodedString& paths) override;
    void remove(uint64 clientId, const EncodedString& uri, int64 flags) override;
    ResultArgs collectValues(uint64 clientId, const CollectArgs& request) override;
    void scheduleCommit(uint64 clientId, const EncodedString& paths) override;
    void updateMedium(uint64 clientId, int64 mediaId, const Structures::Int8List& data) override;
    RawAttributeRecord getRawAttributeRecord(uint64 clientId, const Core::String& attrId) override;
    void fsMonWatchPath(uint64 clientId, const EncodedString& uri, int64 flags) override;
    void fsMonUnWatchPath(uint64 clientId, const EncodedString& uri) override;
    ResultArgs externalDatabaseMounted(uint64 clientId, const EncodedString& path) override;
    ResultArgs externalDatabaseExist(uint64 clientId, const EncodedString& path) override;
    ResultArgs createDatabasePartition(uint64 clientId, const EncodedString& path, int64 value) override;
    ResultArgs removeDatabasePartition(uint64 clientId, const EncodedString& path, int64 value) override;
    RawAttributeRecord prepareNewUserAttribute(uint64 clientId, const RawAttributeRecord& record) override;
    ResultArgs addUserAttribute(uint64 clientId, const RawAttributeRecord& record) override;
    ResultArgs removeUserAttribute(uint64 clientId, const Core::String& attrId) override;
    RawAttributeRecord getUserAttribute(uint64 clientId, const Core::String& attrId) override;
    ResultArgs configure(uint64 clientId, const EncodedString& text) override;
    bool registerAttributeList(uint64 clientId, const RawAttributeRecordList& records) override;
    void neverHideList(uint64 clientId, const EncodedStringList& uris) override;
    void importMetaDataList(uint64 clientId, const ContentArchiveList& archives) override;
    void includeList(uint64 clientId, const IncludeArgsList& includes) override;
    ResultArgs lookupMedium(uint64 clientId, const EncodedString& uri) override;

private:
    // The attribute-record face shares the backend's count.
    class RecordsFace final : public QmMedia::IVarnholdAttributeRecords
    {
    public:
        explicit RecordsFace(MediaBackend& owner) : owner(owner) {}
        tresult queryInterface(const FUID& interfaceId, void** object) override;
        uint32 addRef() override { return static_cast<uint32>(owner.addRef()); }
        uint32 release() override { return static_cast<uint32>(owner.release()); }
        QmMedia::IAttributeRecord* provideAttributeRecord(const char8* attributeId) override
        {
            return owner.provideAttributeRecord(attributeId);
        }

    private:
        MediaBackend& owner;
    };

    ~MediaBackend() override;

    // The client's id for the media service: the chosen id with the client's slot on top.
    uint64 combinedId(uint64 clientId, int64 chosenId);
    FUnknown* clientRootPaths(uint64 clientId);
    FUnknown* readPathList(const EncodedString& text);
    // Drops the client as its terminate would: state, record, receivers, slot, fetch time.
    void dropClient(uint64 clientId);
    // Ends the content initialisation that a client started and never ended.
    void endContentInitFor(uint64 clientId, VarnholdState& state);
    // Drops the client of a host that has ended, after handing a set-up it left
    // unreplayed to the replay, as its own would have been.
    void dropClientOfEndedHost(uint64 clientId);
    // Notes the hosts that ended now and drops a client for each host end not yet
    // matched, as dropClientsOfEndedHosts says.
    void dropClientsOfHostsThatEnded(std::vector<uint64> known, int64 ended, uint64 now);
    // The client's watch listener, made on first use.
    BackendFileSysListenerAdapter* fileSysListenerFor(uint64 clientId);

    // Members are destroyed from the last to the first: the set-up proxy goes first, the
    // state holders last.
    std::mutex statesLock;
    std::map<uint64, std::shared_ptr<VarnholdState>> states; // under statesLock
    ClientSlots clientSlots;
    IPtr<ILogWriter> logWriter;
    IPtr<ReceiverMap> receiverMap;
    IPtr<MediaIO::IMediaListSerializer> ownMediaListSerializer;
    LastClientCallback onLastClientDisconnected;
    Callback onClientConnected;
    Callback onRunSelfTest;
    std::function<HostCount()> countRunningHosts;
    int32 passesSinceHostCheck = 0; // the health monitor's thread only
    std::deque<uint64> hostEndsUnmatched; // when each ended host was seen; the monitor's thread only
    ClientContacts contacts;
    ClientSetUpTurns setUpTurns;
    uint64 endedHostSilenceMs = kEndedHostSilenceMs;
    IPtr<VarnholdObserver> observer;
    std::mutex mediaMapsLock;
    std::map<QmMedia::IMedium*, UpdatedMedium> updatedMedia; // by the medium's identity
    std::map<std::string, uint64> importRequests;            // library guid → client id
    // A watching client's listener and how many watches it holds of each folder (by the
    // folder's text): an unwatch gives back only a watch this client took.
    struct ClientWatches
    {
        IPtr<BackendFileSysListenerAdapter> listener;
        std::map<std::string, int32> folders;
    };
    std::map<uint64, ClientWatches> fileSysListeners; // clients that watch paths; receive loop only
    IPtr<QmMedia::IVarnholdSetup> setupProxy;

    // Borrowed from the media-library module, which outlives the backend.
    MediaLibrary::IMediaLibraryPathLists* pathListReader = nullptr;
    MediaIO::IMediaListSerializer* mediaListSerializer = nullptr;
    MediaIO::IVariantListSerializer* variantListSerializer = nullptr;
    MediaIO::IPathStateListSerializer* pathStateListSerializer = nullptr;
    MediaIO::IChangeItemListSerializer* changeListSerializer = nullptr;
    MediaIO::IFileSystemChangeItemListSerializer* fileSystemChangeListSerializer = nullptr;

    std::atomic<bool> factorySetupDone{false};
    std::atomic<bool> clientsConnected{false};
    RecordsFace recordsFace{*this};
};

} // namespace Quelmarsh::Zentrome
