#include "media/service/factorysetupcounters.h"

namespace Quelmarsh::QmMedia
{

FactorySetupCounters& FactorySetupCounters::instance()
{
    // Constant-initialised, so the counts exist before any static constructor runs.
    static constinit FactorySetupCounters counters;
    return counters;
}

void FactorySetupCounters::resetForTesting()
{
    for (Pair* pair :
         {&bulkImport, &clientContentInit, &factoryScan, &patcher, &postPatcherTasks, &clientProceed})
    {
        pair->triggered.store(0);
        pair->done.store(0);
    }
    contentSetupDone.store(false);
    factorySetupCompleted.store(false);
}

} // namespace Quelmarsh::QmMedia
