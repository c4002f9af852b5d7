/*
 * Refers to the owning pointer itself, so each call uses whichever client it holds at that moment.
 */
#include "ipc/dataobjects/replicator.h"

namespace Quelmarsh::DTOIPC::Net
{

Handler makeReplicator(std::unique_ptr<Client>& client)
{
    return [&client](Core::AnyObject&, Core::AnyObject& second)
    {
        if (!client) return Result::kHandled;
        return client->send(std::move(second));
    };
}

} // namespace Quelmarsh::DTOIPC::Net
