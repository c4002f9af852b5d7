/*
 * Checks what a scanner thread answers about its queue, and which items it cancels, while a gate
 * item keeps the worker busy. Queued items get a receiver each, so the receivers show which item
 * was touched. Some cases also take the queue lock to see how a question behaves when it is busy.
 * Each case ends by opening the gate and then terminating the thread.
 */
#include "media/service/scanning/scanworkerthread.h"

#include "base/fthread.h"
#include "base/tests/finisheswithin.h"
#include "framework/services/testing/linerecorder.h"
#include "media/service/scanning/scanworks.h"
#include "media/service/scanning/tests/scanningtestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// The scanner thread's queue questions and cancels, on items that wait in its queue
// behind an item that holds the thread. No service exists here, so no item's own
// body runs.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using namespace std::chrono_literals;
using Quelmarsh::Testing::becomesTrueWithin;
using Quelmarsh::Testing::LineRecorder;
using Testing::CountingReceiver;
using Testing::folderPath;
using Testing::Gate;
using Testing::GateItem;
using Testing::pathList;
using Testing::requestFor;

// Makes the queue lock public so that a case can hold it as the worker would.
class TestScanThread : public ScanWorkerThread
{
public:
    using FWorkerThread::queueLock;
    using ScanWorkerThread::ScanWorkerThread;
};

class ScanWorkerThreadTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The gate has to open first, or the held item would never return and the thread could not
        // finish.
        gate->open = true;
        thread->terminate();
    }

    // Starts the thread with a gate item of the request, running once this returns.
    GateItem* holdThread(const ScanRequest& request)
    {
        auto* item = new GateItem(request, gate);
        thread->addWork(item);
        // Without this wait the gate item might itself still be queued when the case asks its
        // questions.
        EXPECT_TRUE(becomesTrueWithin(10s, [this] { return gate->started.load(); }));
        return item;
    }

    // An item of its own receiver over one path; the receiver is kept for checks.
    ScanWork* queue(const std::string& path, bool factoryScan = false)
    {
        receivers.push_back(owned(new CountingReceiver()));
        auto paths = pathList({path});
        ScanRequest request = requestFor(paths.get(), receivers.back().get());
        request.nonInterruptibleFactoryScan = factoryScan;
        auto* item = new ScanWork(request);
        thread->addWork(item);
        return item;
    }

    LineRecorder log;
    TestScanThread* thread = new TestScanThread("VH Scanner", &log);
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::vector<IPtr<CountingReceiver>> receivers;
};

TEST_F(ScanWorkerThreadTest, CancelWorkOnCancelsOverlappingInterruptibleItemsOnly)
{
    holdThread(ScanRequest{});
    for (const char* path : {"/a", "/a/b", "/A/B/c", "/a/bc"})
        queue(path);
    queue("/a/b", true);

    thread->cancelWorkOn(folderPath("/a/b").get());

    // /a contains /a/b, the second item equals it, and /A/B/c lies below it once case is ignored.
    // /a/bc only shares its first letters, and the last item is a factory scan, which a cancel
    // passes over.
    const bool expected[] = {true, true, true, false, false};
    for (size_t i = 0; i < receivers.size(); ++i)
        EXPECT_EQ(receivers[i]->canceled.load(), expected[i]) << "item " << i;
    // The factory scan of /a/b counts for its parent /a too, but not for /a/bc.
    EXPECT_EQ(thread->isCoveredByFactoryScan(folderPath("/a").get()), 1);
    EXPECT_EQ(thread->isCoveredByFactoryScan(folderPath("/a/bc").get()), 0);
}

TEST_F(ScanWorkerThreadTest, WaitFinishedOnPassesOverFactoryScans)
{
    auto paths = pathList({"/a/b"});
    ScanRequest factory = requestFor(paths.get(), nullptr);
    factory.nonInterruptibleFactoryScan = 1;
    holdThread(factory);
    // A factory scan of the very same path is running, yet the answer is true even with a timeout
    // of 0.
    EXPECT_TRUE(thread->waitFinishedOn(folderPath("/a/b").get(), 0));

    // An ordinary item on the parent folder does hold up /a/b, so that wait fails, while /c
    // overlaps nothing.
    queue("/a");
    EXPECT_FALSE(thread->waitFinishedOn(folderPath("/a/b").get(), 20));
    EXPECT_TRUE(thread->waitFinishedOn(folderPath("/c").get(), 20));
}

TEST_F(ScanWorkerThreadTest, WaitFinishedOnLooksAgainWhileTheQueueLockIsBusy)
{
    holdThread(ScanRequest{});
    thread->queueLock.lock(); // as the worker does between two items
    std::atomic<int> answer{-1};
    // The timeout of 10000 is meant to outlast the sleep below, so an early answer would show that
    // the wait gave up on the lock.
    std::thread waiter([&] { answer = thread->waitFinishedOn(folderPath("/a").get(), 10000) ? 1 : 0; });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(answer.load(), -1) << "a busy lock is no answer";
    thread->queueLock.unlock();
    waiter.join();
    EXPECT_EQ(answer.load(), 1);
}

TEST_F(ScanWorkerThreadTest, HasOtherWorkCountsEverythingButTheGivenRunningItem)
{
    GateItem* running = holdThread(ScanRequest{});
    EXPECT_EQ(thread->hasOtherWork(running), 0);
    // Null matches no item, so the running gate item counts as other work.
    EXPECT_EQ(thread->hasOtherWork(nullptr), 1) << "another item runs";
    queue("/a");
    EXPECT_EQ(thread->hasOtherWork(running), 1);
}

TEST_F(ScanWorkerThreadTest, QuestionsDoNotWaitForABusyQueue)
{
    holdThread(ScanRequest{});
    ScanWork* waiting = queue("/a");
    std::atomic<bool> held{false}, release{false};
    // A second thread holds the lock, so the questions asked on this one find it taken.
    std::thread holder(
        [&]
        {
            thread->queueLock.lock();
            held = true;
            while (!release)
                Base::Thread::sleepMs(1);
            thread->queueLock.unlock();
        });
    ASSERT_TRUE(becomesTrueWithin(10s, [&] { return held.load(); }));

    auto path = folderPath("/a");
    // 2 means that the lock was busy and the question stays open, as opposed to 0 for no and 1 for
    // yes.
    EXPECT_EQ(thread->hasOtherWork(waiting), 2);
    EXPECT_EQ(thread->isCoveredByFactoryScan(path.get()), 2);
    EXPECT_FALSE(thread->waitFinishedOn(path.get()));
    // Drops what was logged before, so the three lines counted below come from the two cancel
    // calls.
    log.takeLines();
    thread->cancelWorkOn(path.get());
    thread->cancelCurrentRemoveDelayed();
    EXPECT_FALSE(receivers[0]->canceled);
    const auto lines = log.takeLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].text.find("::cancelWorkOn (/a) ... workTryLock ERROR\n"), std::string::npos);

    release = true;
    holder.join();
}

TEST_F(ScanWorkerThreadTest, ItemsGoWithTheirReferencesAndPendingWork)
{
    holdThread(ScanRequest{});
    queue("/a");
    queue("/b");
    EXPECT_EQ(receivers[0]->pendingWork, 1);
    gate->open = true;
    thread->terminate();
    // TearDown terminates whatever thread points at, so the finished one is replaced.
    thread = new TestScanThread("VH Scanner", &log);
    for (const auto& receiver : receivers)
    {
        EXPECT_EQ(receiver->pendingWork, 0);
        // The one reference left is the one in receivers, which shows that the items released
        // theirs.
        EXPECT_EQ(receiver->referenceCount(), 1);
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
