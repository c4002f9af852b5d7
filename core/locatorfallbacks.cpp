/*
 * Supplies the empty answers and the shared worker of the do-nothing services.
 */
#include "core/locatorfallbacks.h"

namespace Quelmarsh::Model
{

Alert::Result NoAlertDialog::show(const Alert::Description&)
{
    return {};
}

NoQueueWorker& NoQueueWorker::instance()
{
    // No destructor runs at exit, so late callers still find it.
    static NoQueueWorker* const worker = new NoQueueWorker(); // lives until exit
    return *worker;
}

Resource::Found NoResourceManager::getResource(const Core::String&, int32)
{
    return {};
}

} // namespace Quelmarsh::Model
