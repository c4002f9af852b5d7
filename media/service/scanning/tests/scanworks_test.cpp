/*
 * Drives ScanWork items on the scanner threads and judges them by log lines, by the recorded
 * folder scans and by the counters of the receivers. Most cases enter the user runtime, queue a
 * request through queueScan and then poll with a deadline, because the item runs on another
 * thread. Cases that need an item caught in mid-scan install an onFolderScan callback before they
 * queue it. The callback raises the scanning flag and then spins until the receiver is cancelled
 * or releaseScans is set, so the test thread knows when the item is running and decides when it
 * may end.
 */
#include "media/service/scanning/scanworks.h"

#include "base/fthread.h"
#include "base/timerclock.h"
#include "media/database/mediabase.h"
#include "media/model/databasechangeitem.h"
#include "media/service/databasechangekind.h"
#include "media/service/scanning/tests/scanningfixture.h"
#include "media/service/varnholdaccess.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <thread>

// The scan items on the facade's scanner threads: how they wait for the service, end,
// are cancelled, removed and stopped. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using namespace std::chrono_literals;
using Quelmarsh::Testing::becomesTrueWithin;
using Quelmarsh::Testing::finishesWithin;
using Testing::CountingReceiver;
using Testing::folderPath;
using Testing::pathList;
using Testing::requestFor;
using Testing::SyncReceiver;

class ScanWorkTest : public Testing::ScanningTest
{
protected:
    // A ScanWork of the request, queued on the thread ("VH Scanner" by default).
    ScanWork* queueScan(const ScanRequest& request, SharedWorker<ScanWorkerThread>::Pin thread = {})
    {
        auto* item = new ScanWork(request);
        // The writer is set before addWork, since the thread may run the item at once and the
        // cases read its log lines.
        item->setLogWriter(cache->getLogWriter());
        (thread ? thread : cache->scannerThread())->addWork(item);
        return item;
    }

    // The cases take a pendingWork of 0 as the sign that the items naming this receiver are over.
    IPtr<CountingReceiver> receiver = owned(new CountingReceiver());
    IPtr<CountingReceiver> second = owned(new CountingReceiver());
    IPtr<ITList<IPath>> paths = pathList({"/srv/a"});
    // Set by folder scans that wait, once they run.
    std::atomic<bool> scanning{false};
};

// Waits (in the folder scan) until the request's receiver is cancelled.
bool receiverCanceled(const ScanRequest& request)
{
    // A request whose receiver lacks this interface reads as not cancelled, so a callback looping
    // on the answer would spin on.
    IPtr<IMediaReceiver> receiver = owned(queryInterfaceOf<IMediaReceiver>(request.receiver));
    return receiver && receiver->isCanceled();
}

// The runtime is not entered at first, so the plain item logs its sleep and scans nothing, while
// the temporary one gets through on the urgent thread. The plain item's scan therefore comes
// second in the record, although it was queued first.
TEST_F(ScanWorkTest, AScanWaitsForTheUserContentUnlessItIsTemporary)
{
    queueScan(requestFor(paths.get(), receiver.get()));
    ASSERT_TRUE(lineAppears("::performThreadWork () ... Sleep start ...\n"));
    // Leaves the item asleep for over a second, so that a start line logged on each round of its
    // wait would show as a count above one.
    Base::Thread::sleepMs(1100);
    EXPECT_EQ(countLines("Sleep start"), 1u);
    EXPECT_TRUE(folderScans().empty());

    ScanRequest temporary = requestFor(paths.get(), receiver.get());
    temporary.temporaryScan = 1;
    queueScan(temporary, cache->urgentScannerThread());
    // An assertion rather than an expectation, because the next line indexes the first scan.
    ASSERT_TRUE(folderScansReach(1));
    EXPECT_EQ(folderScans()[0].thread, "VH Urgent Scanner");

    enterUserRuntime();
    ASSERT_TRUE(folderScansReach(2));
    EXPECT_EQ(folderScans()[1].thread, "VH Scanner");
    EXPECT_EQ(countLines("::performThreadWork () ... Sleep end, duration: "), 1u);
    EXPECT_TRUE(becomesTrueWithin(20s, [&] { return receiver->pendingWork == 0; }));
}

// The case signals the content set-up alone and does not enter the user runtime, which shows that
// a factory scan needs less than a plain one. The log line names the condition that let it go on.
TEST_F(ScanWorkTest, AFactoryScanStartsOnceTheContentSetUpIsDone)
{
    ScanRequest factory = requestFor(paths.get(), receiver.get());
    factory.nonInterruptibleFactoryScan = 1;
    queueScan(factory, cache->factoryScannerThread());
    ASSERT_TRUE(lineAppears("Sleep start"));
    EXPECT_TRUE(folderScans().empty());

    machine().onContentSetupDone();
    ASSERT_TRUE(folderScansReach(1));
    EXPECT_EQ(countLines("... Continue: args.nonInterruptibleFactoryScan && mb.readyToScanFactory ()\n"), 1u);
    EXPECT_FALSE(machine().isFactorySetupDone()) << "before the user content";
}

