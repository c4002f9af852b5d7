#include "remote/registerdataobjects.h"

#include "core/ioregistry.h"
#include "core/typeregistry.h"
#include "core/valueoperations.h"
#include "remote/flags.h"
#include "remote/flagsio.h"

#include <mutex>

namespace Quelmarsh::Zentrome
{
namespace
{

using Core::TypeRegistry;

template <class Flags>
void registerFlags(const char* name)
{
    Core::TypeRegistration registration = Core::registrationOf<Flags>(name);
    registration.equals = &Core::ValueOperations<Flags>::equals;
    registration.less = &Core::ValueOperations<Flags>::less;
    TypeRegistry::instance().registerType(registration);
}

void registerFlagsTypes()
{
    registerFlags<CollectArgsFlags>("Zentrome::CollectArgsFlags");
    registerFlags<IncludeFlags>("Zentrome::IncludeFlags");
    registerFlags<MessageFlags>("Zentrome::MessageFlags");
    registerFlags<RemoveFlags>("Zentrome::RemoveFlags");
    registerFlags<ResultFlags>("Zentrome::ResultFlags");
    registerFlags<ScanArgsFlags>("Zentrome::ScanArgsFlags");
    registerFlags<ScanStatesFlags>("Zentrome::ScanStatesFlags");
}

void installFlagsCoders()
{
    using Core::IORegistry;
    IORegistry::setDataIO("Zentrome::CollectArgsFlags", new IO::FlagsCoder<CollectArgsFlags>());
    IORegistry::setDataIO("Zentrome::IncludeFlags", new IO::FlagsCoder<IncludeFlags>());
    IORegistry::setDataIO("Zentrome::MessageFlags", new IO::FlagsCoder<MessageFlags>());
    IORegistry::setDataIO("Zentrome::RemoveFlags", new IO::FlagsCoder<RemoveFlags>());
    IORegistry::setDataIO("Zentrome::ResultFlags", new IO::FlagsCoder<ResultFlags>());
    IORegistry::setDataIO("Zentrome::ScanArgsFlags", new IO::FlagsCoder<ScanArgsFlags>());
    IORegistry::setDataIO("Zentrome::ScanStatesFlags", new IO::FlagsCoder<ScanStatesFlags>());
}

} // namespace

void registerDataObjectTypes()
{
    static std::once_flag once;
    std::call_once(once, [] { registerFlagsTypes(); });
}

void registerDataObjectCoders()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerDataObjectTypes();
                       installFlagsCoders();
                   });
}

} // namespace Quelmarsh::Zentrome
