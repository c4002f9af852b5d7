/*
 * Checks what one timer tick delivers and in which order, and what the job queue does once the
 * timer is gone. The tick tests call UpdateTimer::flushPending directly, while the timer tests
 * build a real UpdateTimer and run the main run loop on the test's own thread, with a watchdog
 * thread to stop it. The update handler, messenger and job queue are shared by the whole process,
 * so the tests that post jobs begin with an EventQueueStateGuard.
 */
#include "base/tests/finisheswithin.h"
#include "framework/services/tests/eventqueuestateguard.h"
#include "framework/services/updatetimer.h"

#include "base/platform/runloop.h"
#include "base/updatehandler.h"
#include "framework/services/eventqueueworker.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "framework/services/updatehandlerinterface.h"
#include "system/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace std::chrono_literals;
using Platform::RunLoop;
using Testing::EventQueueStateGuard;

// Only reached when a test fails.
using Log = std::vector<std::string>;

// Records the change notices of the objects it follows, by the name it gave them.
class NoticeRecorder : public FObject
{
public:
    NoticeRecorder(Log& log) : log(log) {}
    void follow(FObject& subject, const char* name)
    {
        names.push_back({&subject, name});
        subject.addDependent(this);
    }
    // Detaches the recorder and drops notices still queued for its subjects. A test calls it
    // before its local objects go, since the shared update handler outlives them.
    void unfollowAll()
    {
        for (auto& [subject, name] : names)
        {
            subject->removeDependent(this);
            UpdateHandler::instance()->cancelUpdates(subject);
        }
    }
    void update(FUnknown* changed, int32) override
    {
        // Both sides are compared as FUnknown pointers, because the same object can have a
        // different address when seen as FObject.
        for (auto& [subject, name] : names)
            if (static_cast<FUnknown*>(subject) == changed) log.push_back(name);
    }

private:
    Log& log;
    std::vector<std::pair<FObject*, std::string>> names;
};

// A posted message's receiver that defers a notice of another object.
class DeferringReceiver : public CmObject
{
public:
    DeferringReceiver(Log& log, FObject& toDefer) : log(log), toDefer(toDefer) {}
    int32 notify(FMessage*) override
    {
        log.push_back("message");
        // Runs in the middle of a tick, so the notice can reach the log in that same tick only if
        // notices are delivered again after the messages.
        toDefer.deferUpdate();
        return 1;
    }

private:
    Log& log;
    FObject& toDefer;
};

TEST(UpdateTimerTick, DeliversNoticesMessagesNoticesThenJobs)
{
    EventQueueStateGuard restore;
    ASSERT_NE(UpdateHandler::instance(), nullptr);
    ASSERT_NE(gMessenger, nullptr);
    Log log;
    FObject before;
    FObject deferredByHandler;
    NoticeRecorder recorder(log);
    recorder.follow(before, "deferred before the tick");
    recorder.follow(deferredByHandler, "deferred by the message handler");
    DeferringReceiver receiver(log, deferredByHandler);

    // Posted in the reverse of the expected order: job, message, notice. The order in the log
    // therefore comes from the tick and not from the order of posting.
    getGlobalJobQueue().post([&log] { log.push_back("job"); });
    gMessenger->post(&receiver, new FMessage("Tick"), false, 0);
    before.deferUpdate();

    UpdateTimer::flushPending();
    EXPECT_EQ(log, (Log{"deferred before the tick", "message", "deferred by the message handler", "job"}));

    log.clear();
    getGlobalJobQueue().post([&log] { log.push_back("job"); });
    UpdateTimer::flushPending(false);
    EXPECT_TRUE(log.empty()) << "the job step was left out";
    recorder.unfollowAll();
}

TEST(UpdateTimerTick, AJobThatPostsItselfAgainRunsOncePerTick)
{
    EventQueueStateGuard restore;
    int runs = 0;
    std::function<void()> idleStep;
    idleStep = [&]
    {
        ++runs;
        // The new job is queued while the tick is running jobs. A tick that went on until the
        // queue was empty would never return here; runs rises by exactly one per flush instead.
        getGlobalJobQueue().post([&idleStep] { idleStep(); });
    };
    getGlobalJobQueue().post([&idleStep] { idleStep(); });
    UpdateTimer::flushPending();
    EXPECT_EQ(runs, 1);
    UpdateTimer::flushPending();
    EXPECT_EQ(runs, 2);
}

