#include "client/facade/varn.h"

#include "media/model/imediareceiver.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/io/rawfilter.h"
#include "remote/flags.h"

#include <atomic>

// The distinct values of an attribute, collected by the server and handed to the
// host's value list. The wait is in steps, so that a cancelled request returns at
// once, and ends when the server's process goes.

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr int32 kCollectStepMs = 100;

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
    Zentrome::Future<Zentrome::ResultArgs> answered = remote->collectValues(request);
    if (!answered) return false;
    IPtr<QmMedia::IMediaReceiver> cancelCheck =
        owned(queryInterfaceOf<QmMedia::IMediaReceiver>(furtherRequest));
    for (;;)
    {
        if (cancelCheck && cancelCheck->isCanceled())
        {
            log("Varn::collectValues %i done\n", number);
            return false;
        }
        if (answered->wait(kCollectStepMs)) break;
        if (link->connectionLost()) return false;
    }
    // A dropped call completes without a value; a clear bit 0 is the server's failure.
    if (!answered->isKept() || (answered->get().flags & 0x1) == 0) return false;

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
