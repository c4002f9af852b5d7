/*
 * Enters the two future pointer types into the process-wide type table as values, under fixed
 * names.
 */
#include "registry/records/futuretypes.h"

#include "ipc/reflection/anyvalue.h"
#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::ServiceRegistry
{
namespace
{

template <class Future>
void registerFuture(const char* name)
{
    const RTK::TypeId id = RTK::typeIdOf<Future>();
    if (!RTK::TypeRepository::isUnregistered(id)) return;
    // The size is that of the counted pointer itself, not of the future it points to.
    RTK::TypeRepository::registerValueType(id, name, int32(sizeof(Future)),
                                           std::make_unique<RTK::ValueCreator<Future>>());
}

} // namespace

void registerFutureTypes()
{
    auto guard = RTK::TypeRepository::lock();
    registerFuture<IdFuture>("Threading::Future<Id>");
    registerFuture<ServiceInfoFuture>("Threading::Future<ServiceInfo>");
}

} // namespace Quelmarsh::ServiceRegistry
