/*
 * Hands out one shared handler for calls sent without their own.
 */
#include "client/rpc/senderhandler.h"

#include "base/iptr.h"

namespace Quelmarsh::RPC
{

ISenderHandler* NoSenderHandler::instance()
{
    static const IPtr<ISenderHandler> shared = owned<ISenderHandler>(new NoSenderHandler());
    return shared.get();
}

} // namespace Quelmarsh::RPC
