#include "client/facade/rawattributes.h"
#include "client/facade/varn.h"

#include "framework/streams/fmemorystream.h"
#include "media/model/imedium.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/proxymedium.h"

namespace Quelmarsh::Obrinet
{

void Varn::addRawAttributes(QmMedia::IAttributes* source, QmMedia::IAttributes* target)
{
    Obrinet::addRawAttributes(static_cast<QmMedia::IVarnholdAttributeRecords&>(*this), source, target);
}

void Varn::sendUpdate(QmMedia::IMedium* medium)
{
    auto copies = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    if (QmMedia::IAttributes* source = medium ? medium->getAttributes() : nullptr)
    {
        IPtr<QmMedia::ProxyMedium> copy = owned(QmMedia::ProxyMedium::create());
        addRawAttributes(source, copy->getAttributes());
        copies->addItem(copy.get());
    }
    auto stream = owned(new FMemoryStream());
    mediaListSerializer->writeBinary(copies.get(), stream.get());
    const auto* bytes = reinterpret_cast<const int8*>(stream->getData());
    Structures::Int8List data(bytes, bytes + stream->getSize());

    const int64 number = sentUpdates.record(medium);
    IPtr<Client> link = currentConnection();
    // Only informs the server: the answer is not waited for.
    if (Zentrome::RVarn* remote = remoteOf(link.get())) remote->updateMedium(number, data);
}

void Varn::onLocalCommitUpdateMedium(QmMedia::ITList<QmMedia::IMedium>* media)
{
    const int32 count = media ? media->size() : 0;
    if (count == 0) return;
    for (int32 index = 0; index < count; ++index)
        sendUpdate(media->at(index));
    for (int32 index = 0; index < count; ++index)
    {
        QmMedia::IMedium* medium = media->at(index);
        tellObservers([medium](QmMedia::IVarnholdObserver& observer) { observer.onMediumChanged(medium); });
    }
}

int32 Varn::queuedCommitCount()
{
    IPtr<QmMedia::ClientCommitScheduler> scheduler = commitScheduler;
    return (scheduler ? scheduler->pendingCount() : 0) + serverCommitCount.load();
}

void Varn::onLocalCommitQueueChanged()
{
    const int32 count = queuedCommitCount();
    tellObservers([count](QmMedia::IVarnholdObserver& observer) { observer.onCommitQueueChanged(count); });
}

} // namespace Quelmarsh::Obrinet