TEST_F(ScanWorkTest, AReceiverCancelledInTheQueueEndsItsItemUnscanned)
{
    enterUserRuntime();
    // Cancelled before the item is queued, so it cannot start scanning first. The runtime is
    // already up, so waiting for the service cannot be what keeps the folder unscanned.
    receiver->cancel();
    queueScan(requestFor(paths.get(), receiver.get()));
    ASSERT_TRUE(lineAppears("::performThreadWork () ... Done: receiver canceled\n"));
    EXPECT_TRUE(becomesTrueWithin(20s, [&] { return receiver->pendingWork == 0; }));
    EXPECT_TRUE(folderScans().empty());
}

TEST_F(ScanWorkTest, ASyncStartSignalsOnceAndScansNothing)
{
    enterUserRuntime();
    auto sync = owned(new SyncReceiver());
    ScanRequest marked = requestFor(paths.get(), static_cast<IMediaReceiver*>(sync.get()));
    marked.setSyncMarker(true);
    queueScan(marked);
    ASSERT_TRUE(lineAppears("] SYNC_START\n"));
    // Without a job sync the marker changes nothing.
    ScanRequest plain = requestFor(paths.get(), receiver.get());
    plain.setSyncMarker(true);
    // The one scan counted below is this item's; had the marked item scanned as well, the total
    // would be two.
    queueScan(plain);
    ASSERT_TRUE(folderScansReach(1));
    EXPECT_EQ(sync->signals, 1);
    EXPECT_EQ(folderScans().size(), 1u);
}

TEST_F(ScanWorkTest, ARunningItemCancelledForDelayedRemovalEndsOnItsNextTurn)
{
    enterUserRuntime();
    onFolderScan(
        [this](const ScanRequest& request)
        {
            scanning = true;
            while (!receiverCanceled(request))
                Base::Thread::sleepMs(1);
        });
    queueScan(requestFor(paths.get(), receiver.get()));
    // Without this wait there might be no running item yet for the call below to cancel.
    ASSERT_TRUE(becomesTrueWithin(20s, [this] { return scanning.load(); }));

    // The callback leaves its loop once the receiver reads as cancelled, so this call has to
    // cancel it for the item to get any further. The item then ends at the willBeRemoved check,
    // which keeps the count at one folder scan.
    cache->scannerThread()->cancelCurrentRemoveDelayed();
    EXPECT_TRUE(lineAppears("::performThreadWork () ... Done: willBeRemoved\n"));
    EXPECT_TRUE(becomesTrueWithin(20s, [&] { return receiver->pendingWork == 0; }));
    EXPECT_EQ(receiver->cancels, 1);
    EXPECT_EQ(folderScans().size(), 1u);
}

// An item that queues more work on its own thread while another thread finishes it
// under the queue lock: the new work is dropped instead of waiting for that lock.
TEST_F(ScanWorkTest, FinishingARunningItemWaitsForItsRunAndNeverDeadlocksWithIt)
{
    enterUserRuntime();
    onFolderScan(
        [this](const ScanRequest&)
        {
            scanning = true;
            // This loop does not look at the receiver, so a cancel cannot end it and the test
            // decides when the item may go on.
            while (!releaseScans)
                Base::Thread::sleepMs(1);
            // Runs on the scanner thread while the stopper is already removing the current item,
            // which is the moment when taking the queue lock could block both.
            if (auto scanner = cache->scannerThread())
                scanner->addWork(new ScanWork(requestFor(paths.get(), second.get())));
        });
    queueScan(requestFor(paths.get(), receiver.get()));
    ASSERT_TRUE(becomesTrueWithin(20s, [this] { return scanning.load(); }));

    std::atomic<bool> stopped{false};
    // The call blocks until the running item is over, so it gets a thread of its own; the test
    // thread must stay free to release the scan.
    std::thread stopper(
        [&]
        {
            cache->scannerThread()->suspendAndCancelCurrent();
            stopped = true;
        });
    EXPECT_TRUE(lineAppears("::finished ()"));
    // Gives a call that returned too early the time to set the flag.
    Base::Thread::sleepMs(50);
    EXPECT_FALSE(stopped) << "finished returned while the item still ran";
    releaseScans = true;
    EXPECT_TRUE(becomesTrueWithin(20s, [&] { return stopped.load(); }));
    stopper.join();
    EXPECT_TRUE(lineAppears("... dropped: the queuing item is being removed\n"));
    EXPECT_EQ(receiver->pendingWork, 0);
    // The dropped item must leave nothing pending on its receiver either.
    EXPECT_EQ(second->pendingWork, 0);
}

