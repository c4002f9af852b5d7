/*
 * Frames one coded value as one endpoint message.
 */
#include "ipc/dataobjects/writemessage.h"

#include "core/binarycoder.h"
#include "ipc/dataobjects/dataio.h"

namespace Quelmarsh::DTOIPC
{

bool writeMessage(IDTOIO& coder, const Core::AnyObject& value, IPC::IMessageEndpoint& endpoint)
{
    // Checked before beginMessage, so an empty value never leaves a begun message unsent.
    if (!holdsValue(value)) return false;
    IBStream* stream = endpoint.beginMessage(0);
    Core::BinaryCoder output{stream, 0, 0};
    // Kept until the stream is sent.
    const bool written = coder.write(value, output);
    endpoint.send(stream);
    return written;
}

} // namespace Quelmarsh::DTOIPC
