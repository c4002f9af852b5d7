// The query operations: lookups with their result receivers and value collections.

#include "server/mediabackend.h"

#include "base/fthread.h"
#include "base/stringobject.h"
#include "framework/services/logentry.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/io/rawfilter.h"
#include "media/model/pathtexts.h"
#include "media/model/pattributes.h"
#include "media/model/scanfiletypesmediumfactorydummy.h"
#include "media/model/scanrequest.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdserverbackend.h"
#include "remote/flags.h"
#include "server/backendaccessors.h"
#include "server/clientcontentsetup.h"
#include "server/lurvak/medialibraryinterfaces.h"
#include "server/receiverdrain.h"
#include "server/receivermap.h"
#include "server/scanrequestswitches.h"
#include "server/scanstatecodes.h"
#include "server/zentromedefaults.h"

namespace Quelmarsh::Zentrome
{
namespace
{

// Runs a client's queries in two ways. triggerLookupAndScan registers a receiver, starts the scan
// and returns the mediaReceiverID; the client then fetches what has come in through getResults
// with that same number. collectValues answers in the call itself, but only once the client's
// set-up turn has come, and otherwise has the client ask again. Both kinds of request take their
// paths from clientRootPaths or readPathList and hold raw pointers with a reference each, given
// back by release().
long long id(uint64 value)
{
    return static_cast<long long>(value);
}

// The filter of a client's binary form; null for none or for bytes that do not read.
IPtr<QmMedia::IFilter> readFilter(const Structures::Int8List& bytes)
{
    if (bytes.empty()) return {};
    // The stream is made over a list it may write to, and the copy has to live as long as the
    // stream that reads it.
    Structures::Int8List copy = bytes;
    const IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(copy));
    return owned<QmMedia::IFilter>(QmMedia::Raw::Filter::readFilter(stream.get()));
}

} // namespace

// The paths of a root search: the client's library paths when the defaults allow the
// client's filter, else none. A new reference or null.
FUnknown* MediaBackend::clientRootPaths(uint64 clientId)
{
    const ClientContentSetup::ClientInfo info = ClientContentSetup::forClient(clientId)->clientInfo();
    if (!ZentromeDefaults::instance().isClientFilterAllowed(info.name)) return nullptr;
    const IPtr<ClientContentSetup::PathList> paths = info.paths();
    if (!paths) return nullptr;
    QmMedia::ITList<IPath>* list = paths.get();
    // The IPtr gives its reference back on return, so the caller needs one of its own.
    // readPathList hands out the same kind, which lets callers treat both results alike.
    list->addRef();
    return list;
}

// The paths of a path-list text; a new reference or null.
FUnknown* MediaBackend::readPathList(const EncodedString& text)
{
    return pathListReader ? pathListReader->readPathList(text.raw.c_str()) : nullptr;
}

ResultArgs MediaBackend::triggerLookupAndScan(uint64 clientId, const ScanArgs& query)
{
    const int64 flags = query.flags;
    logPrintf(log(),
              "VarnholdBackend::triggerLookupAndScan ... NEW QUERY (clientId={%lld}, mediaReceiverID={%lld}, "
              "ownerId={%lld}, flags={%s}, scanFileTypes={%s})\n",
              id(clientId), static_cast<long long>(query.mediaReceiverID),
              static_cast<long long>(query.ownerID), scanFlagsToString(flags).c_str(),
              query.scanFileTypes.raw.c_str());
    if (gLogLevel >= 4)
    {
        const auto* bytes = reinterpret_cast<const uint8*>(query.filter.data());
        logPrintf(log(), "VarnholdBackend::triggerLookupAndScan ... filter={%s}, pathList={%s}\n",
                  QmMedia::toHexText(bytes, query.filter.size()).c_str(), query.pathList.raw.c_str());
    }

    QmMedia::ScanRequest request;
    // Runs first, because the choice of paths below reads request.rootSearch.
    setScanSwitches(request, flags);

    if (!query.filter.empty())
    {
        // Set by the presence of bytes, not by their being readable: bytes that do not read leave
        // the mark set with a null filter, which differs from a request without a filter.
        request.setHasFilter(true);
        request.filter = readFilter(query.filter).take();
    }
    request.pathList = request.rootSearch ? clientRootPaths(clientId) : readPathList(query.pathList);
    if (!query.scanFileTypes.raw.empty())
        request.scanAccelerator = new QmMedia::ScanFileTypesMediumFactoryDummy(query.scanFileTypes.raw);

    // Owner numbers are the client's own, so they are joined with its id to keep owner 4 of two
    // clients apart. 0 stays 0 for any client and is not combined.
    const uint64 ownerId = query.ownerID == 0 ? 0 : combinedId(clientId, query.ownerID);
    // The receiver has to exist before the service starts, since results may arrive while the call
    // below still runs.
    receiverMap->createReceiver(clientId, static_cast<uint64>(query.mediaReceiverID), ownerId, request);
    request.setClientRequest(true);
    request.setFilterStrategy(ZentromeDefaults::instance().filterStrategy());
    if (QmMedia::IVarnhold* service = backendVarnhold()) service->triggerLookupAndScan(request, 0, 0);
    request.release();

    ResultArgs answer;
    answer.mediaReceiverID = query.mediaReceiverID;
    return answer;
}

