/*
 * Passes the remote methods of one client on to the published backend. Each method names the
 * backend operation by member pointer and leaves the rest to forward, which puts the client id in
 * front and deals with a missing backend. The arguments go on by reference and are not looked at
 * here; defineGroup and terminate are the two that change something on the way.
 */
#include "remote/peer/peerservice.h"

namespace Quelmarsh::Zentrome::Peer
{

void Service::defineGroup(const Core::String& groupId, const EncodedString& groupName)
{
    // The backend takes the name as a plain string, so its raw text is passed; the other methods
    // hand an EncodedString on whole.
    forward(&IVarnholdBackend::defineGroup, groupId, groupName.raw);
}

void Service::groupTag(const Core::String& groupId, const Core::String& attrId)
{
    forward(&IVarnholdBackend::groupTag, groupId, attrId);
}

bool Service::registerAttribute(const RawAttributeRecord& record)
{
    // False also comes back when no backend is published, so the caller can't tell that case from
    // a refusal.
    return forward(&IVarnholdBackend::registerAttribute, record);
}

void Service::onContentInitStart()
{
    forward(&IVarnholdBackend::onContentInitStart);
}

void Service::onContentInitEnd()
{
    forward(&IVarnholdBackend::onContentInitEnd);
}

void Service::neverHide(const EncodedString& uri)
{
    forward(&IVarnholdBackend::neverHide, uri);
}

void Service::registerArchive(const EncodedString& uri)
{
    forward(&IVarnholdBackend::registerArchive, uri);
}

void Service::performServiceTasks()
{
    forward(&IVarnholdBackend::performServiceTasks);
}

void Service::importMetaData(const ContentArchive& archive)
{
    forward(&IVarnholdBackend::importMetaData, archive);
}

void Service::include(const EncodedString& uri, int64 flags)
{
    forward(&IVarnholdBackend::include, uri, flags);
}

bool Service::finishCommit(bool forceShutdown)
{
    return forward(&IVarnholdBackend::finishCommit, forceShutdown);
}

bool Service::terminate(bool startupInterrupted)
{
    // The operation has no result, so true is answered here, even when no backend was there to be
    // told.
    forward(&IVarnholdBackend::terminate, startupInterrupted);
    return true;
}

ResultArgs Service::triggerLookupAndScan(const ScanArgs& query)
{
    // With no backend the client gets a default-made ResultArgs, not an error.
    return forward(&IVarnholdBackend::triggerLookupAndScan, query);
}

ResultArgs Service::getResults(const ScanArgs& query)
{
    return forward(&IVarnholdBackend::getResults, query);
}

void Service::addClient(int64 clientId)
{
    // Two ids are in play: this service's own id goes first and the caller's argument second. On
    // the service of client 1001, addClient(7) becomes addClient(1001, 7) at the backend.
    forward(&IVarnholdBackend::addClient, clientId);
}

void Service::removeClient(int64 clientId)
{
    // The same order as in addClient; swapping the two ids would still compile, as both are
    // integers.
    forward(&IVarnholdBackend::removeClient, clientId);
}

ResultArgs Service::getMessage()
{
    return forward(&IVarnholdBackend::getMessage);
}

ResultArgs Service::getScanState(const EncodedString& path)
{
    return forward(&IVarnholdBackend::getScanState, path);
}

ResultArgs Service::getScanStateStat(const EncodedString& paths)
{
    return forward(&IVarnholdBackend::getScanStateStat, paths);
}

ResultArgs Service::getScanStateList(const EncodedString& paths)
{
    return forward(&IVarnholdBackend::getScanStateList, paths);
}

void Service::remove(const EncodedString& uri, int64 flags)
{
    forward(&IVarnholdBackend::remove, uri, flags);
}

ResultArgs Service::collectValues(const CollectArgs& request)
{
    return forward(&IVarnholdBackend::collectValues, request);
}

void Service::scheduleCommit(const EncodedString& paths)
{
    forward(&IVarnholdBackend::scheduleCommit, paths);
}

void Service::updateMedium(int64 mediaId, const Structures::Int8List& data)
{
    forward(&IVarnholdBackend::updateMedium, mediaId, data);
}

RawAttributeRecord Service::getRawAttributeRecord(const Core::String& attrId)
{
    // With no backend the record is a default-made one.
    return forward(&IVarnholdBackend::getRawAttributeRecord, attrId);
}

void Service::fsMonWatchPath(const EncodedString& uri, int64 flags)
{
    forward(&IVarnholdBackend::fsMonWatchPath, uri, flags);
}

void Service::fsMonUnWatchPath(const EncodedString& uri)
{
    forward(&IVarnholdBackend::fsMonUnWatchPath, uri);
}

ResultArgs Service::externalDatabaseMounted(const EncodedString& path)
{
    return forward(&IVarnholdBackend::externalDatabaseMounted, path);
}

ResultArgs Service::externalDatabaseExist(const EncodedString& path)
{
    return forward(&IVarnholdBackend::externalDatabaseExist, path);
}

ResultArgs Service::createDatabasePartition(const EncodedString& path, int64 value)
{
    return forward(&IVarnholdBackend::createDatabasePartition, path, value);
}

ResultArgs Service::removeDatabasePartition(const EncodedString& path, int64 value)
{
    return forward(&IVarnholdBackend::removeDatabasePartition, path, value);
}

RawAttributeRecord Service::prepareNewUserAttribute(const RawAttributeRecord& record)
{
    // The request is const and stays as it was; the prepared record comes back as the result.
    return forward(&IVarnholdBackend::prepareNewUserAttribute, record);
}

ResultArgs Service::addUserAttribute(const RawAttributeRecord& record)
{
    return forward(&IVarnholdBackend::addUserAttribute, record);
}

ResultArgs Service::removeUserAttribute(const Core::String& attrId)
{
    return forward(&IVarnholdBackend::removeUserAttribute, attrId);
}

RawAttributeRecord Service::getUserAttribute(const Core::String& attrId)
{
    return forward(&IVarnholdBackend::getUserAttribute, attrId);
}

ResultArgs Service::configure(const EncodedString& text)
{
    return forward(&IVarnholdBackend::configure, text);
}

bool Service::registerAttributeList(const RawAttributeRecordList& records)
{
    // One answer stands for the whole list, in a single backend call.
    return forward(&IVarnholdBackend::registerAttributeList, records);
}

void Service::neverHideList(const EncodedStringList& uris)
{
    forward(&IVarnholdBackend::neverHideList, uris);
}

void Service::importMetaDataList(const ContentArchiveList& archives)
{
    forward(&IVarnholdBackend::importMetaDataList, archives);
}

void Service::includeList(const IncludeArgsList& includes)
{
    // The list goes over as one operation and is not split into include calls, so the backend sees
    // the elements together.
    forward(&IVarnholdBackend::includeList, includes);
}

ResultArgs Service::lookupMedium(const EncodedString& uri)
{
    return forward(&IVarnholdBackend::lookupMedium, uri);
}

} // namespace Quelmarsh::Zentrome::Peer
