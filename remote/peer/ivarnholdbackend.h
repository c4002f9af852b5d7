#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/structures/lists.h"
#include "remote/dataobjects.h"

namespace Quelmarsh::Zentrome
{

// What the server does for each remote method: operation 0 connects a client, operation
// i + 1 serves method i of ITVarn and bears its name. Every operation takes the calling
// client's id first (0 is the server's own default client). defineGroup takes the group
// name's text; terminate answers nothing (the peer answers the remote call with true).
// Operations run on the server's receive-loop thread, one at a time.
class IVarnholdBackend
{
public:
    virtual void connectClient(uint64 clientId) = 0;
    virtual void defineGroup(uint64 clientId, const Core::String& groupId, const Core::String& groupName) = 0;
    virtual void groupTag(uint64 clientId, const Core::String& groupId, const Core::String& attrId) = 0;
    virtual bool registerAttribute(uint64 clientId, const RawAttributeRecord& record) = 0;
    virtual void onContentInitStart(uint64 clientId) = 0;
    virtual void onContentInitEnd(uint64 clientId) = 0;
    virtual void neverHide(uint64 clientId, const EncodedString& uri) = 0;
    virtual void registerArchive(uint64 clientId, const EncodedString& uri) = 0;
    virtual void performServiceTasks(uint64 clientId) = 0;
    virtual void importMetaData(uint64 clientId, const ContentArchive& archive) = 0;
    virtual void include(uint64 clientId, const EncodedString& uri, int64 flags) = 0;
    virtual bool finishCommit(uint64 clientId, bool forceShutdown) = 0;
    virtual void terminate(uint64 clientId, bool startupInterrupted) = 0;
    virtual ResultArgs triggerLookupAndScan(uint64 clientId, const ScanArgs& query) = 0;
    virtual ResultArgs getResults(uint64 clientId, const ScanArgs& query) = 0;
    virtual void addClient(uint64 clientId, int64 mediaClientId) = 0;
    virtual void removeClient(uint64 clientId, int64 mediaClientId) = 0;
    virtual ResultArgs getMessage(uint64 clientId) = 0;
    virtual ResultArgs getScanState(uint64 clientId, const EncodedString& path) = 0;
    virtual ResultArgs getScanStateStat(uint64 clientId, const EncodedString& paths) = 0;
    virtual ResultArgs getScanStateList(uint64 clientId, const EncodedString& paths) = 0;
    virtual void remove(uint64 clientId, const EncodedString& uri, int64 flags) = 0;
    virtual ResultArgs collectValues(uint64 clientId, const CollectArgs& request) = 0;
    virtual void scheduleCommit(uint64 clientId, const EncodedString& paths) = 0;
    virtual void updateMedium(uint64 clientId, int64 mediaId, const Structures::Int8List& data) = 0;
    virtual RawAttributeRecord getRawAttributeRecord(uint64 clientId, const Core::String& attrId) = 0;
    virtual void fsMonWatchPath(uint64 clientId, const EncodedString& uri, int64 flags) = 0;
    virtual void fsMonUnWatchPath(uint64 clientId, const EncodedString& uri) = 0;
    virtual ResultArgs externalDatabaseMounted(uint64 clientId, const EncodedString& path) = 0;
    virtual ResultArgs externalDatabaseExist(uint64 clientId, const EncodedString& path) = 0;
    virtual ResultArgs createDatabasePartition(uint64 clientId, const EncodedString& path, int64 value) = 0;
    virtual ResultArgs removeDatabasePartition(uint64 clientId, const EncodedString& path, int64 value) = 0;
    virtual RawAttributeRecord prepareNewUserAttribute(uint64 clientId, const RawAttributeRecord& record) = 0;
    virtual ResultArgs addUserAttribute(uint64 clientId, const RawAttributeRecord& record) = 0;
    virtual ResultArgs removeUserAttribute(uint64 clientId, const Core::String& attrId) = 0;
    virtual RawAttributeRecord getUserAttribute(uint64 clientId, const Core::String& attrId) = 0;
    virtual ResultArgs configure(uint64 clientId, const EncodedString& text) = 0;
    virtual bool registerAttributeList(uint64 clientId, const RawAttributeRecordList& records) = 0;
    virtual void neverHideList(uint64 clientId, const EncodedStringList& uris) = 0;
    virtual void importMetaDataList(uint64 clientId, const ContentArchiveList& archives) = 0;
    virtual void includeList(uint64 clientId, const IncludeArgsList& includes) = 0;
    virtual ResultArgs lookupMedium(uint64 clientId, const EncodedString& uri) = 0;

protected:
    // Not deleted through this interface.
    ~IVarnholdBackend() = default;
};

// The server's one backend, published by the server context while it runs; null
// otherwise. The peer's services read it at every call.
void publishBackend(IVarnholdBackend* backend);
IVarnholdBackend* publishedBackend();

} // namespace Quelmarsh::Zentrome
