/*
 * Maps group ids to plain endpoint pointers, which it does not own. Endpoints enter through add
 * and leave through remove, and passes copy a group's pointers out under the lock. They then work
 * without it, so a collected pointer is usable only while its endpoint lives.
 */
#include "ipc/transport/endpointregistry.h"

#include "ipc/transport/asyncendpoint.h"

#include <algorithm>

namespace Quelmarsh::NanoMsg
{

EndpointRegistry& EndpointRegistry::instance()
{
    static EndpointRegistry registry;
    return registry;
}

void EndpointRegistry::add(AsyncEndpoint* endpoint)
{
    std::lock_guard lock(mutex);
    groups[uint32(endpoint->groupId())].push_back(endpoint);
}

void EndpointRegistry::remove(AsyncEndpoint* endpoint)
{
    std::lock_guard lock(mutex);
    const auto group = groups.find(uint32(endpoint->groupId()));
    if (group == groups.end()) return;
    auto& members = group->second;
    const auto found = std::find(members.begin(), members.end(), endpoint);
    if (found == members.end()) return;
    members.erase(found);
    // Without this an emptied group would still answer true to the collect calls.
    if (members.empty()) groups.erase(group);
}

bool EndpointRegistry::collectReadable(int32 groupId, std::vector<AsyncEndpoint*>& into)
{
    std::lock_guard lock(mutex);
    const auto group = groups.find(uint32(groupId));
    if (group == groups.end()) return false;
    for (AsyncEndpoint* endpoint : group->second)
        if (endpoint->receiveSocket() != -1) into.push_back(endpoint);
    // True even when nothing was appended, as in a group of publishers only.
    return true;
}

bool EndpointRegistry::collectAll(int32 groupId, std::vector<AsyncEndpoint*>& into)
{
    std::lock_guard lock(mutex);
    const auto group = groups.find(uint32(groupId));
    if (group == groups.end()) return false;
    into.insert(into.end(), group->second.begin(), group->second.end());
    return true;
}

} // namespace Quelmarsh::NanoMsg
