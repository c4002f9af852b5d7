/*
 * Routes each remote call to the replier of the service its objectId names; the map is searched
 * anew per request, so services bound after the handler was made are found too.
 */
#include "ipc/dataobjects/servicedispatch.h"

#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/remotemessages.h"

namespace Quelmarsh::DTOIPC::Net
{

Handler makeServiceDispatch(ServiceMap& services)
{
    return [&services](Core::AnyObject& request, Core::AnyObject& answer)
    {
        if (holdsValue(request) && request.type()->fullName() == "DTOIPC::Remote::Call")
        {
            // The type name checked above is what makes this unchecked cast valid.
            const uint64 id = static_cast<const RemoteCall*>(request.value())->objectId;
            if (IRemoteService* service = services.find(id)) return service->replier()(request, answer);
        }
        answer = makeRemoteResponse({Core::String("ERROR: service not found"), {}});
        return Result::kNotHandled;
    };
}

} // namespace Quelmarsh::DTOIPC::Net
