/*
 * Wraps a message in a mutable closure that gives it up on its first call.
 */
#include "ipc/dataobjects/thensend.h"

#include "ipc/dataobjects/client.h"

#include <utility>

namespace Quelmarsh::DTOIPC::Net
{

Handler thenSend(Client* const& client, Core::AnyObject message)
{
    return [&client, message = std::move(message)](Core::AnyObject&, Core::AnyObject&) mutable
    {
        // Taken before the null check, so a call without a client uses up the message too.
        Core::AnyObject outgoing = std::move(message);
        message = Core::AnyObject();
        if (!client) return Result::kFailed;
        return client->send(std::move(outgoing));
    };
}

} // namespace Quelmarsh::DTOIPC::Net