ResultArgs MediaBackend::getResults(uint64 clientId, const ScanArgs& query)
{
    // The work happens here; the rest only logs which step was taken, and the answer leaves as
    // drainReceiver made it.
    DrainOutcome outcome = drainReceiver(*receiverMap, clientId, query.mediaReceiverID, query.flags);
    const std::string flagsText = scanFlagsToString(query.flags);
    if (outcome.step == DrainStep::kNoReceiver)
    {
        logPrintf(log(),
                  "VarnholdBackend::handleNonActiveQueryCanceled ... cancel (clientId={%lld}, "
                  "mediaReceiverID={%lld}, flags={%s}, )\n",
                  id(clientId), static_cast<long long>(query.mediaReceiverID), flagsText.c_str());
        return outcome.answer;
    }
    if (gLogLevel >= 4)
        logPrintf(log(),
                  "VarnholdBackend::handleActiveQuery ... receiver exists (clientId={%lld}, "
                  "mediaReceiverID={%lld}, "
                  "ownerId={%lld}, flags={%s}, )\n",
                  id(clientId), static_cast<long long>(query.mediaReceiverID), id(outcome.ownerId),
                  flagsText.c_str());
    auto step = [&](const char* what)
    { logPrintf(log(), "MediaBackend::handleActiveQuery ... clientId={%lld} ... %s\n", id(clientId), what); };
    switch (outcome.step)
    {
    case DrainStep::kCancelRequested:
        step("receiver->cancel ().");
        break;
    case DrainStep::kCanceled:
        step("receiver->isCanceled ().");
        step("removeReceiver.");
        break;
    case DrainStep::kWaiting:
        if (gLogLevel >= 4) step("still waiting for database.");
        break;
    case DrainStep::kDone:
        step("receiver->done.");
        step("removeReceiver.");
        break;
    case DrainStep::kBlock:
    case DrainStep::kNoReceiver:
        break;
    }
    // outcome.answer is a member, which a plain return would copy along with its data; outcome is
    // not used again.
    return std::move(outcome.answer);
}

ResultArgs MediaBackend::collectValues(uint64 clientId, const CollectArgs& request)
{
    ResultArgs answer;
    QmMedia::IVarnholdServerBackend* serverBackend = backendVarnholdServer();
    if (!serverBackend) return answer;
    // The turn leaves setUpTurns here and goes back only on the busy path, so a client keeps its
    // place over repeated asks and starts afresh after one that was served.
    QmMedia::SetUpTurn turn = setUpTurns.take(clientId);
    if (!serverBackend->reachedSetUpTurn(turn))
    {
        // The media service collects only once the set-up work begun before the client
        // first asked has finished, and another client's set-up may be what it waits for:
        // a wait here, on the one thread that serves every client, would hold that
        // client's set-up back. The client asks again and keeps its place.
        setUpTurns.keep(clientId, turn);
        logPrintf(log(), "MediaBackend::collectValues - BUSY WAIT ... (clientId=%lld)\n", id(clientId));
        answer.flags = CollectResultFlags::kSetUpUnderWay;
        return answer;
    }

    const IPtr<QmMedia::IFilter> filter = readFilter(request.filter);
    // One flag decides three things together: the client's own library paths instead of the sent
    // list, rootSearch, and a deep collection.
    const bool ownContent = (request.flags & CollectArgsFlags::kOwnContent) != 0;
    QmMedia::CollectRequest collect;
    collect.pathList = ownContent ? clientRootPaths(clientId) : readPathList(request.pathList);
    logPrintf(log(), "MediaBackend::collectValues - ... (clientId=%lld)\n", id(clientId));

    auto attribute = owned(new StringObject);
    attribute->setText8(request.attrId.raw.c_str());
    collect.attribute = attribute.get();
    // One reference for the local IPtr and one for the request, whose release() gives its own
    // back; the filter is handled the same way.
    collect.attribute->addRef();
    collect.filter = filter.get();
    if (collect.filter) collect.filter->addRef();
    collect.setRaw(true);
    collect.rootSearch = ownContent;
    // Deep for kOwnContent, for kFirstOption or for both; only a sent path list without
    // kFirstOption is not.
    collect.setDeep((request.flags & (CollectArgsFlags::kOwnContent | CollectArgsFlags::kFirstOption)) != 0);
    collect.setFilterStrategy(ZentromeDefaults::instance().filterStrategy());
    // Served in its turn: the media service does not hold it back for a set-up opened since.
    collect.setUpTurn = turn;

    const auto values = owned(new QmMedia::PAttributes);
    const bool collected = serverBackend->collectValuesRaw(collect, values.get());
    // Placed before the branch, so that the error path gives the references back too.
    collect.release();
    if (!collected || !variantListSerializer)
    {
        logPrintf(log(), "MediaBackend::collectValues - BackendImp ERROR (clientId=%lld)\n", id(clientId));
        return answer;
    }
    const IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(answer.data));
    variantListSerializer->writeBinary(values.get(), stream.get());
    // The flags tell the outcomes apart: kCollected with data, kSetUpUnderWay for asking again,
    // and the default flags for a missing server, a failed collection or a missing serializer.
    answer.flags = CollectResultFlags::kCollected;
    return answer;
}

} // namespace Quelmarsh::Zentrome
