/*
 * Checks the semaphore, mutex, sleep, thread identity and thread wrappers with real threads. Where
 * a test has to look at a running thread, its job waits on a semaphore until the test has finished
 * looking, so that signal must come before the join. Elapsed times are checked only against lower
 * limits a little under the requested time, so a slow machine can't fail them. Plain variables
 * written by a job are read only after a join or a semaphore wait, which orders the accesses.
 */
#include "base/tests/finisheswithin.h"
#include "system/threading/mutex.h"
#include "system/threading/semaphore.h"
#include "system/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>

namespace Quelmarsh::Threading
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Time for another thread to reach a wait; generous for machines with two cores.
TEST(Semaphore, CountsUnits)
{
    // A wait of 0 never blocks: it takes a unit if there is one and otherwise fails. Two units
    // therefore allow exactly two waits.
    auto semaphore = Semaphore::create(2);
    ASSERT_TRUE(semaphore);
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_TRUE(semaphore->wait(0));
    EXPECT_FALSE(semaphore->wait(0));

    // Zero and negative amounts add nothing.
    semaphore->signal(0);
    semaphore->signal(-3);
    EXPECT_FALSE(semaphore->wait(0));

    semaphore->signal(2);
    EXPECT_TRUE(semaphore->wait(0));
    // One of the two new units is still left, so the endless wait returns at once.
    EXPECT_TRUE(semaphore->wait(kWaitForever));
    EXPECT_FALSE(semaphore->wait(0));
    // A negative start still creates a semaphore, but one with no unit to take.
    EXPECT_FALSE(Semaphore::create(-5)->wait(0));
}

TEST(Semaphore, TimedWaitRunsOutAndSignalFromAnotherThreadWakes)
{
    auto semaphore = Semaphore::create(0);
    const auto before = Clock::now();
    EXPECT_FALSE(semaphore->wait(50));
    EXPECT_GE(Clock::now() - before, 45ms);

    std::thread signaller(
        [&]
        {
            std::this_thread::sleep_for(50ms);
            semaphore->signal(1);
        });
    // The limit is far above the 50 ms of the other thread; it only turns a lost signal into a
    // failure instead of a hang.
    EXPECT_TRUE(semaphore->wait(10000));
    signaller.join();
}

TEST(Mutex, IsRecursive)
{
    auto mutex = Mutex::create();
    ASSERT_TRUE(mutex);
    mutex->lock();
    mutex->lock();
    std::atomic<bool> otherHasIt{false};
    std::thread other(
        [&]
        {
            mutex->lock();
            otherHasIt = true;
            mutex->unlock();
        });
    mutex->unlock();
    // Gives the other thread time to reach its lock. If it is slower than that, the check below
    // proves less but does not fail wrongly.
    std::this_thread::sleep_for(Testing::kSettle);
    EXPECT_FALSE(otherHasIt) << "one unlock of two must keep the mutex";
    mutex->unlock();
    other.join();
    EXPECT_TRUE(otherHasIt);
}

TEST(Sleep, ZeroReturnsAndAPositiveTimePasses)
{
    Threading::sleep(0);
    const auto before = Clock::now();
    Threading::sleep(30);
    EXPECT_GE(Clock::now() - before, 25ms);
}

TEST(ThreadIdentity, DiffersBetweenThreads)
{
    const ThreadId mine = currentThreadId();
    EXPECT_TRUE(isCurrentThread(mine));
    ThreadId other = 0;
    // Starts with the failing value, so the check passes only if the other thread really stored
    // its answer.
    bool otherIsMine = true;
    std::thread(
        [&]
        {
            other = currentThreadId();
            otherIsMine = isCurrentThread(mine);
        })
        .join();
    EXPECT_NE(other, mine);
    EXPECT_FALSE(otherIsMine);
}

// Whether a thread of this process carries the name (as tools see it).
bool someThreadIsNamed(const std::string& name)
{
    // Linux keeps one folder per thread here, and its comm file holds the name and a line end,
    // which getline drops.
    DIR* tasks = opendir("/proc/self/task");
    bool found = false;
    while (dirent* entry = tasks ? readdir(tasks) : nullptr)
    {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        // A thread may end between the listing and the opening of its file; the read then fails
        // and the entry is passed over.
        if (std::getline(comm, line) && line == name) found = true;
    }
    if (tasks) closedir(tasks);
    return found;
}

TEST(Thread, StartReturnsWithTheNameSetAndCutTo15Bytes)
{
    auto release = Semaphore::create(0);
    const std::string name = "qmNamedWorkerThread";
    // The job waits so that the thread, and with it the name, still exists when the test looks.
    auto thread = Thread::create(name.c_str(), name.size(), [&] { release->wait(kWaitForever); });
    ASSERT_TRUE(thread);
    thread->start();
    // There is no pause after start, so the name must be set before start returns. Linux holds 16
    // bytes with the closing zero, which leaves 15 of these 19.
    EXPECT_TRUE(someThreadIsNamed("qmNamedWorkerTh"));
    release->signal(1);
    thread->join();
    thread->join(); // nothing left to wait for
}

