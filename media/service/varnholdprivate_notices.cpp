#include "media/service/varnholdprivate.h"

#include "base/fstring.h"
#include "base/immortal.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/fmessenger.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/model/scanrequest.h"
#include "media/service/hostservice.h"
#include "media/service/ihostrunnow.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdstate.h"

namespace Quelmarsh::QmMedia
{
namespace
{

// The worker of every facade's deferred jobs: waking does nothing, so jobs wait for
// the idle step; whether one may run at once is the host's answer.
class DeferredJobWorker final : public Model::IQueueWorker
{
public:
    void wake() override {}
    bool canRunNow() override
    {
        VarnholdAccess access;
        IPtr<IHostRunNow> runNow = hostService<IHostRunNow>(access.getHostClasses());
        return runNow && runNow->canRunNow();
    }
};

// Never destroyed: scanner threads post through it until the service has ended.
Model::IQueueWorker& deferredJobWorker()
{
    static Immortal<DeferredJobWorker> worker;
    return *worker;
}

} // namespace

void VarnholdPrivate::postDeferred(Model::Job&& job)
{
    if (!deferredJobs.worker()) deferredJobs.setWorker(&deferredJobWorker());
    deferredJobs.post(std::move(job));
}

void VarnholdPrivate::onWorkDone(ITConstList<IDataBaseChangeItem>* changes)
{
    if (VarnholdState::instance().isTerminating()) return;
    _onWorkDoneFactorySetup(changes);
    notifyObservers([changes](IVarnholdObserver* observer) { observer->onWorkDone(changes); });
}

void VarnholdPrivate::onDataBaseServiceTask(IMedium* medium)
{
    notifyObservers([medium](IVarnholdObserver* observer) { observer->onDataBaseServiceTask(medium); });
}

void VarnholdPrivate::onMediumChanged(IMedium* medium)
{
    notifyObservers([medium](IVarnholdObserver* observer) { observer->onMediumChanged(medium); });
}

void VarnholdPrivate::onSetScanState(ITConstList<IPathState>* changed)
{
    notifyObservers([changed](IVarnholdObserver* observer) { observer->onSetScanState(changed); });
}

void VarnholdPrivate::onFactoryScanTriggered(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (path) path->getFullText(buffer);
    String text(buffer);
    text.toMultiByte(65001);
    logPrintf(logWriter, "VarnholdPrivate::onFactoryScanTriggered ... %s\n", text.text8());
    VarnholdState::instance().onFactoryScanTriggered();
}

void VarnholdPrivate::onWriterQueueChanged()
{
    // The length is read in the job, not here: writers tell from any thread, some
    // callers hold the set of databases' lock that reading it takes again, and the
    // facade's own lock may be held while the set is made. Read later, the lengths of
    // several notices would be one and the same, so they share one job.
    if (writerNoticePending.exchange(true)) return;
    postDeferred(
        [this]
        {
            // Cleared before reading, so a change that comes meanwhile is told again.
            writerNoticePending.store(false);
            IPtr<MediaService::MediaBase> base = existingMediaBase();
            if (!base) return;
            const int32 count = base->writerQueueCount();
            notifyObservers([count](IVarnholdObserver* observer) { observer->onWriterQueueChanged(count); });
        });
}

void VarnholdPrivate::onRowsNotStored(const char8* reason,
                                      const std::vector<std::pair<std::string, int32>>& folders)
{
    // The rescan stage for a folder's n-th failure: its delay grows with each (n > 5: none).
    static constexpr int32 kStageOfFailure[] = {-1, 4, 3, 2, 1};
    logPrintf(logWriter, "VarnholdPrivate::onRowsNotStored - %s, %d folder(s) to scan again\n",
              reason ? reason : "", static_cast<int>(folders.size()));
    IPtr<MediaService::ScanStates> states = existingScanStates();
    IPtr<MediaService::FileSystemCache> cache = heldFileSystemCache();
    if (!states) return;
    for (const auto& [text, failures] : folders)
    {
        IPtr<FNPath> folder = owned(FNPath::newFolderFromUtf8(text));
        // A folder the user never included is no one's to scan.
        if (!folder || states->getScanState(folder->asInterface()) == kExcluded) continue;
        states->setScanState(folder->asInterface(), kNotScanned, true, false);
        if (!cache || failures < 1 || failures > static_cast<int32>(std::size(kStageOfFailure))) continue;
        ScanRequest request;
        request.rootSearch = 0;
        request.mustNotifyDataBaseObservers = 1;
        request.index = kStageOfFailure[failures - 1];
        cache->triggerRescan(folder->asInterface(), request);
    }
}

void VarnholdPrivate::onScanQueueChanged(bool busy)
{
    postDeferred(
        [this, busy]
        { notifyObservers([busy](IVarnholdObserver* observer) { observer->onScanQueueChanged(busy); }); });
}

void VarnholdPrivate::onIdle()
{
    if (VarnholdState::instance().isTerminating()) return;
    deferredJobs.processAll();
    if (flushMessenger && gMessenger) gMessenger->flushPosted();
    // Inside an access scope: termination, which releases the scan states, waits.
    VarnholdAccess access;
    if (!access.isAlive() || VarnholdState::instance().isTerminating()) return;
    if (MediaService::ScanStates* states = scanStates.load()) states->startSaverThread();
    if (MediaService::FileSystemCache* cache = fileSystemCache.load()) cache->processRescanTriggers();
}

} // namespace Quelmarsh::QmMedia
