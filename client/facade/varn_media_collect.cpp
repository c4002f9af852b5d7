#include "client/facade/varn.h"

#include "media/model/imediareceiver.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/io/rawfilter.h"
#include "remote/flags.h"

#include <atomic>
#include <chrono>
#include <thread>

// The distinct values of an attribute, collected by the server and handed to the
// host's value list. The wait is in steps, so that a cancelled request returns at
// once, and ends when the server's process goes. While the server's factory set-up is
// under way (a host starting up restarts it) the server says so at once instead of
// collecting, and the request is asked again after a pause: a busy server is waited
// for, only a gone one ends the wait.

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr int32 kCollectStepMs = 100;
constexpr auto kSetUpPause = std::chrono::milliseconds(100);

// Numbers the collections of the process, for the log only.
std::atomic<int32> collectCounter{0};

} // namespace

bool Varn::collectValues(const char8* attributeId, QmMedia::ITConstList<IPath>* paths,
                         QmMedia::IFilter* filter, bool firstSwitch, QmMedia::IMediaReceiver* receiver,
                         FUnknown* furtherRequest, bool secondSwitch)
{
    const int32 number = ++collectCounter;
    log("Varn::collectValues %i\n", number);
    _waitReady();

    Zentrome::CollectArgs request;
    request.flags = (firstSwitch ? Zentrome::CollectArgsFlags::kFirstOption : 0) |
                    (secondSwitch ? Zentrome::CollectArgsFlags::kOwnContent : 0);
    request.attrId.raw = attributeId ? attributeId : "";
    if (filter)
        QmMedia::Raw::Filter::writeBinary(filter, request.filter,
                                          static_cast<QmMedia::IAttributeAccess*>(this));
    if (paths)
    {
        std::optional<std::string> text = MediaIO::PathListSerializer::format(*paths);
        if (!text)
        {
            // A path holding the separator would name other paths to the server.
            log("Varn::collectValues %i refused: a path cannot be carried in the path list\n", number);
            return false;
        }
        request.pathList.raw = std::move(*text);
    }

    IPtr<Client> link = currentConnection();
    Zentrome::RVarn* remote = remoteOf(link.get());
    if (!remote) return false;
    IPtr<QmMedia::IMediaReceiver> cancelCheck =
        owned(queryInterfaceOf<QmMedia::IMediaReceiver>(furtherRequest));
    const auto cancelled = [&]
    {
        if (!cancelCheck || !cancelCheck->isCanceled()) return false;
        log("Varn::collectValues %i done\n", number);
        return true;
    };
    Zentrome::Future<Zentrome::ResultArgs> answered;
    for (bool asked = false; !asked;)
    {
        answered = remote->collectValues(request);
        if (!answered) return false;
        for (;;)
        {
            if (cancelled()) return false;
            if (answered->wait(kCollectStepMs)) break;
            if (link->connectionLost()) return false;
        }
        // A dropped call completes without a value.
        if (!answered->isKept()) return false;
        asked = (answered->get().flags & Zentrome::CollectResultFlags::kSetUpUnderWay) == 0;
        if (!asked)
        {
            std::this_thread::sleep_for(kSetUpPause);
            if (cancelled() || link->connectionLost()) return false;
        }
    }
    // A clear bit 0 is the server's failure.
    if ((answered->get().flags & Zentrome::CollectResultFlags::kCollected) == 0) return false;

    Zentrome::ResultArgs answer = answered->get();
    IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(answer.data));
    IPtr<QmMedia::ITList<FVariant>> values = owned(variantListSerializer->readBinary(stream.get()));
    if (!values)
    {
        log("Varn::collectValues %i done (empty)\n", number);
        return true;
    }
    IPtr<QmMedia::ITList<FVariant>> target = owned(queryInterfaceOf<QmMedia::ITList<FVariant>>(receiver));
    for (int32 index = 0; target && index < values->size(); ++index)
        if (FVariant* value = values->at(index)) target->add(*value);
    log("Varn::collectValues %i done: %i\n", number, target ? target->size() : 0);
    return true;
}

} // namespace Quelmarsh::Obrinet
