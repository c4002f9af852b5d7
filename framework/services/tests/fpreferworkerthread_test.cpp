/*
 * Checks a worker thread whose jobs can belong to an owner: an owner has at most one job queued,
 * prefer brings that job forward, and the worker holds a reference to the owner until the job is
 * finished. The tests arrange the queue while the worker is paused, or hold a job inside its work,
 * and then compare the journal that the jobs write with the exact order expected. Waiting on a
 * journal line is how the test thread keeps in step with the worker's thread.
 */
#include "framework/services/fpreferworkerthread.h"

#include "framework/services/tests/workerjobs_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace Quelmarsh
{
namespace
{

using Testing::Journal;
using Testing::RecordingJob;
using Lines = std::vector<std::string>;

// An owner that only counts its references.
class CountedOwner : public FUnknown
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    // Reaching zero deletes nothing, so owners can live on the stack and their counts can still be
    // read after the worker has let go.
    uint32 release() override { return --references; }

    // Starts at 1 for the test itself, so 2 means that the worker holds one. It is atomic because
    // the worker's thread may change it while the test reads it.
    std::atomic<uint32> references{1};
};

class ObservedPreferWorker : public FPreferWorkerThread
{
public:
    explicit ObservedPreferWorker(Journal& journal) : journal(journal) {}

protected:
    // Writes to the journal from whichever thread ends the worker, so the journal has to outlive
    // it.
    ~ObservedPreferWorker() override { journal.add("worker destroyed"); }

private:
    Journal& journal;
};

TEST(FPreferWorkerThread, OneQueuedJobPerOwnerAndPreferredOwnersGoFirst)
{
    Journal journal;
    RecordingJob first(journal, "first"), refused(journal, "refused"), plain(journal, "plain"),
        preferred(journal, "preferred");
    CountedOwner owner, other, nobody;
    auto* worker = new FPreferWorkerThread;
    // Paused, so that the queue can be arranged before anything runs.
    worker->pause();
    EXPECT_TRUE(worker->addJobFor(&first, nullptr, &owner));
    // The first job of this owner still waits, so a second is turned down and takes no reference;
    // the count stays at 2.
    EXPECT_FALSE(worker->addJobFor(&refused, nullptr, &owner));
    EXPECT_EQ(owner.references, 2u);
    EXPECT_TRUE(worker->addJob(&plain, nullptr));
    EXPECT_TRUE(worker->addJobFor(&preferred, nullptr, &other));
    // The queue is first, plain, preferred. Preferring other makes it preferred, first, plain, and
    // preferring owner then makes it first, preferred, plain, which is the order the journal
    // shows.
    EXPECT_TRUE(worker->prefer(&other));
    EXPECT_TRUE(worker->prefer(&owner));
    EXPECT_FALSE(worker->prefer(&nobody));
    worker->resume();
    ASSERT_TRUE(journal.waitFor("finished plain"));
    worker->terminate();
    EXPECT_EQ(journal.snapshot(),
              (Lines{"run first", "returned first", "finished first", "run preferred", "returned preferred",
                     "finished preferred", "run plain", "returned plain", "finished plain"}));
    EXPECT_EQ(owner.references, 1u);
    EXPECT_EQ(other.references, 1u);
}

TEST(FPreferWorkerThread, TheRunningOwnersJobCountsAsPreferred)
{
    Journal journal;
    RecordingJob running(journal, "running", RecordingJob::kHoldUntilLetGo);
    CountedOwner owner;
    auto* worker = new FPreferWorkerThread;
    worker->addJobFor(&running, nullptr, &owner);
    ASSERT_TRUE(journal.waitFor("run running"));
    // The job has already left the queue, so there is nothing to move, yet the answer is still
    // true.
    EXPECT_TRUE(worker->prefer(&owner));
    running.letGoOfWork();
    ASSERT_TRUE(journal.waitFor("finished running"));
    worker->terminate();
    EXPECT_EQ(owner.references, 1u);
}

TEST(FPreferWorkerThread, CancelAllJobsFinishesEverythingOnceAndGoesOn)
{
    Journal journal;
    RecordingJob running(journal, "running", RecordingJob::kHoldUntilLetGo);
    RecordingJob queued(journal, "queued"), after(journal, "after");
    CountedOwner owner, queuedOwner;
    auto* worker = new FPreferWorkerThread;
    worker->addJobFor(&running, nullptr, &owner);
    ASSERT_TRUE(journal.waitFor("run running"));
    worker->addJobFor(&queued, nullptr, &queuedOwner);
    worker->cancelAllJobs();
    // The running job is told first but finished last, after the queue has been emptied. It has no
    // "returned" line because its work is still held.
    EXPECT_EQ(journal.snapshot(), (Lines{"run running", "cancel running remove", "cancel queued remove",
                                         "finished queued", "finished running"}));
    EXPECT_EQ(owner.references, 1u);
    EXPECT_EQ(queuedOwner.references, 1u);

    // The late return must not finish the job a second time. Running another job afterwards shows
    // that the worker has got past that return and still takes work.
    running.letGoOfWork();
    ASSERT_TRUE(journal.waitFor("returned running"));
    worker->addJob(&after, nullptr);
    ASSERT_TRUE(journal.waitFor("finished after"));
    worker->terminate();
    EXPECT_EQ(journal.count("finished running"), 1);
    EXPECT_EQ(owner.references, 1u);
}

TEST(FPreferWorkerThread, APausedJobRunsAgainAfterResume)
{
    Journal journal;
    RecordingJob job(journal, "j", RecordingJob::kHoldUntilCancelled);
    CountedOwner owner;
    auto* worker = new FPreferWorkerThread;
    worker->addJobFor(&job, nullptr, &owner);
    ASSERT_TRUE(journal.waitFor("run j"));
    // Pausing cancels the running job with the wish to run it again, so it returns without a
    // "finished" line and goes back into the queue.
    worker->pause();
    ASSERT_TRUE(journal.waitFor("returned j"));
    EXPECT_EQ(owner.references, 2u) << "the requeued job keeps its owner";
    EXPECT_TRUE(worker->prefer(&owner));
    worker->resume();
    ASSERT_TRUE(journal.waitFor("finished j"));
    worker->terminate();
    EXPECT_EQ(journal.snapshot(),
              (Lines{"run j", "cancel j again", "returned j", "run j", "returned j", "finished j"}));
    EXPECT_EQ(owner.references, 1u);
}

TEST(FPreferWorkerThread, TerminateFinishesALateJobAndItsThreadCleansUp)
{
    Journal journal;
    RecordingJob stubborn(journal, "stubborn", RecordingJob::kHoldUntilLetGo);
    RecordingJob queued(journal, "queued");
    CountedOwner owner;
    auto* worker = new ObservedPreferWorker(journal);
    worker->addJobFor(&stubborn, nullptr, &owner);
    ASSERT_TRUE(journal.waitFor("run stubborn"));
    worker->addJob(&queued, nullptr);
    worker->terminate();
    EXPECT_EQ(journal.snapshot(), (Lines{"run stubborn", "cancel stubborn remove", "cancel queued remove",
                                         "finished queued", "finished stubborn"}));
    EXPECT_EQ(owner.references, 1u);
    // Letting go and then waiting for the destructor's line keeps the journal and the jobs alive
    // until the worker's thread has stopped using them.
    stubborn.letGoOfWork();
    ASSERT_TRUE(journal.waitFor("worker destroyed"));
    EXPECT_EQ(journal.count("finished stubborn"), 1);
}

} // namespace
} // namespace Quelmarsh
