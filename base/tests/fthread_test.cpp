/*
 * Runs the thread wrapper through start, join, naming, priority, self-deletion and observer
 * events, then checks the millisecond sleep and the exception dumper's fixed report. Most tests
 * hand a lambda to a small thread subclass whose run calls it, so the body executes on the started
 * thread and stores what it saw in captured locals. Names and scheduling values are plain
 * variables and are read only after join has returned, which orders the write before the read.
 * Where the object deletes itself, join is no longer possible and a semaphore reports the end
 * instead.
 */
#include "base/exceptiondumper.h"
#include "base/fthread.h"
#include "base/machsemaphore.h"
#include "base/threadobserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Base::Thread
{
namespace
{

using namespace std::chrono_literals;

// Passes the thread object to the callable, so a lambda can query or even delete the very thread
// it runs on.
class BodyThread : public FThread
{
public:
    BodyThread(const char8* name, std::function<int32(BodyThread&)> body)
        : FThread(name), body(std::move(body))
    {
    }
    int32 run() override { return body(*this); }

private:
    // Owned by the object: deleting the thread from inside the body destroys the closure and its
    // captures as well.
    std::function<int32(BodyThread&)> body;
};

std::string currentThreadName()
{
    // Linux thread names take at most 15 bytes and a terminator, so nothing is cut here. Zeroed so
    // that the result is empty if no name is written.
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

struct SchedulingSeen
{
    // -1 matches no expected row, so a body that never ran cannot pass as SCHED_OTHER with
    // priority 0.
    int policy = -1;
    int priority = -1;
};

// Asks about the calling thread, so it has to be called inside the body under test.
SchedulingSeen currentScheduling()
{
    SchedulingSeen seen;
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &seen.policy, &parameters);
    seen.priority = parameters.sched_priority;
    return seen;
}

// Whether this process may use real-time scheduling at all.
bool realTimeAllowed()
{
    // The probe changes the scheduling of a throwaway thread, which leaves the test's own thread
    // as it was. The join makes the plain bool readable afterwards.
    bool allowed = false;
    std::thread(
        [&]
        {
            sched_param parameters{};
            parameters.sched_priority = 35;
            allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
        })
        .join();
    return allowed;
}

TEST(FThread, JoinOfANeverStartedThreadAnswersTrueAtOnce)
{
    // The closure never runs. With no thread behind the object, join has nothing to wait for, and
    // setPriority answers false.
    BodyThread thread("never", [](BodyThread&) { return 0; });
    EXPECT_TRUE(thread.join(-1));
    EXPECT_FALSE(thread.setPriority(1));
    EXPECT_FALSE(thread.isCurrentThread());
}

TEST(FThread, JoinTwiceAfterStartAnswersTrueBothTimes)
{
    std::atomic<bool> wasCurrent{false};
    BodyThread thread("twice",
                      [&](BodyThread& self)
                      {
                          // Taken on the started thread, where the answer is true; the same
                          // question from the test's thread at the end gives false.
                          wasCurrent = self.isCurrentThread();
                          return 7;
                      });
    ASSERT_EQ(0, thread.start());
    EXPECT_TRUE(thread.join(-1));
    // The thread has already been joined here, so the second call must answer from remembered
    // state and not join the handle again.
    EXPECT_TRUE(thread.join(-1));
    EXPECT_TRUE(wasCurrent.load());
    EXPECT_FALSE(thread.isCurrentThread());
}

TEST(FThread, ARunThatDeletesItsOwnObjectRunsToItsEnd)
{
    MachSemaphore finished(0);
    std::atomic<bool> reachedEnd{false};
    auto* thread = new BodyThread("self-deleting",
                                  [&](BodyThread& self)
                                  {
                                      // The closure dies with the object: keep what the rest of the run
                                      // needs.
                                      std::atomic<bool>* end = &reachedEnd;
                                      MachSemaphore* done = &finished;
                                      // From here on self, the closure and its captures are gone.
                                      // Only end and done may be used, because they live on the
                                      // thread's own stack.
                                      delete &self;
                                      // Keeps the thread running well past the deletion before it
                                      // reports its end.
                                      std::this_thread::sleep_for(20ms);
                                      *end = true;
                                      // Comes after the flag is set, because the test reads the
                                      // flag as soon as the wait returns.
                                      done->signal(1);
                                      return 0;
                                  });
    // Once started, the object may be deleted at any moment, so the pointer is not used again and
    // the semaphore replaces join.
    ASSERT_EQ(0, thread->start());
    // The wait is bounded, so a body that never reaches its end fails the test and does not hang
    // it.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(reachedEnd.load());
}

TEST(FThread, NamesItselfCutTo15BytesAndKeepsTheInheritedNameWhenEmpty)
{
    struct Case
    {
        const char8* name;
        std::string expected;
    };
    // A new Linux thread takes over the name of its creator, so an empty or null name must leave
    // this one in place.
    const std::string inherited = currentThreadName();
    // In the second row "VH " takes 3 bytes and "Database " 9 more, which leaves 3 of the 15 for
    // "Loo".
    const Case cases[] = {
        {"Short", "Short"},
        {"VH Database Lookup Childs", "VH Database Loo"},
        {"", inherited},
        {nullptr, inherited},
    };
    for (const Case& entry : cases)
    {
        std::string seen;
        BodyThread thread(entry.name,
                          [&](BodyThread&)
                          {
                              seen = currentThreadName();
                              return 0;
                          });
        ASSERT_EQ(0, thread.start());
        ASSERT_TRUE(thread.join(-1));
        EXPECT_EQ(entry.expected, seen) << (entry.name ? entry.name : "(null)");
    }
}

TEST(FThread, PriorityLevelsMapToTheSchedulingTable)
{
    const bool realTime = realTimeAllowed();
    struct Case
    {
        int32 level;
        int policy;
        int priority;
    };
    // Levels 9, 0 and 1 stay with the normal scheduler. Levels 3 and 5 ask for round robin at 35
    // and 48; where the process may not use it, start must still succeed and leave the thread at
    // SCHED_OTHER with priority 0.
    const Case cases[] = {
        {9, SCHED_OTHER, 0},
        {0, SCHED_OTHER, 0},
        {1, SCHED_OTHER, 0},
        {3, realTime ? SCHED_RR : SCHED_OTHER, realTime ? 35 : 0},
        {5, realTime ? SCHED_RR : SCHED_OTHER, realTime ? 48 : 0},
    };
    for (const Case& entry : cases)
    {
        SchedulingSeen seen;
        BodyThread thread("priority",
                          [&](BodyThread&)
                          {
                              seen = currentScheduling();
                              return 0;
                          });
        thread.setPriority(entry.level); // before start: applied by start
        ASSERT_EQ(0, thread.start());
        ASSERT_TRUE(thread.join(-1));
        EXPECT_EQ(entry.policy, seen.policy) << "level " << entry.level;
        EXPECT_EQ(entry.priority, seen.priority) << "level " << entry.level;
    }
}

TEST(FThread, SetPriorityOnARunningThreadAnswersTrue)
{
    MachSemaphore go(0);
    BodyThread thread("running",
                      [&](BodyThread&)
                      {
                          // Holds the body here so that the thread is still alive during the calls
                          // below.
                          go.wait(-1);
                          return 0;
                      });
    ASSERT_EQ(0, thread.start());
    // Level 9 maps to SCHED_OTHER, so this needs no real-time permission.
    EXPECT_TRUE(thread.setPriority(9));
    EXPECT_TRUE(thread.applyAffinity());
    // Must come before the join, since the body does not return until it is signalled.
    go.signal(1);
    EXPECT_TRUE(thread.join(-1));
}

TEST(FThread, ObserverHearsOfConstructionAndDestruction)
{
    struct Recorder : IThreadObserver
    {
        void threadCreated(FThreadBase* thread) override { events.push_back({true, thread}); }
        void threadDestroyed(FThreadBase* thread) override { events.push_back({false, thread}); }
        std::vector<std::pair<bool, FThreadBase*>> events;
    } recorder;
    setThreadObserver(&recorder);
    // Kept for comparison only; the object is gone when the events are checked, so it is never
    // dereferenced.
    FThreadBase* address = nullptr;
    {
        // Never started: both events come from the constructor and the destructor alone.
        BodyThread thread("observed", [](BodyThread&) { return 0; });
        address = &thread;
    }
    // The recorder is a local, so it has to be unregistered before it goes out of scope.
    setThreadObserver(nullptr);
    ASSERT_EQ(2u, recorder.events.size());
    EXPECT_EQ(std::make_pair(true, address), recorder.events[0]);
    EXPECT_EQ(std::make_pair(false, address), recorder.events[1]);
}

TEST(SleepMs, ZeroReturnsAtOnceAndATimeIsSlept)
{
    auto begin = std::chrono::steady_clock::now();
    sleepMs(0);
    // The upper bound is loose to allow for a busy machine, while the lower bound below is the
    // full 30 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    begin = std::chrono::steady_clock::now();
    sleepMs(30);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 30ms);
}

TEST(ExceptionDumper, ReportsThatItIsNotImplemented)
{
    Exception::ExceptionDumper dumper(String("context"));
    Exception::ExceptionReport report = dumper.dump();
    // Status 0 does not mean that something was dumped: name and call stack stay empty, and only
    // the description tells.
    EXPECT_EQ(0, report.status);
    EXPECT_TRUE(report.exceptionName.isEmpty());
    EXPECT_TRUE(report.callStack.isEmpty());
    EXPECT_STREQ("not implemented", report.description.text8());
    EXPECT_TRUE(setTaskForegroundPolicy());
}

} // namespace
} // namespace Quelmarsh::Base::Thread
