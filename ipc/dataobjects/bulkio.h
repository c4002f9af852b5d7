#pragma once

#include "base/ftypes.h"
#include "core/binarycoder.h"
#include "ipc/dataobjects/remotemessages.h"

namespace Quelmarsh::DTOIPC
{

// The body of a bulk and of a chain: name length (1) and bytes, objectId (8), continuation
// (1), item count (4), the items as typed values. Integers follow the coder's byte order.
//
// An empty item writes no bytes, so the answers a server leaves empty at the end of a bulk
// arrive as items that would start at the end of the message; they read as empty items,
// kEmptyItemAllowance of them at most. The bound counts items, not bytes, so that what
// was read is read again once written, whatever form its items are written in.
struct BulkIO
{
    using Input = Core::BinaryCoder;
    using Output = Core::BinaryCoder;

    static constexpr uint32 kEmptyItemAllowance = 4096;
    static constexpr std::size_t kMaxNameLength = 255;

    // The item array takes exactly the counted items; a malformed body answers false.
    static bool read(ItemMessage& message, Core::BinaryCoder& coder);
    // False, writing nothing, for a name longer than kMaxNameLength; false when an item
    // that holds a value cannot be written.
    static bool write(const ItemMessage& message, Core::BinaryCoder& coder);
};

} // namespace Quelmarsh::DTOIPC
