#include "system/xml/makers.h"

#include "core/locator.h"
#include "system/xml/parser.h"
#include "system/xml/writer.h"

namespace Quelmarsh::Xml
{

namespace
{

template <class I, class D>
void installIfEmpty()
{
    if (Core::ProviderSlot<I>::provider.load(std::memory_order_acquire)) return;
    // The maker and its provider live in static storage: the slot may still point at
    // them while the process exits, and an unloaded module leaves nothing behind.
    Core::setProvider(Core::StaticProvider<I, D>::instance());
}

template <class I>
I& maker()
{
    Core::ITProvider<I>* provider = Core::ProviderSlot<I>::provider.load(std::memory_order_acquire);
    if (!provider)
    {
        // Asked for during another file's static initialisation, before ours ran.
        installDefaultMakers();
        provider = Core::ProviderSlot<I>::provider.load(std::memory_order_acquire);
    }
    return *provider->component();
}

// Lives in the file of makeWriter and makeParser: whoever uses the XML objects
// links this file, so the static linker cannot drop the installation.
const bool defaultMakersInstalled = (installDefaultMakers(), true);

} // namespace

void installDefaultMakers()
{
    installIfEmpty<WriterMaker, Core::Maker<Writer, IPtr<IWriter>, Core::Factory::Impl,
                                            Core::policy::handle::owned_handle>>();
    installIfEmpty<ParserMaker, Core::Maker<Parser, IPtr<IParser>, Core::Factory::Impl,
                                            Core::policy::handle::owned_handle>>();
}

IPtr<IWriter> makeWriter()
{
    return maker<WriterMaker>().make();
}

IPtr<IParser> makeParser()
{
    return maker<ParserMaker>().make();
}

} // namespace Quelmarsh::Xml
