#include "server/clientcontacts.h"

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
        if (heardAt == lastHeard.end() || heardAt->second + silenceMs <= nowMs) silent.push_back(clientId);
    }
    return silent;
}

} // namespace Quelmarsh::Zentrome
