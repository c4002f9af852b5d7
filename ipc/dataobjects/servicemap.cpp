/*
 * Keeps service objects under their ids as type-erased values and gets them back through the type
 * registry's cast. Values hold plain pointers, so ownership is handled by hand: add releases a
 * service into the map, remove or the destructor deletes it.
 */
#include "ipc/dataobjects/servicemap.h"

#include "core/typeregistry.h"
#include "ipc/dataobjects/registertypes.h"

#include <vector>

namespace Quelmarsh::DTOIPC
{
namespace
{

constexpr const char* kServiceTypeName = "DTOIPC::IRemoteService";

const Core::TypeInfo* registeredServiceType()
{
    // Registration comes first so that the lookup can find the type.
    registerTypes();
    return Core::TypeRegistry::instance().lookup(kServiceTypeName);
}

} // namespace

ServiceMap::ServiceMap() : serviceType(registeredServiceType()) {}

ServiceMap::~ServiceMap()
{
    // Pointers are gathered first and deleted after the walk, so no service destructor runs during
    // the iteration.
    std::vector<IRemoteService*> services;
    items.applyItems(
        [&](const Core::Any& item)
        {
            if (IRemoteService* service = serviceOf(item)) services.push_back(service);
            return true;
        });
    for (IRemoteService* service : services)
        delete service;
}

IRemoteService* ServiceMap::serviceOf(const Core::Any& item) const
{
    // Null for an empty lookup result lets add delete it harmlessly and remove answer false.
    if (!item.type() || !item.value()) return nullptr;
    return static_cast<IRemoteService*>(item.type()->cast(kServiceTypeName, item.value()));
}

void ServiceMap::add(uint64 id, std::unique_ptr<IRemoteService> service)
{
    std::lock_guard guard(lock);
    delete serviceOf(items.find(id));
    items.insert(id, Core::Any(serviceType, service.release()));
}

IRemoteService* ServiceMap::find(uint64 id) const
{
    std::lock_guard guard(lock);
    return serviceOf(items.find(id));
}

bool ServiceMap::remove(uint64 id)
{
    std::unique_ptr<IRemoteService> removed;
    {
        std::lock_guard guard(lock);
        IRemoteService* service = serviceOf(items.find(id));
        if (!service) return false;
        removed.reset(service);
        items.erase(id);
    }
    return true; // the service object goes outside the lock
}

bool ServiceMap::isEmpty() const
{
    std::lock_guard guard(lock);
    return items.isEmpty();
}

} // namespace Quelmarsh::DTOIPC
