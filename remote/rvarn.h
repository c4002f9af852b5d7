#pragma once

#include "ipc/dataobjects/remotebinding.h"
#include "ipc/dataobjects/remoteobjectbase.h"
#include "remote/itvarn.h"

namespace Quelmarsh::Zentrome
{

// The client's proxy of the media service object that the server bound for it. Each
// method copies its arguments into one remote call and answers a future of the result:
// the call goes on the connection's response queue (it leaves once the requests before
// it are answered), or, while a bulk is open, into the bulk.
//
// Answers complete the futures on the thread that handles the connection's answers:
//   void                        every remote response, an error text included;
//   bool                        the answered bool, else false (the exchange ends, code 3);
//   ResultArgs, RawAttributeRecord
//                               the answered record, else the empty record (code 3),
//                               whatever the text says.
// An answer that is no remote response completes nothing; a future whose call is dropped
// unanswered (the queue or the open bulk goes) is left without a value.
//
// Like every remote object it takes no lock: one thread at a time fills a bulk, and the
// proxy outlives the requests it queued (see RemoteObjectBase).
class RVarn final : public DTOIPC::RemoteObjectBase, public ITVarn<Future>
{
public:
    // Registers the remote types first; takes a share of the binding's queue.
    explicit RVarn(const DTOIPC::RemoteBinding& binding);

    Future<void> defineGroup(const Core::String& groupId, const EncodedString& groupName) override;
    Future<void> groupTag(const Core::String& groupId, const Core::String& attrId) override;
    Future<bool> registerAttribute(const RawAttributeRecord& record) override;
    Future<void> onContentInitStart() override;
    Future<void> onContentInitEnd() override;
    Future<void> neverHide(const EncodedString& uri) override;
    Future<void> registerArchive(const EncodedString& uri) override;
    Future<void> performServiceTasks() override;
    Future<void> importMetaData(const ContentArchive& archive) override;
    Future<void> include(const EncodedString& uri, int64 flags) override;
    Future<bool> finishCommit(bool forceShutdown) override;
    Future<bool> terminate(bool startupInterrupted) override;
    Future<ResultArgs> triggerLookupAndScan(const ScanArgs& query) override;
    Future<ResultArgs> getResults(const ScanArgs& query) override;
    Future<void> addClient(int64 clientId) override;
    Future<void> removeClient(int64 clientId) override;
    Future<ResultArgs> getMessage() override;
    Future<ResultArgs> getScanState(const EncodedString& path) override;
    Future<ResultArgs> getScanStateStat(const EncodedString& paths) override;
    Future<ResultArgs> getScanStateList(const EncodedString& paths) override;
    Future<void> remove(const EncodedString& uri, int64 flags) override;
    Future<ResultArgs> collectValues(const CollectArgs& request) override;
    Future<void> scheduleCommit(const EncodedString& paths) override;
    Future<void> updateMedium(int64 mediaId, const Structures::Int8List& data) override;
    Future<RawAttributeRecord> getRawAttributeRecord(const Core::String& attrId) override;
    Future<void> fsMonWatchPath(const EncodedString& uri, int64 flags) override;
    Future<void> fsMonUnWatchPath(const EncodedString& uri) override;
    Future<ResultArgs> externalDatabaseMounted(const EncodedString& path) override;
    Future<ResultArgs> externalDatabaseExist(const EncodedString& path) override;
    Future<ResultArgs> createDatabasePartition(const EncodedString& path, int64 value) override;
    Future<ResultArgs> removeDatabasePartition(const EncodedString& path, int64 value) override;
    Future<RawAttributeRecord> prepareNewUserAttribute(const RawAttributeRecord& record) override;
    Future<ResultArgs> addUserAttribute(const RawAttributeRecord& record) override;
    Future<ResultArgs> removeUserAttribute(const Core::String& attrId) override;
    Future<RawAttributeRecord> getUserAttribute(const Core::String& attrId) override;
    Future<ResultArgs> configure(const EncodedString& text) override;
    Future<bool> registerAttributeList(const RawAttributeRecordList& records) override;
    Future<void> neverHideList(const EncodedStringList& uris) override;
    Future<void> importMetaDataList(const ContentArchiveList& archives) override;
    Future<void> includeList(const IncludeArgsList& includes) override;
    Future<ResultArgs> lookupMedium(const EncodedString& uri) override;

private:
    template <class R, class... A>
    Future<R> invokeRemote(const char* method, const A&... arguments);
    // Queues the call with its answer handler, or adds both to the open bulk.
    void dispatch(Core::AnyObject call, DTOIPC::Handler answerHandler);
};

} // namespace Quelmarsh::Zentrome