TEST(Thread, NameIsNotCutInsideACharacter)
{
    auto release = Semaphore::create(0);
    const std::string name = "qmWorker\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // 8 + 4 two-byte characters
    auto thread = Thread::create(name.c_str(), name.size(), [&] { release->wait(kWaitForever); });
    thread->start();
    // The name has 16 bytes. A cut at 15 would split the fourth two-byte character, so the name
    // ends after the third, at 8 + 6 = 14 bytes.
    EXPECT_TRUE(someThreadIsNamed("qmWorker\xC3\xA9\xC3\xA9\xC3\xA9"));
    release->signal(1);
    thread->join();
}

TEST(Thread, JoinWaitsForTheJob)
{
    std::atomic<bool> done{false};
    auto thread = Thread::create("qmJoin", 6,
                                 [&]
                                 {
                                     // The delay makes a join that returns too early show up as a
                                     // false flag.
                                     std::this_thread::sleep_for(50ms);
                                     done = true;
                                 });
    thread->start();
    thread->join();
    EXPECT_TRUE(done);
}

TEST(Thread, AJobThatDestroysItsOwnThreadEndsCleanly)
{
    std::unique_ptr<Thread> thread;
    auto finished = Semaphore::create(0);
    std::atomic<bool> ranAfterDestroy{false};
    thread = Thread::create("qmSelfDestroy", 13,
                            [&thread, &finished, &ranAfterDestroy]
                            {
                                // Destroys the Thread object from within its own job. The
                                // destructor can't wait for this thread to end, and the job still
                                // uses its captures afterwards, so they must outlive the object.
                                thread.reset();
                                ranAfterDestroy = true;
                                finished->signal(1);
                            });
    thread->start();
    // Takes the place of join, as there is no Thread object left to join. The limit ends the test
    // if the job never gets this far.
    ASSERT_TRUE(finished->wait(10000));
    EXPECT_TRUE(ranAfterDestroy);
    EXPECT_EQ(thread, nullptr);
}

TEST(Thread, DestroyedBeforeStartNeverRunsItsJob)
{
    // Shared with the job, so the flag would stay alive even if the job did run late.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto thread = Thread::create("qmNeverStarted", 14, [ran] { *ran = true; });
    ASSERT_TRUE(thread);
    thread->join(); // not started: nothing to wait for
    thread.reset();
    std::this_thread::sleep_for(Testing::kSettle);
    EXPECT_FALSE(*ran);
}

// Reads the scheduling of the thread that runs the job, after the test set it.
struct Scheduling
{
    // Neither default is a value the tests accept, so a job that failed to read its scheduling is
    // noticed.
    int policy = -1;
    int priority = -1;
};

Scheduling schedulingAfter(int32 level, int32& result)
{
    auto go = Semaphore::create(0);
    Scheduling seen;
    auto thread = Thread::create("qmPriority", 10,
                                 [&]
                                 {
                                     // Holds the job back until setPriority has returned, so it
                                     // reads the settings after the change and not those it
                                     // started with.
                                     go->wait(kWaitForever);
                                     sched_param parameters{};
                                     pthread_getschedparam(pthread_self(), &seen.policy, &parameters);
                                     seen.priority = parameters.sched_priority;
                                 });
    thread->start();
    result = thread->setPriority(level);
    go->signal(1);
    thread->join();
    return seen;
}

TEST(Thread, PrioritiesLinuxRefusesKeepTheDefault)
{
    // The call reports 0 although nothing changes: SCHED_OTHER allows no static priority but 0 on
    // Linux.
    for (const int32 level : {0, 1, 7})
    {
        int32 result = -1;
        const Scheduling seen = schedulingAfter(level, result);
        EXPECT_EQ(result, 0) << level;
        EXPECT_EQ(seen.policy, SCHED_OTHER) << level;
        EXPECT_EQ(seen.priority, 0) << level;
    }
}

TEST(Thread, Level2IsRoundRobin35OrTheDefaultWhenRefused)
{
    int32 result = -1;
    const Scheduling seen = schedulingAfter(2, result);
    EXPECT_EQ(result, 0);
    // Round robin scheduling needs a privilege or a resource limit that test machines often lack,
    // so either outcome passes. A mixture, such as SCHED_RR with another priority, does not.
    const bool granted = seen.policy == SCHED_RR && seen.priority == 35;
    const bool refused = seen.policy == SCHED_OTHER && seen.priority == 0;
    EXPECT_TRUE(granted || refused) << seen.policy << " " << seen.priority;
}

TEST(Thread, AffinityIsAcceptedAndIgnored)
{
    auto thread = Thread::create("qmAffinity", 10, [] {});
    // Asked before the start; both values must be accepted, and the thread must still run and end
    // normally.
    EXPECT_EQ(thread->setAffinity(0), 0);
    EXPECT_EQ(thread->setAffinity(7), 0);
    thread->start();
    thread->join();
    auto viaInterface = createThread("qmInterface", 11, [] {});
    ASSERT_TRUE(viaInterface);
    viaInterface->start();
    viaInterface->join();
}

} // namespace
} // namespace Quelmarsh::Threading
