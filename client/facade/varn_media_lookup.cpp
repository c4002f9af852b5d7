/*
 * Asks the server for the medium at a path and waits for the answer, whose data is read back as a
 * media list. No connection, no answer, empty data or an empty list all give null.
 */
#include "client/facade/normalisedpathtext.h"
#include "client/facade/serveranswer.h"
#include "client/facade/varn.h"

#include "media/model/io/binarystoragestream.h"

namespace Quelmarsh::Obrinet
{

QmMedia::IMedium* Varn::lookupMedium(IPath* path)
{
    const Core::String text = pathTextOf(path);
    log("Varn::lookupMedium %s\n", text.c_str());
    _waitReady();
    IPtr<Client> link = currentConnection();
    if (!link) return nullptr;
    const Zentrome::EncodedString uri(text);
    std::optional<Zentrome::ResultArgs> answer = askServer<Zentrome::ResultArgs>(
        *link, [&](Zentrome::RVarn& remote) { return remote.lookupMedium(uri); });
    if (!answer || answer->data.empty()) return nullptr;

    IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(answer->data));
    IPtr<QmMedia::ITList<QmMedia::IMedium>> media = owned(mediaListSerializer->readBinary(stream.get()));
    QmMedia::IMedium* first = media && media->size() > 0 ? media->at(0) : nullptr;
    // The list's reference ends with this method, so the medium gets one more, which the caller
    // must release.
    if (first) first->addRef();
    return first;
}

} // namespace Quelmarsh::Obrinet
