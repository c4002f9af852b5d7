/*
 * Codes a chain answer's body through DataIO, with an empty value taking no bytes.
 */
#include "ipc/dataobjects/msgio.h"

#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/registertypes.h"

namespace Quelmarsh::DTOIPC
{

bool MsgIO::read(ChainResponse& response, Core::BinaryCoder& coder)
{
    registerTypes();
    return DataIO::readValue(coder, response.value, DataIO::AtEnd::kEmptyValue);
}

bool MsgIO::write(const ChainResponse& response, Core::BinaryCoder& coder)
{
    // writeValue refuses empty values, so they must succeed here, before it is called.
    if (!holdsValue(response.value)) return true;
    registerTypes();
    return DataIO::writeValue(response.value, coder);
}

} // namespace Quelmarsh::DTOIPC
