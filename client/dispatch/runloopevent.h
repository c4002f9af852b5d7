#pragma once

#include "base/ftypes.h"
#include "core/fnv1a.h"

#include <array>
#include <string_view>

namespace Quelmarsh::Dispatcher::Detail
{

// One watched or reported event of the run loop's kernel queue: what is watched
// (filter and identifier), how (flags) and what was found (data: bytes readable
// for a read, writable space for a write).
struct RunLoopEvent
{
    uint64 identifier = 0;
    int16 filter = 0;
    uint16 flags = 0;
    uint32 filterFlags = 0;
    int64 data = 0;
};

// Filters: a user-triggered event, the exit of a process, a readable and a
// writable descriptor.
constexpr int16 kFilterUser = -10;
constexpr int16 kFilterProcess = -5;
constexpr int16 kFilterRead = -1;
constexpr int16 kFilterWrite = -2;

// Flags of a change and of a report.
constexpr uint16 kEventAdd = 0x0001;
constexpr uint16 kEventDelete = 0x0002;
constexpr uint16 kEventOneShot = 0x0010;   // removed once reported
constexpr uint16 kEventClear = 0x0020;     // state reset once reported
constexpr uint16 kEventEndOfFile = 0x8000; // the peer closed (reports only)

// Filter flags: trigger a user event; watch for a process's exit.
constexpr uint32 kNoteTrigger = 0x01000000;
constexpr uint32 kNoteExit = 0x80000000;

// Key of a handler: 64-bit FNV-1a over the filter (2 bytes) and the identifier
// (8 bytes), both little-endian. One handler per filter and identifier.
constexpr uint64 handlerKey(int16 filter, uint64 identifier)
{
    std::array<char, 10> bytes{};
    const auto filterBits = static_cast<uint16>(filter);
    bytes[0] = static_cast<char>(filterBits & 0xff);
    bytes[1] = static_cast<char>(filterBits >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = static_cast<char>((identifier >> (8 * i)) & 0xff);
    return Core::fnv1a64(std::string_view(bytes.data(), bytes.size()));
}

} // namespace Quelmarsh::Dispatcher::Detail
