#include "core/referenceimpl.h"
#include "framework/services/logentry.h"
#include "media/database/commitscheduler.h"
#include "media/database/mediabase.h"
#include "media/model/imedium.h"
#include "media/service/servicecommittarget.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"

// The facade's commit queue: the scheduler that writes edited attributes back into the
// media files, made by the first commit request and stopped by the termination.
namespace Quelmarsh::QmMedia
{
namespace
{

// The facade's face towards its commit scheduler: the facade counts its references as
// an FUnknown, the scheduler's observers as a core reference.
class CommitQueueForwarder final : public Core::ReferenceImpl<MediaService::ICommitSchedulerObserver>
{
public:
    explicit CommitQueueForwarder(VarnholdPrivate& facade) : facade(facade) {}
    void onCommitQueueChanged() override { facade.onCommitQueueChanged(); }

private:
    VarnholdPrivate& facade;
};

} // namespace

IPtr<MediaService::CommitScheduler> VarnholdPrivate::existingCommitScheduler()
{
    std::lock_guard guard(commitSchedulerLock);
    return commitScheduler;
}

IPtr<MediaService::CommitScheduler> VarnholdPrivate::commitSchedulerForQueueing()
{
    std::lock_guard guard(commitSchedulerLock);
    if (commitScheduler || commitSchedulerEnded || VarnholdState::instance().isTerminating())
        return commitScheduler;
    MediaService::MediaBase* base = getMediaBase();
    auto scheduler =
        owned(new MediaService::CommitScheduler(logWriter, MediaService::makeServiceCommitTarget()));
    if (!commitQueueForwarder) commitQueueForwarder = new CommitQueueForwarder(*this);
    scheduler->addObserver(commitQueueForwarder);
    // The writer's reports take written media out of the scheduler's in-progress map.
    if (base) base->addObserver(scheduler.get());
    commitScheduler = scheduler;
    commitSchedulerLive = true;
    return scheduler;
}

IMedium* VarnholdPrivate::getMediumFromQueue(uint64 position)
{
    IPtr<MediaService::CommitScheduler> scheduler = existingCommitScheduler();
    return scheduler ? scheduler->getMediumFromQueue(position) : nullptr;
}

void VarnholdPrivate::scheduleCommit(IMedium* medium)
{
    // Without a configuration the host has not set the service up for writing files.
    if (!medium || !getConfigFlag(nullptr)) return;
    if (IPtr<MediaService::CommitScheduler> scheduler = commitSchedulerForQueueing())
        scheduler->scheduleCommit(medium);
}

bool VarnholdPrivate::finishCommit(bool forceShutdown)
{
    IPtr<MediaService::CommitScheduler> scheduler = existingCommitScheduler();
    return scheduler ? scheduler->finishCommit(forceShutdown) : true;
}

void VarnholdPrivate::onCommitQueueChanged()
{
    if (!commitSchedulerLive || commitNoticePending.exchange(true)) return;
    postDeferred(
        [this]
        {
            // Cleared before the length is read: a change that comes in meanwhile posts
            // a notice of its own instead of being lost.
            commitNoticePending = false;
            IPtr<MediaService::CommitScheduler> scheduler = existingCommitScheduler();
            if (!scheduler || !VarnholdState::instance().isAlive()) return;
            const int32 count = scheduler->pendingCount();
            notifyObservers([count](IVarnholdObserver* observer) { observer->onCommitQueueChanged(count); });
        });
}

void VarnholdPrivate::_terminateCommitScheduler()
{
    logPrintf(logWriter, "VarnholdPrivate::_terminateCommitScheduler\n");
    _stopCommitScheduler();
}

void VarnholdPrivate::_stopCommitScheduler()
{
    IPtr<MediaService::CommitScheduler> scheduler;
    {
        std::lock_guard guard(commitSchedulerLock);
        commitSchedulerEnded = true;
        commitSchedulerLive = false;
        scheduler = std::exchange(commitScheduler, nullptr);
    }
    if (!scheduler) return;
    if (IPtr<MediaService::MediaBase> base = existingMediaBase()) base->removeObserver(scheduler.get());
    scheduler->removeObserver(commitQueueForwarder);
    scheduler->stop();
}

} // namespace Quelmarsh::QmMedia
