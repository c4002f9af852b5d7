/*
 * Exercises the queue's two ways in, post and send, against a worker that counts its wakes and
 * knows its own thread. Posted jobs wait until the test drains them. A send from another thread
 * blocks until its job has run, thrown or been dropped, so those tests start a sender, then drain,
 * clear or stop draining on the test thread, and only then join. The last test checks that
 * separate event queue objects share one queue, whose worker is put back afterwards.
 */
#include "base/tests/finisheswithin.h"
#include "system/threading/eventqueue.h"
#include "system/threading/jobqueue.h"
#include "system/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Quelmarsh::Threading
{
namespace
{

using namespace std::chrono_literals;

// Generous bound for work another thread must finish; only reached on failure.
// Jobs run at once only on the draining thread, the one that made the worker.
class DrainerWorker : public Model::IQueueWorker
{
public:
    // The count goes up before the hook runs, so a hook that looks at it already sees this wake.
    void wake() override
    {
        ++wakes;
        if (onWake) onWake();
    }
    bool canRunNow() override { return isCurrentThread(drainer); }

    // Fixed when the worker is built and never written again, so sender threads can read it
    // without a lock.
    const ThreadId drainer = currentThreadId();
    // Atomic because sender threads raise it while the test thread polls it to learn that a job
    // was queued.
    std::atomic<int> wakes{0};
    // Not guarded, so it has to be set before another thread can wake the worker.
    std::function<void()> onWake;
};

// Drains on the calling thread until the flag is set.
void drainUntil(JobQueue& queue, const std::atomic<bool>& flag)
{
    // A steady clock, so a change of the system time neither cuts the wait short nor stretches it.
    const auto deadline = std::chrono::steady_clock::now() + Testing::kPatience;
    // Callers set the flag only after their send has returned, so the loop may go round again
    // after the job itself has run.
    while (!flag && std::chrono::steady_clock::now() < deadline)
    {
        queue.processAll();
        std::this_thread::sleep_for(1ms);
    }
}

// The worker answers that this thread may run jobs now, so send runs the job before it returns,
// answers true and wakes nobody.
TEST(JobQueue, SendOnTheDrainingThreadRunsInline)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    bool ran = false;
    EXPECT_TRUE(queue.send([&ran] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(queue.processOne(), 0u) << "nothing was queued";
    EXPECT_EQ(worker.wakes, 0);
}

// Without a worker there is no thread to hand the job to, so send runs it wherever it is called.
// The join orders the other thread's plain writes before the reads that follow.
TEST(JobQueue, SendWithoutWorkerRunsOnTheCallingThread)
{
    JobQueue queue;
    ThreadId ranOn = 0;
    bool answer = false;
    std::thread([&] { answer = queue.send([&ranOn] { ranOn = currentThreadId(); }); }).join();
    EXPECT_TRUE(answer);
    // Zero is the starting value, so anything else shows that the job ran.
    EXPECT_NE(ranOn, 0u);
    EXPECT_NE(ranOn, currentThreadId());
}

// A job queued by a running job must wait for the next drain; otherwise a job that posts itself
// again would keep processAll busy forever.
TEST(JobQueue, ProcessAllRunsOnlyTheJobsQueuedWhenItStarted)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    std::vector<int> ran;
    queue.post(
        [&]
        {
            ran.push_back(1);
            queue.post([&] { ran.push_back(4); });
        });
    queue.post([&] { ran.push_back(2); });
    queue.post([&] { ran.push_back(3); });
    // Post queues and wakes even on the draining thread, where a send would have run at once.
    EXPECT_EQ(worker.wakes, 3);

    queue.processAll();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // Runs job 4, which job 1 had queued, and answers that none are left; the call after it finds
    // the queue empty and answers 0 too.
    EXPECT_EQ(queue.processOne(), 0u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(queue.processOne(), 0u);
}

TEST(JobQueue, ProcessOneAnswersWhatIsLeftIncludingJobsQueuedMeanwhile)
{
    JobQueue queue;
    // Two jobs are queued and the first adds a third while it runs, so the answers go 2, 1, 0.
    queue.post([&] { queue.post([] {}); });
    queue.post([] {});
    EXPECT_EQ(queue.processOne(), 2u);
    EXPECT_EQ(queue.processOne(), 1u);
    EXPECT_EQ(queue.processOne(), 0u);
}

// The answer tells whether the job ran at once on the sender's thread, not whether it ran at all:
// here it does run, on the draining thread, and send still answers false.
TEST(JobQueue, BlockedSenderReturnsFalseOnceItsJobRan)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    std::atomic<bool> senderDone{false};
    ThreadId ranOn = 0;
    // Starts as true, so the false expected below can only come from send.
    bool answer = true;
    std::thread sender(
        [&]
        {
            answer = queue.send([&ranOn] { ranOn = currentThreadId(); });
            senderDone = true;
        });
    drainUntil(queue, senderDone);
    sender.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(ranOn, currentThreadId());
}

// The exception leaves through processOne on the draining thread and does not reach the sender,
// which must be released all the same or the join below would hang.
TEST(JobQueue, AThrowingJobReleasesItsSenderBeforeTheExceptionLeaves)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    std::atomic<bool> senderDone{false};
    bool answer = true;
    std::thread sender(
        [&]
        {
            answer = queue.send([] { throw std::runtime_error("job failed"); });
            senderDone = true;
        });
    bool thrown = false;
    const auto deadline = std::chrono::steady_clock::now() + Testing::kPatience;
    while (!thrown && std::chrono::steady_clock::now() < deadline)
    {
        // The sender may not have queued its job yet, so early rounds can find an empty queue; the
        // loop goes on until the exception shows up.
        try
        {
            queue.processOne();
        }
        catch (const std::runtime_error&)
        {
            thrown = true;
        }
        std::this_thread::sleep_for(1ms);
    }
    sender.join();
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(answer);
}

TEST(JobQueue, ClearDropsJobsUnrunAndReleasesWaitingSenders)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    std::atomic<bool> ran{false};
    std::atomic<bool> senderDone{false};
    bool answer = true;
    std::thread sender(
        [&]
        {
            answer = queue.send([&ran] { ran = true; });
            senderDone = true;
        });
    // Clearing before the job is queued would release nobody and leave the sender blocked, so the
    // test first waits for the wake its send causes.
    const auto deadline = std::chrono::steady_clock::now() + Testing::kPatience;
    while (worker.wakes == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    queue.clear();
    sender.join();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.processOne(), 0u);
}

