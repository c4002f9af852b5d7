/*
 * Drives the count-down and the client callbacks of a context without a main loop or real waiting.
 * Each test calls the context as a connecting or leaving client would, drains the job queue by
 * hand and compares the logged lines. A step posts at most one successor, so a drain moves a chain
 * on by one step and the tests measure time in drains. Taking the recorder's texts empties it, so
 * a check covers just the lines logged since the one before.
 */
#include "framework/services/ilogwriter.h"
#include "framework/services/testing/linerecorder.h"
#include "server/app/contextcallbacks.h"
#include "server/app/serverwatchers.h"
#include "server/app/zentromecontext.h"
#include "system/tests/fs_testsupport.h"
#include "system/threading/eventqueue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Quelmarsh::Zentrome
{
namespace countdowntest
{
namespace
{

// Whole lines are compared, so these must match the texts that countDownStop logs to the letter,
// line ends included.
const std::string kReached = "countDownStop - reached 0\n";
const std::string kRestart = "countDownStop - mediaBackend->factorySetupDone = false ... restart countDown\n";
const std::string kCancelled = "countDownStop - cancelShutdown\n";

// A context whose start-up found no module, so it has its logger and no backend; the
// count-down steps are run by draining the event queue by hand, one drain a tick.
class CountDownWorld : public testing::Test
{
protected:
    CountDownWorld()
    {
        context->startup();
        context->logger()->setNextLogger(&log, false, false);
        setContextCallbacks(*context, switches);
        // The start-up's own lines are dropped here, so a test begins with an empty recorder.
        log.takeTexts();
    }
    ~CountDownWorld() override
    {
        // A waiting step holds a reference to the context, so the queue is emptied before the
        // context is released.
        Threading::EventQueue::jobQueue().clear();
        // The recorder is a member of this fixture, so the logger must let go of it before it is
        // destroyed.
        context->logger()->setNextLogger(nullptr, false, false);
        context->release();
    }

    static void drain() { Threading::EventQueue::jobQueue().processAll(); }
    // Drains until a line is logged; the number of drains, or 0 when none came in the limit.
    int drainsUntilLogged(int limit = 1000)
    {
        // Steps on the way down log nothing, so the count tells how far a chain was from zero: one
        // whose next step is 139 logs at the 140th drain.
        for (int drains = 1; drains <= limit; ++drains)
        {
            drain();
            if (!log.takeTexts().empty()) return drains;
        }
        return 0;
    }
    static bool queueIsEmpty() { return Threading::EventQueue::jobQueue().processOne() == 0; }

    // The order of these members matters: the environment must point into the temporary folder
    // before the context is created.
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment data{"XDG_DATA_HOME", home / "data"};
    ServerSwitches switches;
    ZentromeContext* context = new ZentromeContext({home / "none/Contents/Linux/zentrome", {}});
    Quelmarsh::Testing::LineRecorder log;
};

TEST_F(CountDownWorld, OneStepATickUntilZeroThenCountingStartsAgainWithoutAFinishedSetUp)
{
    EXPECT_TRUE(context->onLastClientDisconnected(false));
    EXPECT_EQ(log.takeTexts(), std::vector<std::string>{"ZentromeContext.onLastClientDisconnected "
                                                        "[keepRunning = false] [askOnly = false] \n"});
    // Drain n runs step 150 - n, so the loop covers steps 149 to 1 and the drain after it runs
    // step 0. With no backend neither reason to stop holds, so that step sets the count back to
    // 150 and posts 149.
    for (int tick = 1; tick < kCountDownSteps; ++tick)
        drain();
    EXPECT_TRUE(log.takeTexts().empty()) << "no step logs on the way down";
    drain();
    EXPECT_EQ(log.takeTexts(), (std::vector<std::string>{kReached, kRestart}));
    EXPECT_EQ(drainsUntilLogged(), kCountDownSteps) << "the restart counts 150 ticks again";
}

TEST_F(CountDownWorld, AConnectionEndsTheChainAtItsNextStepAndTheNextLastClientRestartsIt)
{
    context->onLastClientDisconnected(false);
    for (int tick = 0; tick < 10; ++tick)
        drain();
    // Connecting does not take the waiting step off the queue. Step 139 still runs at the next
    // drain, finds the flag set, logs that and posts nothing.
    EXPECT_TRUE(context->onClientConnected());
    log.takeTexts();
    drain();
    EXPECT_EQ(log.takeTexts(), std::vector<std::string>{kCancelled});
    EXPECT_TRUE(queueIsEmpty()) << "the chain has ended";

    // The new chain counts from the top rather than from where the old one ended, and it gets to
    // zero only because the cancel flag is clear again.
    context->onLastClientDisconnected(false);
    log.takeTexts();
    EXPECT_EQ(drainsUntilLogged(), kCountDownSteps);
}

TEST_F(CountDownWorld, ASecondLastClientStartsASecondChainThatReachesItsOwnZero)
{
    context->onLastClientDisconnected(false);
    for (int tick = 0; tick < 10; ++tick)
        drain();
    context->onLastClientDisconnected(false);
    log.takeTexts();
    // The first chain is 10 steps ahead, so it reaches zero after 140 drains and the second one 10
    // drains later.
    EXPECT_EQ(drainsUntilLogged(), kCountDownSteps - 10);
    EXPECT_EQ(drainsUntilLogged(), 10);
}

TEST_F(CountDownWorld, KeepRunningOrAskOnlyStartsNothingAndAnswersWhetherTheServerWouldStop)
{
    // The row with both switches false is left out because that call starts a chain, which the
    // tests above cover.
    const struct
    {
        bool keepRunning;
        bool askOnly;
        bool answer;
        const char* logged;
    } cases[] = {
        {false, true, true, "[keepRunning = false] [askOnly = true] \n"},
        {true, false, false, "[keepRunning = true] [askOnly = false] \n"},
        {true, true, false, "[keepRunning = true] [askOnly = true] \n"},
    };
    for (const auto& row : cases)
    {
        switches.keepRunning = row.keepRunning;
        EXPECT_EQ(context->onLastClientDisconnected(row.askOnly), row.answer) << row.logged;
        EXPECT_EQ(log.takeTexts(),
                  std::vector<std::string>{std::string("ZentromeContext.onLastClientDisconnected ") + row.logged});
        EXPECT_TRUE(queueIsEmpty()) << row.logged;
    }
}

TEST_F(CountDownWorld, TheSelfTestAnswersTheSwitch)
{
    switches.testPerformance = true;
    EXPECT_TRUE(context->onRunSelfTest());
    switches.testPerformance = false;
    EXPECT_FALSE(context->onRunSelfTest());
    EXPECT_EQ(log.takeTexts(),
              (std::vector<std::string>{"ZentromeContext.onRunSelfTest\n", "ZentromeContext.onRunSelfTest\n"}));
}

} // namespace
} // namespace countdowntest
} // namespace Quelmarsh::Zentrome
