#include "client/facade/clientreceivercancelhook.h"
#include "client/facade/resultspuller.h"
#include "client/facade/serveranswer.h"
#include "client/facade/varn.h"

#include "base/stringobject.h"
#include "media/model/imediareceiver.h"
#include "media/model/imediumfactory.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/io/rawfilter.h"
#include "media/model/itlist.h"
#include "remote/flags.h"

#include <chrono>
#include <thread>

// A lookup: the request goes to the server; unless the server reports it complete at
// once, the results puller fetches its results for the host's receiver.

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr auto kBusyStep = std::chrono::milliseconds(10);
constexpr int64 kComplete = 0x1;

// F0 to F10 in bits 0 to 10, bit 11 clear, F12 in bit 12.
int64 lookupFlagsOf(const QmMedia::ScanRequest& request)
{
    const uint8 flags[] = {request.rootSearch,
                           request.deep,
                           request.urgent,
                           request.forceRescan,
                           request.lookupOnly,
                           request.mustNotifyDataBaseObservers,
                           request.nonInterruptibleFactoryScan,
                           request.cancelDelayedRemoval,
                           request.singleFileScan,
                           request.temporaryScan,
                           request.lookupAndTemporaryScan};
    int64 word = 0;
    for (size_t bit = 0; bit < std::size(flags); ++bit)
        if (flags[bit]) word |= int64(1) << bit;
    if (request.compareFoldersOnly) word |= Zentrome::ScanArgsFlags::kCompareFoldersOnly;
    return word;
}

// The factory's scan file types, marked exclusive when it names exclusive types; empty
// when it names none or cannot write them.
std::string scanFileTypesOf(QmMedia::IMediumFactory* factory)
{
    IPtr<QmMedia::IMediumFactoryFileTypes> types =
        owned(queryInterfaceOf<QmMedia::IMediumFactoryFileTypes>(factory));
    if (!types) return {};
    auto text = owned(new StringObject);
    if (types->getScanFileTypes(text.get()) != kResultOk) return {};
    const std::string written = text->getText8() ? text->getText8() : "";
    return factory->getFileTypeCount() > 0 ? "exclusive:ScanFlags;" + written : written;
}

// Ends a lookup as the results puller ends one: done, then no longer busy.
void endLookup(QmMedia::IMediaReceiver* receiver)
{
    if (!receiver) return;
    receiver->setDone();
    receiver->removePendingWork();
}

} // namespace

void Varn::triggerLookupAndScan(const QmMedia::ScanRequest& request, int64, int64)
{
    const int64 requestId = ++requestCounter;
    log("Varn::triggerLookupAndScan rid:%i\n", int32(requestId));
    IPtr<QmMedia::IMediaReceiver> receiver =
        owned(queryInterfaceOf<QmMedia::IMediaReceiver>(request.receiver));
    IPtr<Client> link = currentConnection();
    IPtr<ClientReceiverCancelHook> hook;
    if (link) hook = owned(new ClientReceiverCancelHook(link, requestId));
    if (receiver && hook) receiver->addCancelHook(hook.get());

    Zentrome::ScanArgs query;
    query.mediaReceiverID = requestId;
    query.ownerID = receiver ? int64(receiver->getOwnerId()) : 0;
    query.flags = lookupFlagsOf(request);
    if (request.filter)
        QmMedia::Raw::Filter::writeBinary(request.filter, query.filter,
                                          static_cast<QmMedia::IAttributeAccess*>(this));
    bool carried = true;
    if (IPtr<QmMedia::ITList<IPath>> paths =
            owned(queryInterfaceOf<QmMedia::ITList<IPath>>(request.pathList)))
    {
        std::optional<std::string> text = MediaIO::PathListSerializer::format(*paths);
        carried = text.has_value();
        if (text) query.pathList.raw = std::move(*text);
    }
    query.scanFileTypes.raw = scanFileTypesOf(request.scanAccelerator);
    // The receiver is busy from now until the lookup has ended.
    if (receiver) receiver->addPendingWork();

    std::optional<Zentrome::ResultArgs> answer;
    if (!carried)
        // A path holding the separator would name other paths to the server.
        log("Varn::triggerLookupAndScan rid:%i refused: a path cannot be carried in the path list\n",
            int32(requestId));
    else
    {
        _waitReady();
        if (link)
            answer = askServer<Zentrome::ResultArgs>(*link, [&](Zentrome::RVarn& remote)
                                                     { return remote.triggerLookupAndScan(query); });
    }

    // Complete at once, refused or unanswered: the lookup ends here as the puller ends
    // one, done and then no longer busy.
    if (!answer || (answer->flags & kComplete) != 0)
    {
        log("Varn::triggerLookupAndScan rid:%i onLookupDone\n", int32(requestId));
        endLookup(receiver.get());
        return;
    }
    log("Varn::triggerLookupAndScan rid:%i addPull\n", int32(requestId));
    IPtr<ResultsPuller> puller = resultsPullerForLookups();
    if (!puller)
    {
        // Nothing would ever close the receiver.
        endLookup(receiver.get());
        return;
    }
    puller->addPull(uint64(requestId), request, link.get());
    // The puller closes the receiver; a lost server or a terminate ends the wait too.
    if (request.synchronousScan && receiver)
        while (receiver->hasPendingWork() && !receiver->isCanceled() && !link->connectionLost())
            std::this_thread::sleep_for(kBusyStep);
    log("Varn::triggerLookupAndScan rid:%i done\n", int32(requestId));
}

IPtr<ResultsPuller> Varn::takeResultsPuller()
{
    std::lock_guard guard(lazyMembersMutex);
    return std::exchange(resultsPuller, nullptr);
}

IPtr<ResultsPuller> Varn::resultsPullerForLookups()
{
    std::lock_guard guard(lazyMembersMutex);
    if (!resultsPuller)
    {
        IPtr<ResultsPuller> made = owned(new ResultsPuller());
        if (!made->initialize(mediaListSerializer.get())) return {};
        resultsPuller = made;
    }
    resultsPuller->setLogWriter(logWriter.get());
    return resultsPuller;
}

} // namespace Quelmarsh::Obrinet
