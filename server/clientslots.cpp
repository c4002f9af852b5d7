/*
 * Maps client ids to 8-bit slots under one mutex, with a bit set for the slots in use and a map
 * that remembers each client's number until release.
 */
#include "server/clientslots.h"

#include "framework/services/logentry.h"

namespace Quelmarsh::Zentrome
{

uint8 ClientSlots::slotOf(uint64 clientId)
{
    if (clientId == 0) return 0;
    std::lock_guard guard(mutex);
    if (auto found = clients.find(clientId); found != clients.end()) return found->second.slot;

    for (uint32 slot = 1; slot < kSlotCount; ++slot)
    {
        if (taken.test(slot)) continue;
        taken.set(slot);
        clients.emplace(clientId, Assigned{static_cast<uint8>(slot), true});
        return static_cast<uint8>(slot);
    }
    // Id 300 gives 300 & 0xFF = 44. The number is stored like a real slot, so later calls find it
    // above and do not log again.
    const auto fallback = static_cast<uint8>(clientId & 0xFF);
    clients.emplace(clientId, Assigned{fallback, false});
    logPrintf(log,
              "MediaBackend::clientSlot (clientId=%lld) all %u slots taken, using the id's low byte %u\n",
              static_cast<long long>(clientId), kSlotCount - 1, static_cast<unsigned>(fallback));
    return fallback;
}

void ClientSlots::release(uint64 clientId)
{
    std::lock_guard guard(mutex);
    const auto found = clients.find(clientId);
    if (found == clients.end()) return;
    // A fallback number's bit belongs to another client or to slot 0, so clearing it would hand
    // that slot out twice.
    if (found->second.owned) taken.reset(found->second.slot);
    clients.erase(found);
}

} // namespace Quelmarsh::Zentrome
