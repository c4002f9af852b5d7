/*
 * Fetches the process-wide hub and adds a reference before returning it, which the caller must
 * release.
 */
#include "framework/services/updatehandlerinterface.h"

#include "base/updatehandler.h"

namespace Quelmarsh
{

IUpdateHandler* getUpdateHandlerInterface()
{
    UpdateHandler* handler = UpdateHandler::instance(true);
    if (!handler) return nullptr;
    handler->addRef();
    return handler;
}

} // namespace Quelmarsh
