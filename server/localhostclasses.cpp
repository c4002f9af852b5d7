/*
 * Adds one class id to those the class factory serves: a filter stack made through the backend's
 * record.
 */
#include "server/localhostclasses.h"

#include "media/model/server/irpnfilterstack.h"
#include "server/backendcontext.h"

namespace Quelmarsh::QmMedia
{

LocalHostClasses& LocalHostClasses::instance()
{
    // Destroyed at exit with the process's other static objects.
    static LocalHostClasses theInstance;
    return theInstance;
}

void LocalHostClasses::setBackendContext(const Zentrome::BackendContext* context)
{
    backendContext.store(context);
}

tresult LocalHostClasses::createInstance(const FUID& classId, void** object)
{
    // Other ids go on before object is looked at, so a null object is the base class's concern
    // there.
    if (!(classId == IRpnFilterStack::iid))
        return ::Quelmarsh::LocalHostClasses::createInstance(classId, object);
    if (!object) return kInvalidArgument;
    // Loaded once, so that the test and the call see the same record.
    const Zentrome::BackendContext* context = backendContext.load();
    IRpnFilterStack* stack = context && context->createFilterStack ? context->createFilterStack() : nullptr;
    *object = stack;
    return stack ? kResultOk : kResultFalse;
}

} // namespace Quelmarsh::QmMedia
