/*
 * Keeps the last time each client was heard from and picks out the quiet ones. heard and forget
 * maintain the map, and the two queries read it under the same mutex. Times come from the callers,
 * so they must all use one millisecond clock.
 */
#include "server/clientcontacts.h"

#include <algorithm>
#include <utility>

namespace Quelmarsh::Zentrome
{

void ClientContacts::heard(uint64 clientId, uint64 nowMs)
{
    const std::lock_guard guard(mutex);
    lastHeard[clientId] = nowMs;
}

void ClientContacts::forget(uint64 clientId)
{
    const std::lock_guard guard(mutex);
    lastHeard.erase(clientId);
}

std::vector<uint64> ClientContacts::silentAmong(const std::vector<uint64>& clientIds, uint64 nowMs,
                                                uint64 silenceMs) const
{
    const std::lock_guard guard(mutex);
    std::vector<uint64> silent;
    for (const uint64 clientId : clientIds)
    {
        const auto heardAt = lastHeard.find(clientId);
        // Heard at 1000 with a silence of 500, a client is silent from 1500 on. Adding rather than
        // subtracting avoids a wrap when heardAt is later than nowMs.
        if (heardAt == lastHeard.end() || heardAt->second + silenceMs <= nowMs) silent.push_back(clientId);
    }
    return silent;
}

std::vector<uint64> ClientContacts::outlivedAmong(const std::vector<uint64>& clientIds, uint64 beforeMs,
                                                  uint64 silenceMs) const
{
    const std::lock_guard guard(mutex);
    // The latest word of any known client counts, not just of those asked about.
    uint64 latest = 0;
    for (const auto& [clientId, heardAt] : lastHeard)
        latest = std::max(latest, heardAt);
    // Another client spoke later, even with no silence asked.
    const uint64 silence = std::max<uint64>(silenceMs, 1);
    std::vector<std::pair<uint64, uint64>> outlived; // last heard, client id
    for (const uint64 clientId : clientIds)
    {
        const auto heardAt = lastHeard.find(clientId);
        // With a silence of 500, a client heard at 1000 is outlived once another was heard at
        // 1500.
        if (heardAt != lastHeard.end() && heardAt->second < beforeMs && heardAt->second + silence <= latest)
            outlived.emplace_back(heardAt->second, clientId);
    }
    std::sort(outlived.begin(), outlived.end());
    std::vector<uint64> ids;
    for (const auto& [heardAt, clientId] : outlived)
        ids.push_back(clientId);
    return ids;
}

} // namespace Quelmarsh::Zentrome
