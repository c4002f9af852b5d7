/*
 * Sets up a client's collection worker and queues items on it; queuing order comes from the job
 * queue of the base class.
 */
#include "media/service/scanning/collectvaluesthread.h"

#include "framework/services/logentry.h"
#include "media/service/scanning/collectworkbase.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/varnholdinstance.h"

namespace Quelmarsh::QmMedia::MediaService
{

CollectValuesThread::CollectValuesThread(const char8* name, ILogWriter* writer)
    : FWorkerThread(name, 0), logWriter(writer)
{
}

bool CollectValuesThread::addWork(CollectWorkBase* item, void* data)
{
    // Refused before the log line below, which calls the item's getName.
    if (!item) return false;
    logPrintf(logWriter, "CollectValuesThread[0x%llx]::addWork [%s] [0x%llx]\n", logAddress(this),
              item->getName(), logAddress(item));
    VarnholdInstance::terminateAtExit();
    return addJob(item, data);
}

} // namespace Quelmarsh::QmMedia::MediaService
