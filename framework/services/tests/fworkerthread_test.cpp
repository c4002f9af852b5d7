/*
 * Checks the life of jobs on FWorkerThread: the order in which they run, what pausing and stopping
 * do to the current one, and how terminate clears up. Each job writes run, cancel, returned and
 * finished lines to a journal, and the hold modes keep it inside its work until the test lets go
 * or the worker cancels it. The rule behind most tests is that a job is finished exactly once,
 * whether it ran to its end, was rerun, was dropped from the queue or returned too late. Workers
 * are made with new and ended by terminate, which may leave the last step to the worker's own
 * thread.
 */
#include "framework/services/fworkerthread.h"

#include "framework/services/tests/workerjobs_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::Journal;
using Testing::RecordingJob;
using Lines = std::vector<std::string>;

// A worker that says when its object is destroyed, on whichever thread that happens.
class ObservedWorker : public FWorkerThread
{
public:
    explicit ObservedWorker(Journal& journal) : FWorkerThread("Observed Worker", 0), journal(journal) {}

protected:
    ~ObservedWorker() override { journal.add("worker destroyed"); }

private:
    Journal& journal;
};

TEST(FWorkerThread, QueuedJobsRunInOrderWithAFirstJobAhead)
{
    Journal journal;
    RecordingJob a(journal, "a"), b(journal, "b"), c(journal, "c"), first(journal, "first");
    auto* worker = new ObservedWorker(journal);
    // Paused from the start, so that every job is queued before any runs.
    worker->pause();
    worker->addJob(&a, nullptr);
    worker->addJob(&b, nullptr);
    worker->addJob(&c, nullptr);
    // Goes ahead of the three jobs that already wait, so the order becomes first, a, b, c.
    worker->addJobFirst(&first, nullptr);
    worker->resume();
    ASSERT_TRUE(journal.waitFor("finished c"));
    // With no job left to wait for, the worker is destroyed by the time this returns, so the
    // snapshot can expect that line last.
    worker->terminate();
    EXPECT_EQ(journal.snapshot(), (Lines{"run first", "returned first", "finished first", "run a",
                                         "returned a", "finished a", "run b", "returned b", "finished b",
                                         "run c", "returned c", "finished c", "worker destroyed"}));
}

TEST(FWorkerThread, PauseLetsTheRunningJobFinishAndHoldsTheRest)
{
    Journal journal;
    RecordingJob running(journal, "running", RecordingJob::kHoldUntilLetGo);
    RecordingJob later(journal, "later");
    auto* worker = new FWorkerThread("Pause Test", 0);
    worker->addJob(&running, nullptr);
    ASSERT_TRUE(journal.waitFor("run running"));
    // The running job is not interrupted; the pause only decides whether the next one may start.
    worker->pause();
    worker->addJob(&later, nullptr);
    running.letGoOfWork();
    ASSERT_TRUE(journal.waitFor("finished running"));
    // Nothing may run while paused; a short look is enough to catch a worker that ignores it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(journal.count("run later"), 0);
    worker->resume();
    EXPECT_TRUE(journal.waitFor("finished later"));
    worker->terminate();
}

TEST(FWorkerThread, AJobStoppedToRunAgainIsFinishedOnceAfterTheRerun)
{
    Journal journal;
    RecordingJob job(journal, "j", RecordingJob::kHoldUntilCancelled);
    auto* worker = new FWorkerThread("Rerun Test", 0);
    worker->addJob(&job, nullptr);
    ASSERT_TRUE(journal.waitFor("run j"));
    // False asks for a rerun: the job is cancelled with "again", returns, and runs a second time.
    // The "finished" line comes only after that second run.
    worker->stopCurrentJob(false);
    ASSERT_TRUE(journal.waitFor("finished j"));
    worker->terminate();
    EXPECT_EQ(journal.snapshot(),
              (Lines{"run j", "cancel j again", "returned j", "run j", "returned j", "finished j"}));
}

TEST(FWorkerThread, AJobStoppedForGoodIsFinishedAtOnceAndNeverAgain)
{
    Journal journal;
    RecordingJob job(journal, "j", RecordingJob::kHoldUntilLetGo);
    RecordingJob next(journal, "next");
    auto* worker = new FWorkerThread("Remove Test", 0);
    worker->addJob(&job, nullptr);
    ASSERT_TRUE(journal.waitFor("run j"));
    worker->stopCurrentJob(true);
    // Finished while its work still runs.
    EXPECT_EQ(journal.snapshot(), (Lines{"run j", "cancel j remove", "finished j"}));
    job.letGoOfWork();
    // The worker has one thread, so this job can run only after the stopped one has returned. Once
    // it is finished, a second "finished j" would already be in the journal.
    worker->addJob(&next, nullptr);
    ASSERT_TRUE(journal.waitFor("finished next"));
    worker->terminate();
    EXPECT_EQ(journal.count("finished j"), 1);
    EXPECT_EQ(journal.count("run j"), 1);
}

