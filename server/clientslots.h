#pragma once

#include "base/ftypes.h"

#include <bitset>
#include <map>
#include <mutex>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::Zentrome
{

// The 8-bit number that stands for a client in the top byte of the ids the media
// service must tell apart across clients (query owners, its client registrations).
// Each client gets the lowest free slot from 1 to 255 and keeps it until it is
// released (terminate, or a stalled client dropped); 0 is the default client's. With
// every slot taken a client falls back to the low 8 bits of its id, which may clash
// with another client's, and that is logged once. A client keeps the number it got
// until released, so its ids stay the same for its whole life. Thread-safe.
class ClientSlots
{
public:
    static constexpr uint32 kSlotCount = 256;

    // The log writer is kept without a reference; null logs nothing.
    explicit ClientSlots(ILogWriter* log = nullptr) : log(log) {}

    // The client's slot, taking the lowest free one on first use.
    uint8 slotOf(uint64 clientId);
    // Frees the client's slot for the next client; unknown clients change nothing.
    void release(uint64 clientId);

private:
    struct Assigned
    {
        uint8 slot;
        bool owned; // false for a fallback number, which frees nothing
    };

    ILogWriter* const log;
    std::mutex mutex;
    std::map<uint64, Assigned> clients;
    std::bitset<kSlotCount> taken{1}; // slot 0 is never handed out
};

// The low 56 bits of a client-chosen id with the client's slot in the top 8 bits.
constexpr uint64 combineWithSlot(uint64 chosenId, uint8 slot)
{
    return (chosenId & 0x00FFFFFFFFFFFFFFull) | (static_cast<uint64>(slot) << 56);
}

// The owner id of a query: a client-chosen 0 stays 0, others are combined.
constexpr uint64 ownerIdWithSlot(uint64 chosenId, uint8 slot)
{
    return chosenId == 0 ? 0 : combineWithSlot(chosenId, slot);
}

} // namespace Quelmarsh::Zentrome
