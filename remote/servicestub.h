#pragma once

#include "base/ftypes.h"

#include <memory>

namespace Quelmarsh::DTOIPC
{

// The client's handle of one remote service: the service id it asks the server to bind,
// and once bound the id of its remote object and the proxy over it.
//
// States: unbound (objectId 0, no proxy), binding (bind request queued or sent), bound
// (objectId and proxy set), dropping (drop request queued or sent). Only the answers of
// the handshake and the owner's destruction write it; readers take the proxy while no
// handshake is under way.
template <class Proxy>
struct ServiceStub
{
    explicit ServiceStub(uint64 serviceId) : serviceId(serviceId) {}

    uint64 serviceId;
    uint64 objectId = 0;
    std::unique_ptr<Proxy> proxy;
};

} // namespace Quelmarsh::DTOIPC
