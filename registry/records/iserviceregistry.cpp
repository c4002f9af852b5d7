/*
 * Registers the registry interface for reflection, together with the types its methods need.
 */
#include "registry/records/iserviceregistry.h"

#include "ipc/reflection/reflector.h"
#include "registry/records/describer.h"

namespace Quelmarsh::ServiceRegistry
{

RTK::TypeId IServiceRegistry::registerType()
{
    return RTK::registerReflectedClass<IServiceRegistry, SelfDescriber<IServiceRegistry>>();
}

void IServiceRegistry::describe(RTK::ReflectedType& type)
{
    type.setName("IServiceRegistry");
    // Both methods take a ServiceQuery and return a ServiceInfoFuture, so these types are
    // registered before the methods that name them are declared.
    registerFutureTypes();
    ServiceQuery::registerType();
    RTK::declareMethod(type, "registerClientWithService", &IServiceRegistry::registerClientWithService);
    RTK::declareMethod(type, "unregisterClientFromService", &IServiceRegistry::unregisterClientFromService);
}

} // namespace Quelmarsh::ServiceRegistry