TEST(JobQueue, NoLongerDrainedReleasesWaitingSendersAndRefusesNewOnes)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    std::atomic<bool> ran{false};
    // Each living copy of the job holds a reference, so a count of 1 later proves that the job was
    // destroyed and not just skipped.
    auto token = std::make_shared<int>(0);
    bool waitingAnswer = true;
    std::thread waiting([&] { waitingAnswer = queue.send([&ran, token] { ran = true; }); });
    const auto deadline = std::chrono::steady_clock::now() + Testing::kPatience;
    while (worker.wakes == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    bool postedRan = false;
    // Queued by post, with no sender waiting on it, so it has to survive the switch below.
    queue.post([&postedRan] { postedRan = true; });

    queue.setDrained(false);
    waiting.join();
    EXPECT_FALSE(waitingAnswer);
    EXPECT_EQ(token.use_count(), 1) << "the waiting sender's job was dropped";
    EXPECT_FALSE(queue.isDrained());

    bool lateAnswer = true;
    // Nobody drains now, so this send must be refused at once; if it waited, the join would never
    // return.
    std::thread([&] { lateAnswer = queue.send([&ran] { ran = true; }); }).join();
    EXPECT_FALSE(lateAnswer);
    EXPECT_TRUE(queue.send([] {})) << "the draining thread still runs its own at once";

    // Posted jobs stayed; only the senders' jobs are gone.
    queue.processAll();
    EXPECT_TRUE(postedRan);
    EXPECT_FALSE(ran);

    // Turning draining back on restores the blocking send: the new job is queued and run by
    // drainUntil instead of being refused.
    queue.setDrained(true);
    std::atomic<bool> senderDone{false};
    bool answer = true;
    std::thread sender(
        [&]
        {
            answer = queue.send([&ran] { ran = true; });
            senderDone = true;
        });
    drainUntil(queue, senderDone);
    sender.join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(ran) << "drained again, a sender waits for its job to run";
}

