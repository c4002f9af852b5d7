#pragma once

#include "base/ftypes.h"

#include <map>
#include <mutex>
#include <vector>

namespace Quelmarsh::NanoMsg
{

class AsyncEndpoint;

// The live endpoints of the process by group id. A group exists while it has an
// endpoint. Each operation holds the lock for its whole run, and only then: passes
// poll and deliver on the lists they collected, so a receiver may itself create,
// close or destroy endpoints.
class EndpointRegistry
{
public:
    // Made on first use and kept until the process exits. The message system makes
    // it before its own exit-time teardown is set up, so that it outlives the loops
    // that teardown still joins.
    static EndpointRegistry& instance();

    // Appends the endpoint to its group, which is made when missing.
    void add(AsyncEndpoint* endpoint);
    // Drops the first occurrence of the endpoint, and the group when it is left empty.
    void remove(AsyncEndpoint* endpoint);
    // Appends the group's endpoints with an open receive socket; false without the group.
    bool collectReadable(int32 groupId, std::vector<AsyncEndpoint*>& into);
    // Appends all endpoints of the group; false without the group.
    bool collectAll(int32 groupId, std::vector<AsyncEndpoint*>& into);

private:
    EndpointRegistry() = default;

    std::recursive_mutex mutex;
    // Group ids order as unsigned numbers.
    std::map<uint32, std::vector<AsyncEndpoint*>> groups;
};

} // namespace Quelmarsh::NanoMsg