TEST(UpdateHandlerInterface, AnswersTheHubWithAReference)
{
    UpdateHandler* hub = UpdateHandler::instance();
    ASSERT_NE(hub, nullptr);
    const int32 before = hub->getRefCount();
    IUpdateHandler* handler = getUpdateHandlerInterface();
    EXPECT_EQ(handler, static_cast<IUpdateHandler*>(hub));
    // The getter adds a reference for its caller, which the release below gives back.
    EXPECT_EQ(hub->getRefCount(), before + 1);
    handler->release();
}

// Jobs run at once only on the thread that made the worker (the test's).
class TimerTestWorker : public Model::IQueueWorker
{
public:
    // The count is atomic because a sending thread can raise it while the test's thread polls it.
    void wake() override { ++wakes; }
    bool canRunNow() override { return Threading::isCurrentThread(owner); }
    const Threading::ThreadId owner = Threading::currentThreadId();
    std::atomic<int> wakes{0};
};

// Runs the main run loop on the test's thread until stopped or the patience is out.
void runMainLoop(std::chrono::steady_clock::duration limit = Testing::kPatience)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog(
        [&]
        {
            std::unique_lock lock(mutex);
            // False means the limit passed with done still unset; only then does the watchdog stop
            // the loop itself.
            if (!finished.wait_for(lock, limit, [&] { return done; })) RunLoop::main().stop();
        });
    EXPECT_TRUE(RunLoop::main().run());
    {
        // Setting done under the mutex keeps the watchdog from missing the wake-up between its
        // check and its sleep. It uses these locals by reference, so it is joined before they go.
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
}

TEST(UpdateTimer, FirstTickComesOneIntervalAfterCreation)
{
    EventQueueStateGuard restore;
    // Read before the timer is built, so the measured span can only be longer than the real delay
    // and the lower bound below stays valid.
    const auto created = std::chrono::steady_clock::now();
    auto timer = std::make_unique<UpdateTimer>();
    ASSERT_TRUE(timer->isTicking());
    std::chrono::steady_clock::time_point ranAt{};
    getGlobalJobQueue().post(
        [&ranAt]
        {
            ranAt = std::chrono::steady_clock::now();
            RunLoop::main().stop();
        });
    runMainLoop();
    timer.reset(); // the loop has stopped: no firing is under way
    ASSERT_NE(ranAt, std::chrono::steady_clock::time_point{}) << "no tick came";
    EXPECT_GE(ranAt - created, 120ms);
}

TEST(UpdateTimer, OnceDestroyedNothingRunsAndSendersAreNotKeptWaiting)
{
    EventQueueStateGuard restore;
    TimerTestWorker worker;
    getGlobalJobQueue().setWorker(&worker);
    auto timer = std::make_unique<UpdateTimer>();
    ASSERT_TRUE(timer->isTicking());

    // A sender already waiting when the timer goes is released.
    auto waiting = std::async(std::launch::async, [] { return getGlobalJobQueue().send([] {}); });
    const auto deadline = std::chrono::steady_clock::now() + Testing::kPatience;
    // Waits until the sender has queued its job and woken the worker. Resetting the timer earlier
    // could test a late sender instead of a waiting one.
    while (worker.wakes == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    timer.reset();
    ASSERT_EQ(waiting.wait_for(Testing::kPatience), std::future_status::ready);
    EXPECT_FALSE(waiting.get());

    bool ran = false;
    getGlobalJobQueue().post([&ran] { ran = true; });
    auto late =
        std::async(std::launch::async, [&ran] { return getGlobalJobQueue().send([&ran] { ran = true; }); });
    ASSERT_EQ(late.wait_for(Testing::kPatience), std::future_status::ready);
    EXPECT_FALSE(late.get());

    // No job stops the loop this time, so the watchdog ends it after three intervals, time enough
    // for a surviving timer to run one of the jobs.
    runMainLoop(3 * std::chrono::milliseconds(UpdateTimer::kIntervalMs));
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace Quelmarsh
