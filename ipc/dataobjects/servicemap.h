#pragma once

#include "base/ftypes.h"
#include "core/identitymap.h"
#include "ipc/dataobjects/iremoteservice.h"

#include <memory>
#include <mutex>

namespace Quelmarsh::DTOIPC
{

// The service objects bound to clients, by id. Entries are kept as values of the type
// "DTOIPC::IRemoteService" and cast to it when used; the map owns the service objects
// and destroys those still in it when it goes.
//
// The server's receive loop changes the map while the owner may ask, from another thread,
// whether it is empty: every operation runs under the map's own lock.
class ServiceMap
{
public:
    ServiceMap();
    ~ServiceMap();
    ServiceMap(const ServiceMap&) = delete;
    ServiceMap& operator=(const ServiceMap&) = delete;

    // Takes the service in under the id; a service already there is destroyed first.
    void add(uint64 id, std::unique_ptr<IRemoteService> service);
    // The service object under the id, or null when the id holds none.
    IRemoteService* find(uint64 id) const;
    // Destroys the service object under the id and erases the entry; true when erased.
    bool remove(uint64 id);
    bool isEmpty() const;

private:
    IRemoteService* serviceOf(const Core::Any& item) const;

    const Core::TypeInfo* serviceType;
    mutable std::mutex lock;
    Core::IdentityMap items;
};

} // namespace Quelmarsh::DTOIPC
