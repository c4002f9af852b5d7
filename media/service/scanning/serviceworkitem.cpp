/*
 * Carries a scanner thread's item from its first wait for the service to its deletion. beginRun
 * sets running and polls until the item may start, endRun clears it, and finished waits for that
 * before deleting the item, so a run that began must reach endRun on whatever way it leaves.
 * cancelWork can come from another thread and works through atomic marks and the receiver.
 */
#include "media/service/scanning/serviceworkitem.h"

#include "base/fthread.h"
#include "base/timerclock.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/services/logentry.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// One slot per thread, so it needs no lock; beginRun fills it and endRun empties it.
thread_local ServiceWorkItem* runningItem = nullptr;

} // namespace

ServiceWorkItem::~ServiceWorkItem()
{
    // Taken back only if attachReceiver announced it, so a receiver set through adoptReceiver
    // never gets an unmatched removal.
    if (receiver && pendingWorkTold) receiver->removePendingWork();
}

ServiceWorkItem* ServiceWorkItem::runningOnThisThread()
{
    return runningItem;
}

void ServiceWorkItem::endRun()
{
    runningItem = nullptr;
    // This store must stay last: finished may delete the item as soon as it sees false. The
    // release pairs with the acquire load there, so the run's writes are visible before the
    // deletion.
    running.store(false, std::memory_order_release);
}

void ServiceWorkItem::attachReceiver(FUnknown* receiverMember)
{
    receiver = owned(queryInterfaceOf<IMediaReceiver>(receiverMember));
    if (!receiver) return;
    receiver->addPendingWork();
    pendingWorkTold = true;
}

void ServiceWorkItem::cancelWork(bool forRemove)
{
    logPrintf(logWriter, "%s [0x%llx]::cancelWork (%s)\n", getName(), logAddress(this),
              forRemove ? "forRemove" : "");
    // Both marks are stored before the receiver is canceled, so they are already in place when its
    // cancel runs.
    canceled.store(true, std::memory_order_release);
    removeMark.store(forRemove, std::memory_order_release);
    if (receiver) receiver->cancel();
}

void ServiceWorkItem::finished()
{
    logPrintf(logWriter, "%s [0x%llx]::finished ()\n", getName(), logAddress(this));
    // Must not be reached from the item's own run, which would then wait for itself. An item that
    // never ran has running clear and is deleted at once.
    while (running.load(std::memory_order_acquire))
        Base::Thread::sleepMs(1);
    delete this;
}

bool ServiceWorkItem::beginRun(const Readiness& readiness, SetUpTurn& turn)
{
    const char8* name = getName();
    const unsigned long long self = logAddress(this);
    // Tested before running is set, so these two early returns need no endRun.
    if (willBeRemoved())
    {
        logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ... Done: willBeRemoved\n", name, self);
        return false;
    }
    if (!FNFileSystem::instance())
    {
        logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ... ERROR: gFileSystem == 0\n", name, self);
        return false;
    }
    running.store(true, std::memory_order_release);
    runningItem = this;
    const uint64 start = getSystemTimeMs();

    bool slept = false;
    for (;;)
    {
        // The scope lives through the pass's sleep, so termination waits one pass at most.
        VarnholdAccess access;
        if (!access.isActive())
        {
            logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ... ERROR: !mb.isActive ()\n", name,
                      self);
            endRun();
            return false;
        }
        // Looked at in each pass, so an item whose receiver is canceled while it waits leaves
        // after at most about one sleep.
        if (receiver && receiver->isCanceled())
        {
            logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ... Done: receiver canceled\n", name,
                      self);
            endRun();
            return false;
        }
        // A factory scan that is not ready yet falls through to the next test and may still start
        // on the user content's turn.
        if (readiness.factoryScan && access.readyToScanFactory())
        {
            logPrintf(logWriter,
                      "%s [0x%llx]::performThreadWork () ... Continue: args.nonInterruptibleFactoryScan && "
                      "mb.readyToScanFactory ()\n",
                      name, self);
            break;
        }
        // For a temporary scan the short circuit means readyToScanUser is not asked and the turn
        // is not consulted.
        if (readiness.temporaryScan || access.readyToScanUser(turn))
        {
            logPrintf(logWriter,
                      "%s [0x%llx]::performThreadWork () ... Continue: args.temporaryScan || "
                      "mb.readyToScanUser ()\n",
                      name, self);
            break;
        }
        if (!slept)
            logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ... Sleep start ...\n", name, self);
        slept = true;
        // The pass length sets how late a start can be: a service ready after 1.2 s is noticed at
        // the look near 1.5 s, and the log then shows a duration of about 1.500.
        Base::Thread::sleepMs(500);
    }

    if (slept)
        logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ... Sleep end, duration: %.3f ...\n", name,
                  self, static_cast<double>(getSystemTimeMs() - start) / 1000.0);
    if (isCanceled() && receiver && receiver->isCanceled())
    {
        logPrintf(logWriter, "%s [0x%llx]::performThreadWork () ...args.receiver->resume ()\n", name, self);
        receiver->resume();
    }
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
