// The operations that connect and terminate clients and record their content set-up.

#include "server/mediabackend.h"

#include "base/timerclock.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/logentry.h"
#include "media/model/io/userattributeinfo.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdserverbackend.h"
#include "remote/flags.h"
#include "server/backendaccessors.h"
#include "server/clientcontentsetup.h"
#include "server/factoryincludes.h"
#include "server/messagequeue.h"
#include "server/receivermap.h"
#include "server/uripath.h"
#include "server/userattributetable.h"
#include "server/varnholdstate.h"

namespace Quelmarsh::Zentrome
{
namespace
{

long long id(uint64 clientId)
{
    return static_cast<long long>(clientId);
}

const char* yesNo(int64 flags, int64 bit)
{
    return (flags & bit) ? "true" : "false";
}

// Shared by include and includeList so that their lines look alike apart from the operation's
// name. The kServiceIncludeSwitch bit is not among the flags printed.
void logInclude(ILogWriter* log, const char* operation, uint64 clientId, const char8* uri, int64 flags)
{
    logPrintf(log,
              "VarnholdBackend::%s (clientId=%lld, uri=%s, urgent=%s, forceRescan=%s, syncronous=%s, "
              "factoryScan=%s, quickRescan=%s, )\n",
              operation, id(clientId), uri, yesNo(flags, IncludeFlags::kUrgent),
              yesNo(flags, IncludeFlags::kForceRescan), yesNo(flags, IncludeFlags::kSyncronous),
              yesNo(flags, IncludeFlags::kFactoryScan), yesNo(flags, IncludeFlags::kQuickRescan));
}

// Shared by the single and the list import; a list yields one line for each archive, under the
// name given as operation.
void logImport(ILogWriter* log, const char* operation, uint64 clientId, const ContentArchive& archive)
{
    logPrintf(
        log,
        "VarnholdBackend::%s (clientId=%lld, versionMajor=%d, versionMinor=%d, metaDataUpdateFlags=%lld, "
        "guid=%s, libraryPath=%s, libraryName=%s, libraryFamilyName=%s, libraryManfacturer=%s, "
        "libraryBasePath=%s, protocol=%s, )\n",
        operation, id(clientId), archive.versionMajor, archive.versionMinor,
        static_cast<long long>(archive.metaDataUpdateFlags), archive.guid.raw.c_str(),
        archive.libraryPath.raw.c_str(), archive.libraryName.raw.c_str(),
        archive.libraryFamilyName.raw.c_str(), archive.libraryManfacturer.raw.c_str(),
        archive.libraryBasePath.raw.c_str(), archive.protocol.raw.c_str());
}

} // namespace

void MediaBackend::connectClient(uint64 clientId)
{
    // Id 0 is the peer's own default client, which never sets anything up.
    if (clientId == 0) return;
    // Not reset in this method. terminate reads it, so that the last-client callback runs only if
    // some client with a non-zero id has connected.
    clientsConnected = true;
    contacts.heard(clientId, getSystemTimeMs());
    // The result is not needed here; the call is made for its effect on clientSlots, which
    // combinedId asks again for the same client.
    clientSlots.slotOf(clientId);
    if (onClientConnected) onClientConnected();
    // Again only the effect matters: terminate later asks ClientContentSetup whether it has this
    // client, and drops the client only if so.
    ClientContentSetup::forClient(clientId);
    clientState(clientId)->connectClient();
}

// The set-up calls share one pattern: write the log line, tell the client's state which kind of
// call came, then hand the data to its ClientContentSetup. registerArchive leaves out the state
// step.
void MediaBackend::defineGroup(uint64 clientId, const Core::String& groupId, const Core::String& groupName)
{
    logPrintf(log(), "VarnholdBackend::defineGroup (clientId=%lld, groupId=%s, groupName=%s)\n", id(clientId),
              groupId.c_str(), groupName.c_str());
    clientState(clientId)->defineGroup();
    ClientContentSetup::forClient(clientId)->defineGroup(groupId, groupName);
}

void MediaBackend::groupTag(uint64 clientId, const Core::String& groupId, const Core::String& attrId)
{
    logPrintf(log(), "VarnholdBackend::groupTag (clientId=%lld, groupId=%s, attrId=%s)\n", id(clientId),
              groupId.c_str(), attrId.c_str());
    clientState(clientId)->groupTag();
    ClientContentSetup::forClient(clientId)->groupTag(groupId, attrId);
}

bool MediaBackend::registerAttribute(uint64 clientId, const RawAttributeRecord& record)
{
    logPrintf(log(), "VarnholdBackend::registerAttribute (clientId=%lld, attrId=%s, attrName=%s)\n",
              id(clientId), record.id.raw.c_str(), record.displayName.raw.c_str());
    clientState(clientId)->registerAttribute();
    ClientContentSetup::forClient(clientId)->registerAttribute(record.id.raw, record.displayName.raw,
                                                               record.type, record.precision, record.marks);
    // The answer is a constant, so a true does not tell the client whether the attribute was new.
    return true;
}

bool MediaBackend::registerAttributeList(uint64 clientId, const RawAttributeRecordList& records)
{
    // Both conditions are tested before the loop, so a long list is not walked when its lines
    // would not be wanted. The single registerAttribute logs without asking for level 4.
    if (log() && gLogLevel >= 4)
        for (const RawAttributeRecord& record : records)
            logPrintf(log(),
                      "VarnholdBackend::registerAttributeList (clientId=%lld, attrId=%s, attrName=%s)\n",
                      id(clientId), record.id.raw.c_str(), record.displayName.raw.c_str());
    // The state is told once for the whole list, and also when the list is empty.
    clientState(clientId)->registerAttribute();
    ClientContentSetup::forClient(clientId)->registerAttributeList(records);
    return true;
}

void MediaBackend::onContentInitStart(uint64 clientId)
{
    logPrintf(log(), "VarnholdBackend::onContentInitStart (clientId=%lld)\n", id(clientId));
    clientState(clientId)->onContentInitStart();
    ClientContentSetup::forClient(clientId)->onContentInitStart();
    // The server back end comes last, after the client's own state and set-up have entered the
    // content init. onContentInitEnd makes the matching clientProceed call.
    if (QmMedia::IVarnholdServerBackend* server = backendVarnholdServer()) server->clientContentInitStart();
}

void MediaBackend::onContentInitEnd(uint64 clientId)
{
    logPrintf(log(), "VarnholdBackend::onContentInitEnd (clientId=%lld)\n", id(clientId));
    clientState(clientId)->onContentInitEnd();
    // The record is kept in a local because the callback below uses it again for each user
    // attribute.
    const auto record = ClientContentSetup::forClient(clientId);
    record->onContentInitEnd();
    // The server may proceed before the user attributes are queued, so its progress does not
    // depend on the client fetching them.
    if (QmMedia::IVarnholdServerBackend* server = backendVarnholdServer()) server->clientProceed();

    // The user attributes the client has not heard of yet, to this client alone.
    UserAttributeTable::instance().forEach(
        [&](const RawAttributeRecord& description)
        {
            // This call notes the attribute for the client and also answers whether to send it; a
            // false skips the message, so an attribute already noted is not announced again.
            if (!record->noteUserAttributeAdded(description)) return;
            ResultArgs message;
            // The low five bits hold the kind. With the observer bit 0x20 the flags are 0x29,
            // which messageFlagsText logs as "notifyVarnholdObserver -
            // kOnUserAttributeRegistered".
            message.flags = MessageFlags::kObserver | 9; // a user attribute registered
            message.data = MediaIO::encodeUserAttributeInfo(description);
            MessageQueue::instance().post(message, MessageQueue::kOnlyTarget, clientId);
        });
}

void MediaBackend::neverHide(uint64 clientId, const EncodedString& uri)
{
    logPrintf(log(), "VarnholdBackend::neverHide (clientId=%lld, uri=%s)\n", id(clientId), uri.raw.c_str());
}

void MediaBackend::neverHideList(uint64 clientId, const EncodedStringList& uris)
{
    if (!log()) return;
    for (const EncodedString& uri : uris)
        logPrintf(log(), "VarnholdBackend::neverHideList (clientId=%lld, uri=%s)\n", id(clientId),
                  uri.raw.c_str());
}

void MediaBackend::registerArchive(uint64 clientId, const EncodedString& uri)
{
    logPrintf(log(), "VarnholdBackend::registerArchive (clientId=%lld, uri=%s)\n", id(clientId),
              uri.raw.c_str());
    ClientContentSetup::forClient(clientId)->registerArchive(uri);
}

void MediaBackend::performServiceTasks(uint64 clientId)
{
    logPrintf(log(), "VarnholdBackend::performServiceTasks (clientId=%lld)\n", id(clientId));
    clientState(clientId)->performServiceTasks();
}

void MediaBackend::importMetaData(uint64 clientId, const ContentArchive& archive)
{
    logImport(log(), "importMetaData", clientId, archive);
    // After the factory set-up the import runs at once, inside a content init of its own,
    // and the client is told when it has finished.
    QmMedia::IVarnholdServerBackend* server = factorySetupDone ? backendVarnholdServer() : nullptr;
    // Before the factory set-up is done, or without a server back end, server is null and the
    // import is only passed to the state and the set-up.
    if (server)
    {
        server->clientContentInitStart();
        // The lock covers the map entry alone. It ends with this block, so it is not held during
        // the state, set-up and server calls that follow.
        std::lock_guard guard(mediaMapsLock);
        // A guid has one requester, the latest: if client 5 and then client 7 import the same
        // guid, the entry names 7. It is written before the import is handed on, so it is there by
        // the time the import can finish.
        importRequests.insert_or_assign(archive.guid.raw, clientId);
    }
    clientState(clientId)->importMetaData();
    ClientContentSetup::forClient(clientId)->importMetaData(archive);
    // The same pointer is tested as at the start, so clientProceed is called only if
    // clientContentInitStart was, even if factorySetupDone changes in between.
    if (server) server->clientProceed();
}

void MediaBackend::importMetaDataList(uint64 clientId, const ContentArchiveList& archives)
{
    if (log())
        for (const ContentArchive& archive : archives)
            logImport(log(), "importMetaDataList", clientId, archive);
    // One state call stands for the whole list. Unlike the single import, this path opens no
    // content init and notes no requester.
    clientState(clientId)->importMetaData();
    ClientContentSetup::forClient(clientId)->importMetaDataList(archives);
}

void MediaBackend::include(uint64 clientId, const EncodedString& uri, int64 flags)
{
    logInclude(log(), "include", clientId, uri.raw.c_str(), flags);
    if (flags & IncludeFlags::kFactoryScan)
    {
        // Only tested here: the memory learns the scan when the replay hands it on.
        if (FactoryIncludeMemory::instance().covers(uri.raw)) return;
        clientState(clientId)->factoryInclude();
        // A factory scan is only recorded in the client's set-up here; the media service is not
        // called on this path.
        ClientContentSetup::forClient(clientId)->include(uri, static_cast<uint64>(flags));
        return;
    }
    // Other includes go straight to the service. The state hears of them first, even if there
    // turns out to be no service.
    clientState(clientId)->include();
    QmMedia::IVarnhold* service = backendVarnhold();
    if (!service) return;
    // The uri is converted as a folder, and the path object is held here until the service call
    // returns.
    const IPtr<FNPath> path = owned(pathFromUri(uri.raw, kPathFolder));
    // The fifth argument is false on this path whatever the flags hold.
    service->include(path->asInterface(), flags & IncludeFlags::kForceRescan, flags & IncludeFlags::kUrgent,
                     flags & IncludeFlags::kSyncronous, false, flags & IncludeFlags::kQuickRescan,
                     flags & IncludeFlags::kServiceIncludeSwitch);
}

void MediaBackend::includeList(uint64 clientId, const IncludeArgsList& includes)
{
    if (log())
        for (const IncludeArgs& entry : includes)
            logInclude(log(), "includeList", clientId, entry.uri.raw.c_str(),
                       static_cast<int64>(entry.flags));
    // Every entry is recorded as a factory include: the flags are not tested for kFactoryScan, nor
    // is FactoryIncludeMemory asked, as include does for a single uri.
    clientState(clientId)->factoryInclude();
    ClientContentSetup::forClient(clientId)->includeList(includes);
}

bool MediaBackend::finishCommit(uint64 clientId, bool forceShutdown)
{
    logPrintf(log(), "VarnholdBackend::finishCommit (clientId=%lld, forceShutdown=%s)\n", id(clientId),
              forceShutdown ? "true" : "false");
    return true;
}

void MediaBackend::terminate(uint64 clientId, bool startupInterrupted)
{
    logPrintf(log(), "MediaBackend::terminate (clientId=%lld, startupInterrupted=%s)\n", id(clientId),
              startupInterrupted ? "true" : "false");
    // The queue forgets the client first, even one without a set-up, because a client still in its
    // fetch table would hold back messages until they time out.
    MessageQueue::instance().forgetClient(clientId);
    // A client without a set-up, such as one terminated twice, stops here and so cannot set off
    // the last-client callback again.
    if (!ClientContentSetup::hasClient(clientId))
    {
        logPrintf(log(), "MediaBackend::terminate (clientId=%lld) not in setupMap\n", id(clientId));
        return;
    }
    dropClient(clientId);
    // Stalled clients are dealt with before the count below, so that one which has gone silent
    // need not keep the server from noticing that the last client left.
    terminateStalledClients();
    if (ClientContentSetup::clientIds().empty() && clientsConnected && onLastClientDisconnected)
        onLastClientDisconnected(false);
}

} // namespace Quelmarsh::Zentrome