TEST_F(ScanWorkTest, StopScanningWaitsUntilEveryThreadLeftThePath)
{
    enterUserRuntime();
    onFolderScan(
        [this](const ScanRequest& request)
        {
            scanning = true;
            while (!receiverCanceled(request))
                Base::Thread::sleepMs(1);
        });
    queueScan(requestFor(paths.get(), receiver.get()));
    ASSERT_TRUE(becomesTrueWithin(20s, [this] { return scanning.load(); }));
    // The path lies inside the scanned "/srv/a", so the scan of a folder above it has to be
    // cancelled and waited for too.
    EXPECT_TRUE(cache->stopScanning(folderPath("/srv/a/inner").get()));
    EXPECT_EQ(countLines("FileSystemCache::stopScanning - OK\n"), 1u);
    EXPECT_EQ(receiver->cancels, 1);
}

TEST_F(ScanWorkTest, StopScanningGivesUpOnAnItemThatIgnoresItsCancel)
{
    enterUserRuntime();
    onFolderScan(
        [this](const ScanRequest&)
        {
            scanning = true;
            while (!releaseScans)
                Base::Thread::sleepMs(1);
        });
    queueScan(requestFor(paths.get(), receiver.get()));
    ASSERT_TRUE(becomesTrueWithin(20s, [this] { return scanning.load(); }));
    const uint64 start = getSystemTimeMs();
    // The callback ignores the cancel, so the wait runs to its limit. The floor of 4900 ms shows
    // that the call held out for almost five seconds before it answered false.
    EXPECT_FALSE(cache->stopScanning(folderPath("/srv/a").get()));
    EXPECT_GE(getSystemTimeMs() - start, 4900u);
    EXPECT_EQ(countLines("FileSystemCache::stopScanning ... scannerThread->waitFinishedOn (path) == false\n"),
              1u);
    EXPECT_EQ(countLines("stopScanning - OK"), 0u);
}

// The scan-done notices the database writers hand to their observers, by path.
class ScanDoneRecorder : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override
    {
        // Notices arrive while the test thread polls taken, so both sides lock.
        std::lock_guard guard(mutex);
        for (int32 i = 0; i < changes->size(); ++i)
        {
            IDataBaseChangeItem* item = changes->at(i);
            if (!item || item->getType() != kChangeScanDone) continue;
            IPtr<IPath2> face = owned(queryInterfaceOf<IPath2>(item->getPath()));
            FNPath* path = nullptr;
            FNPath::fromInterface(path, face.get());
            paths.push_back(path ? path->toUtf8String() : "<none>");
            if (path) path->release();
        }
    }
    // Returns a copy, which the caller can compare without holding the lock.
    std::vector<std::string> taken()
    {
        std::lock_guard guard(mutex);
        return paths;
    }

private:
    std::mutex mutex;
    std::vector<std::string> paths;
};

TEST_F(ScanWorkTest, AFinishedFactoryScanTellsTheDatabasesItsFoldersAreWritten)
{
    VarnholdAccess access;
    MediaBase* base = access.getMediaBase();
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->getLocalDatabase(), nullptr);
    auto recorder = owned(new ScanDoneRecorder);
    base->addObserver(recorder);

    // A factory scan queued through a lookup goes first on the same thread and tells
    // nothing; the writer keeps the order, so its notice would come first.
    IPtr<ITList<IPath>> lookupPaths = pathList({"/srv/lookup"});
    ScanRequest lookup = requestFor(lookupPaths.get(), receiver.get());
    lookup.nonInterruptibleFactoryScan = 1;
    lookup.setQueuedAsFactoryScan(true);
    queueScan(lookup, cache->factoryScannerThread());
    IPtr<ITList<IPath>> factoryPaths = pathList({"/srv/a", "/srv/b"});
    // A null entry must give no notice: the expected list holds just the two real folders.
    factoryPaths->addItem(nullptr);
    ScanRequest factory = requestFor(factoryPaths.get(), second.get());
    factory.nonInterruptibleFactoryScan = 1;
    queueScan(factory, cache->factoryScannerThread());
    // Entered last, so that both items stand in the queue in this order before either can scan.
    enterUserRuntime();

    ASSERT_TRUE(becomesTrueWithin(20s, [&] { return recorder->taken().size() >= 2; }));
    EXPECT_EQ(recorder->taken(), (std::vector<std::string>{"/srv/a", "/srv/b"}));
    const auto scans = folderScans();
    // Two scans show that the lookup's item did run, so its silence is not that of an item that
    // never started.
    EXPECT_EQ(std::count_if(scans.begin(), scans.end(),
                            [](const FolderScan& scan) { return scan.operation == "scanPaths"; }),
              2);
    base->removeObserver(recorder);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
