/*
 * Turns message structs into owning typed values: each builder passes its struct and registered
 * type name to one shared template.
 */
#include "ipc/dataobjects/messagebuilders.h"

#include "core/typeregistry.h"
#include "ipc/dataobjects/registertypes.h"

#include <utility>

namespace Quelmarsh::DTOIPC
{
namespace
{

// The name must be the one T is registered under, since the pointer is adopted without a check. An
// unknown name gives an empty value, before anything is allocated.
template <class T>
Core::AnyObject wrap(const char* typeName, T message)
{
    registerTypes();
    const Core::TypeInfo* type = Core::TypeRegistry::instance().lookup(typeName);
    if (!type) return {};
    return Core::AnyObject::adopt(type, new T(std::move(message)));
}

} // namespace

Core::AnyObject makeBulk(Bulk bulk)
{
    return wrap("DTOIPC::Bulk", std::move(bulk));
}

Core::AnyObject makeChainResponse(ChainResponse response)
{
    return wrap("DTOIPC::ChainResponse", std::move(response));
}

Core::AnyObject makeBindRemote(BindRemote bind)
{
    return wrap("DTOIPC::BindRemote", std::move(bind));
}

Core::AnyObject makeRemoteResponse(RemoteResponse response)
{
    return wrap("DTOIPC::Remote::Response", std::move(response));
}

} // namespace Quelmarsh::DTOIPC