TEST(JobQueue, DestructionDestroysQueuedJobsUnrun)
{
    // The count is 2 while the queued job holds its copy, and drops to 1 once the queue has
    // destroyed the job.
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        JobQueue queue;
        queue.post([token, &ran] { ran = true; });
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(ran);
}

// Another thread must get through the queue's lock while the caller is inside a job
// or a wake; with the lock held there, it would not.
bool otherThreadGetsThrough(JobQueue& queue)
{
    // The async policy forces a thread of its own. A deferred call would not run the post at all,
    // and wait_for would not answer ready.
    auto other = std::async(std::launch::async, [&queue] { queue.post([] {}); });
    return other.wait_for(Testing::kPatience) == std::future_status::ready;
}

TEST(JobQueue, HoldsNoLockWhileAJobRunsOrTheWorkerWakes)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    bool duringWake = false;
    std::atomic<bool> asked{false};
    worker.onWake = [&]
    {
        // The helper's own post wakes the worker again, on the other thread. Without this flag,
        // that wake would call the helper once more, and so on.
        if (!asked.exchange(true)) // only the first wake asks
            duringWake = otherThreadGetsThrough(queue);
    };
    queue.post([] {});
    EXPECT_TRUE(duringWake);

    bool duringJob = false;
    queue.post([&] { duringJob = otherThreadGetsThrough(queue); });
    queue.processAll();
    EXPECT_TRUE(duringJob);
    // The helper posted one more job while processAll was running, and that job is still queued
    // here.
    queue.clear();
}

// Puts back the event queue's worker.
struct EventQueueWorkerGuard
{
    ~EventQueueWorkerGuard() { EventQueue::jobQueue().setWorker(saved); }
    // Read as the guard is built, so the guard has to come before the test's first setWorker.
    Model::IQueueWorker* saved = EventQueue::jobQueue().worker();
};

TEST(EventQueue, ForwardsToTheOneSharedQueue)
{
    EventQueueWorkerGuard restore;
    EventQueue::jobQueue().setWorker(nullptr);
    EventQueue first;
    EventQueue second;
    EXPECT_FALSE(first.isEventThread()) << "no worker";

    DrainerWorker worker;
    EventQueue::jobQueue().setWorker(&worker);
    EXPECT_TRUE(first.isEventThread());
    bool otherIsEventThread = true;
    std::thread([&] { otherIsEventThread = second.isEventThread(); }).join();
    EXPECT_FALSE(otherIsEventThread);

    std::vector<int> ran;
    // Posted through two objects but drained from the one shared queue, in the order they were
    // posted.
    first.post([&] { ran.push_back(1); });
    second.post([&] { ran.push_back(2); });
    EventQueue::jobQueue().processAll();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // Run at once: the event queue took the job and destroyed it afterwards.
    auto token = std::make_shared<int>(0);
    // Kept in a named variable so that the test can look at it after the call. A move on its own
    // changes nothing; the job is empty afterwards because send took it over.
    Model::Job job = [token, &ran] { ran.push_back(3); };
    EXPECT_TRUE(first.send(std::move(job)));
    EXPECT_FALSE(job);
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(ran.back(), 3);
}

} // namespace
} // namespace Quelmarsh::Threading
