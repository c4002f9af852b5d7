#pragma once

#include "ipc/reflection/reflectedtype.h"
#include "registry/records/futuretypes.h"
#include "registry/records/values.h"

namespace Quelmarsh::ServiceRegistry
{

// The registry as a remote interface (reflected "IServiceRegistry", with its two
// methods). The client module implements the client side; the server has none.
class IServiceRegistry
{
public:
    virtual RTK::TypeId reflectedTypeId() const { return registerType(); }
    virtual ~IServiceRegistry() = default;

    virtual ServiceInfoFuture registerClientWithService(const ServiceQuery& query) = 0;
    virtual ServiceInfoFuture unregisterClientFromService(const ServiceQuery& query) = 0;

    static RTK::TypeId registerType();
    static void describe(RTK::ReflectedType& type);
};

} // namespace Quelmarsh::ServiceRegistry