TEST(FWorkerThread, TerminateDiscardsQueuedJobsUnrun)
{
    Journal journal;
    // This job returns as soon as it is cancelled, so terminate does not have to sit out its
    // timeout.
    RecordingJob running(journal, "running", RecordingJob::kHoldUntilCancelled);
    RecordingJob q1(journal, "q1"), q2(journal, "q2");
    auto* worker = new ObservedWorker(journal);
    worker->addJob(&running, nullptr);
    ASSERT_TRUE(journal.waitFor("run running"));
    worker->addJob(&q1, nullptr);
    worker->addJob(&q2, nullptr);
    worker->terminate();
    // The cancelled job returns while the queue is being emptied: its "returned"
    // may fall anywhere after its cancel.
    Lines lines = journal.snapshot();
    // With that one line taken out, the rest has a fixed order: the running job is cancelled
    // first, each queued job is cancelled and finished without a run, and the running job is
    // finished last.
    std::erase(lines, "returned running");
    EXPECT_EQ(lines, (Lines{"run running", "cancel running remove", "cancel q1 remove", "finished q1",
                            "cancel q2 remove", "finished q2", "finished running", "worker destroyed"}));
}

TEST(FWorkerThread, TerminateNeverStartedDiscardsItsJobs)
{
    Journal journal;
    RecordingJob never(journal, "never");
    auto* worker = new ObservedWorker(journal);
    // The worker is paused before it has any job, so the job cannot begin before terminate. It is
    // still cancelled and finished, so whoever added it hears of its end.
    worker->pause();
    worker->addJob(&never, nullptr);
    worker->terminate();
    EXPECT_EQ(journal.snapshot(), (Lines{"cancel never remove", "finished never", "worker destroyed"}));
}

// A job that ignores being cancelled is finished a second after terminate and left
// to return on its own; its thread then destroys the worker, so nothing touches
// freed memory (the address sanitizer watches) and no lock stays held.
TEST(FWorkerThread, ALateJobIsFinishedAfterTheTimeOutAndTheThreadCleansUp)
{
    Journal journal;
    RecordingJob stubborn(journal, "stubborn", RecordingJob::kHoldUntilLetGo);
    auto* worker = new ObservedWorker(journal);
    worker->addJob(&stubborn, nullptr);
    ASSERT_TRUE(journal.waitFor("run stubborn"));

    const auto before = std::chrono::steady_clock::now();
    worker->terminate();
    const auto waited = std::chrono::steady_clock::now() - before;
    // The lower bound allows 50 ms of slack in timing. The upper one is far above the timeout and
    // only catches a terminate that hangs.
    EXPECT_GE(waited, std::chrono::milliseconds(FWorkerThread::kTerminateTimeoutMs - 50));
    EXPECT_LT(waited, std::chrono::seconds(20));
    // There is no "worker destroyed" line yet, because the worker's thread is still inside the job
    // and needs the worker when it comes back.
    EXPECT_EQ(journal.snapshot(), (Lines{"run stubborn", "cancel stubborn remove", "finished stubborn"}));

    stubborn.letGoOfWork();
    // Also keeps the journal and the job, both locals, from ending while the other thread still
    // uses them.
    ASSERT_TRUE(journal.waitFor("worker destroyed"));
    EXPECT_EQ(journal.snapshot(), (Lines{"run stubborn", "cancel stubborn remove", "finished stubborn",
                                         "returned stubborn", "worker destroyed"}));
}

TEST(FWorkerThread, RacingAddsStartOneThread)
{
    Journal journal;
    constexpr int kAdders = 8;
    // The worker is given plain pointers, so the jobs are owned here and have to live until
    // terminate has returned.
    std::vector<std::unique_ptr<RecordingJob>> jobs;
    for (int i = 0; i < kAdders; ++i)
        jobs.push_back(std::make_unique<RecordingJob>(journal, std::to_string(i)));
    auto* worker = new FWorkerThread("Race Test", 0);
    std::atomic<bool> go{false};
    std::vector<std::thread> adders;
    // The index is captured by value, since the loop moves on while the threads still read it.
    for (int i = 0; i < kAdders; ++i)
        adders.emplace_back(
            [&, i]
            {
                // Every adder spins here until all have been created, so that their first adds
                // fall as close together as possible and compete to start the thread.
                while (!go)
                    std::this_thread::yield();
                worker->addJob(jobs[i].get(), nullptr);
            });
    go = true;
    for (std::thread& adder : adders)
        adder.join();
    // The adds race, so no order among the jobs is expected, only that each one is finished.
    for (int i = 0; i < kAdders; ++i)
        ASSERT_TRUE(journal.waitFor("finished " + std::to_string(i)));
    worker->terminate();
    // If two adds had each started a thread, some job could have run on a different one from job
    // 0.
    for (int i = 1; i < kAdders; ++i)
        EXPECT_EQ(jobs[i]->ranOn(), jobs[0]->ranOn());
}

TEST(FWorkerThread, TheFirstWorkerIsTheProcessWideOneUntilDestroyed)
{
    // A worker that another test left to its own thread may still be on its way out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls for at most 30 seconds, so a worker that never ends fails the assertion below instead
    // of hanging the run.
    while (FWorkerThread::processWorker() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(FWorkerThread::processWorker(), nullptr) << "a worker of another test is still alive";
    auto* first = new FWorkerThread;
    auto* second = new FWorkerThread("Second Worker", 0);
    EXPECT_EQ(FWorkerThread::processWorker(), first);
    first->terminate();
    // The second worker is still alive but does not move up into the empty place.
    EXPECT_EQ(FWorkerThread::processWorker(), nullptr);
    second->terminate();
    EXPECT_EQ(FWorkerThread::processWorker(), nullptr);
}

} // namespace
} // namespace Quelmarsh
