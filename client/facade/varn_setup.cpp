#include "client/facade/processhost.h"
#include "client/facade/serveranswer.h"
#include "client/facade/varn.h"

#include "base/stringobject.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/proxymedium.h"

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr int64 kAccepted = 0x80;

// The configuration as the server reads it: an XML media list of one medium whose
// attributes are the configuration's.
Core::String configurationText(MediaIO::IMediaListSerializer& serializer, QmMedia::IAttributes& configuration)
{
    configuration.addRef(); // the medium's own reference
    const IPtr<QmMedia::ProxyMedium> medium =
        owned(QmMedia::ProxyMedium::createFromAttributes(&configuration));
    const auto media = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    media->addItem(medium.get());
    const auto text = owned(new StringObject);
    if (serializer.toXml(media.get(), static_cast<IString*>(text.get())) != kResultOk) return {};
    if (!text->toMultiByte(kCP_Utf8) || text->isEmpty()) return {};
    return Core::String(text->text8());
}

} // namespace

tresult Varn::setConfiguration(QmMedia::IAttributes* given)
{
    log("Varn::setConfiguration\n");
    // The caller's reference is ours now; a configuration the server refuses is kept too.
    configuration = owned(given);
    if (!configuration || !mediaListSerializer) return kResultFalse;
    const Zentrome::EncodedString text(configurationText(*mediaListSerializer, *configuration));
    IPtr<Client> link = currentConnection();
    if (!link) return kResultFalse;
    const auto answer = askServer<Zentrome::ResultArgs>(*link, [&](Zentrome::RVarn& remote)
                                                        { return remote.configure(text); });
    return answer && (answer->flags & kAccepted) ? kResultOk : kResultFalse;
}

// The set-up slot that hands the facade its log writer.
void Varn::initialize(ILogWriter* writer)
{
    if (writer != logWriter.get())
    {
        // The old writer goes on writing its own lines and hands each to the new one.
        if (writer && logWriter) logWriter->setNextLogger(writer, false, true);
        logWriter = IPtr<ILogWriter>(writer);
        // The observer list logs the facade's observer slots: it follows the facade's writer.
        observers.setLogWriter(logWriter.get());
    }
    setClientLogWriter(logWriter.get());
}

void Varn::setSuppressScanningWhenNoClient(bool)
{
    log("Varn::setSuppressScanningWhenNoClient\n");
}

void Varn::setScanUnknownFileTypes(bool)
{
    log("Varn::setScanUnknownFileTypes\n");
}

// Groups and archives are the server's business; the client keeps none.
void Varn::groupTag(const char8*, const char8*) {}
void Varn::defineGroup(const char8*, const char16*) {}
void Varn::registerArchive(IPath*) {}

} // namespace Quelmarsh::Obrinet
