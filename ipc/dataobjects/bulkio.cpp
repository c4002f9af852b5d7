/*
 * Converts a bulk or chain message to and from its byte form. Both directions take the fields in
 * the same order, with the items going through DataIO, so a change to one needs the same change to
 * the other. A false result can leave the message or the output partly filled.
 */
#include "ipc/dataobjects/bulkio.h"

#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/registertypes.h"

#include <limits>

namespace Quelmarsh::DTOIPC
{

bool BulkIO::read(ItemMessage& message, Core::BinaryCoder& coder)
{
    uint8 nameLength = 0;
    if (!coder.readNumber(nameLength)) return false;
    message.name.resize(nameLength);
    if (nameLength != 0 && !coder.readBytes(message.name.data(), nameLength)) return false;

    uint32 count = 0;
    if (!coder.readNumber(message.objectId) || !coder.readNumber(message.continuation) ||
        !coder.readNumber(count))
        return false;

    registerTypes();
    message.items.clear();
    // The array grows with the items that arrive, so a large count does not reserve memory up
    // front.
    for (uint32 index = 0; index < count; ++index)
    {
        Core::AnyObject item;
        if (!DataIO::readValue(coder, item, DataIO::AtEnd::kEmptyValue)) return false;
        // With a count of 5000, ending after 904 items leaves 4096 empty ones and is accepted;
        // ending after 903 leaves 4097 and is refused.
        if (!holdsValue(item))
        {
            // The message has ended: the rest are empty items, as many as writing the
            // same items again leaves.
            if (count - index > kEmptyItemAllowance) return false;
            message.items.resize(count);
            return true;
        }
        message.items.push_back(std::move(item));
    }
    return true;
}

bool BulkIO::write(const ItemMessage& message, Core::BinaryCoder& coder)
{
    // Checked before the first byte goes out: the length is one byte, and 256 would be written as
    // 0.
    if (message.name.size() > kMaxNameLength || message.items.size() > std::numeric_limits<uint32>::max())
        return false;
    const auto nameLength = uint8(message.name.size());
    if (!coder.writeNumber(nameLength) ||
        (nameLength != 0 && !coder.writeBytes(message.name.data(), nameLength)))
        return false;
    if (!coder.writeNumber(message.objectId) || !coder.writeNumber(message.continuation) ||
        !coder.writeNumber(uint32(message.items.size())))
        return false;

    registerTypes();
    for (const Core::AnyObject& item : message.items)
    {
        if (holdsValue(item) && !DataIO::writeValue(item, coder)) return false;
    }
    return true;
}

} // namespace Quelmarsh::DTOIPC
