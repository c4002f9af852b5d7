#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "core/sametype.h"
#include "core/string.h"
#include "core/structures/lists.h"
#include "remote/dataobjects.h"
#include "system/threading/future.h"

namespace Quelmarsh::Zentrome
{

// The client's wrapping of a remote result: a held future.
template <class T>
using Future = IPtr<Threading::IFuture<T>>;

// The media service as other processes reach it: forty-one methods in a fixed order.
// A call names its method by its position, so the order here, the registered method
// table and the server's backend must never differ; a method is only ever added at the
// end of all three. ITVarn<Future> is the client's face, ITVarn<Core::SameType> the
// server's.
template <template <class> class Result>
class ITVarn
{
public:
    // Always 0; kept first so that the methods keep their slots.
    virtual int32 interfaceVersion() const { return 0; }
    virtual ~ITVarn() = default;

    virtual Result<void> defineGroup(const Core::String& groupId, const EncodedString& groupName) = 0;
    virtual Result<void> groupTag(const Core::String& groupId, const Core::String& attrId) = 0;
    virtual Result<bool> registerAttribute(const RawAttributeRecord& record) = 0;
    virtual Result<void> onContentInitStart() = 0;
    virtual Result<void> onContentInitEnd() = 0;
    virtual Result<void> neverHide(const EncodedString& uri) = 0;
    virtual Result<void> registerArchive(const EncodedString& uri) = 0;
    virtual Result<void> performServiceTasks() = 0;
    virtual Result<void> importMetaData(const ContentArchive& archive) = 0;
    virtual Result<void> include(const EncodedString& uri, int64 flags) = 0;
    virtual Result<bool> finishCommit(bool forceShutdown) = 0;
    virtual Result<bool> terminate(bool startupInterrupted) = 0;
    virtual Result<ResultArgs> triggerLookupAndScan(const ScanArgs& query) = 0;
    virtual Result<ResultArgs> getResults(const ScanArgs& query) = 0;
    virtual Result<void> addClient(int64 clientId) = 0;
    virtual Result<void> removeClient(int64 clientId) = 0;
    virtual Result<ResultArgs> getMessage() = 0;
    virtual Result<ResultArgs> getScanState(const EncodedString& path) = 0;
    virtual Result<ResultArgs> getScanStateStat(const EncodedString& paths) = 0;
    virtual Result<ResultArgs> getScanStateList(const EncodedString& paths) = 0;
    virtual Result<void> remove(const EncodedString& uri, int64 flags) = 0;
    virtual Result<ResultArgs> collectValues(const CollectArgs& request) = 0;
    virtual Result<void> scheduleCommit(const EncodedString& paths) = 0;
    virtual Result<void> updateMedium(int64 mediaId, const Structures::Int8List& data) = 0;
    virtual Result<RawAttributeRecord> getRawAttributeRecord(const Core::String& attrId) = 0;
    virtual Result<void> fsMonWatchPath(const EncodedString& uri, int64 flags) = 0;
    virtual Result<void> fsMonUnWatchPath(const EncodedString& uri) = 0;
    virtual Result<ResultArgs> externalDatabaseMounted(const EncodedString& path) = 0;
    virtual Result<ResultArgs> externalDatabaseExist(const EncodedString& path) = 0;
    virtual Result<ResultArgs> createDatabasePartition(const EncodedString& path, int64 value) = 0;
    virtual Result<ResultArgs> removeDatabasePartition(const EncodedString& path, int64 value) = 0;
    virtual Result<RawAttributeRecord> prepareNewUserAttribute(const RawAttributeRecord& record) = 0;
    virtual Result<ResultArgs> addUserAttribute(const RawAttributeRecord& record) = 0;
    virtual Result<ResultArgs> removeUserAttribute(const Core::String& attrId) = 0;
    virtual Result<RawAttributeRecord> getUserAttribute(const Core::String& attrId) = 0;
    virtual Result<ResultArgs> configure(const EncodedString& text) = 0;
    virtual Result<bool> registerAttributeList(const RawAttributeRecordList& records) = 0;
    virtual Result<void> neverHideList(const EncodedStringList& uris) = 0;
    virtual Result<void> importMetaDataList(const ContentArchiveList& archives) = 0;
    virtual Result<void> includeList(const IncludeArgsList& includes) = 0;
    virtual Result<ResultArgs> lookupMedium(const EncodedString& uri) = 0;
};

} // namespace Quelmarsh::Zentrome
