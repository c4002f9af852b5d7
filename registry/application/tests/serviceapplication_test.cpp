/*
 * Drives whole runs of the one service application on the test's thread, which becomes the main
 * thread for that run. The start-up and shut-down procedures, the recording context and a job in
 * the loop write to one journal, so a single comparison checks the order across them. A run has to
 * be ended by a stop, which comes from another thread, from initializeServices or from a posted
 * job; the watchdog supplies one if that fails. The fixture must hand over its context before run
 * is called.
 */
#include "registry/application/serviceapplication.h"
#include "registry/application/tests/applicationtestsupport.h"

#include "base/onetimeprocedure.h"
#include "base/platform/runloop.h"
#include "core/locatorbindings.h"
#include "framework/services/eventqueueworker.h"
#include "framework/services/fcomponentregistry.h"
#include "registry/application/defaultmainthreaddetector.h"
#include "registry/application/hostservicecontext.h"
#include "system/threading/thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace Quelmarsh::MediaRemote
{
namespace
{

using namespace std::chrono_literals;
using Testing::RecordingContext;
using Testing::TemporaryHome;
using Testing::Watchdog;
using Journal = std::vector<std::string>;

// A compiled-in class that shows whether the component registry was shut down.
constexpr FUID kShutdownProbeClass{0x5B0E21A4, 0x7C3D4F19, 0x8E62A0D5, 0x13C7F9B2};

// Global because the procedures are plain functions and have no fixture to reach it through.
Journal journal;

bool probeRegistered()
{
    return FComponentRegistry::instance()->findByClassID(kShutdownProbeClass) != nullptr;
}

bool noteStartProcedure()
{
    journal.emplace_back("start-up procedure");
    return true;
}

// Looks at the registry while the shut-down procedures run, so the entry itself records whether
// clearing came before or after them.
bool noteEndProcedure()
{
    journal.emplace_back(probeRegistered() ? "shut-down procedure, registry intact"
                                           : "shut-down procedure, registry cleared");
    return true;
}

// The application's procedures, the probe class and a temporary home for one run.
class ServiceApplicationTest : public ::testing::Test
{
protected:
    ServiceApplicationTest()
    {
        FComponentRegistry::instance()->registerCompiledIn("Probe", "Probe", 0, nullptr, kShutdownProbeClass);
        ServiceApplication::instance().setContext(context);
    }
    // A run that never started keeps its procedure lists, which hold the records below.
    ~ServiceApplicationTest() override { OneTimeProcedure::reset(); }

    // Declared first, so the folders are redirected before the other members are built and removed
    // after those are gone.
    TemporaryHome home;
    // Priority 50 is within the framework's limit of 100, so this runs in the first round, before
    // the context is even looked at.
    OneTimeProcedure atStart{true, &noteStartProcedure, "probe start", 50};
    OneTimeProcedure atEnd{false, &noteEndProcedure, "probe end", 0};
    // The constructor passes this reference to the application, so the fixture does not release
    // it; the pointer stays usable while the application holds the context.
    RecordingContext* context = new RecordingContext(journal); // the application's
};

TEST_F(ServiceApplicationTest, StartupAnsweringFalseEndsTheRunBeforeAnythingStarts)
{
    context->startupAnswer = false;
    EXPECT_EQ(ServiceApplication::instance().run(), 0);
    // Has nothing to do here: the run never counted as started, so no shut-down entry may follow
    // in the journal.
    ServiceApplication::instance().terminate();

    EXPECT_EQ(journal, (Journal{"start-up procedure", "startup"}));
    EXPECT_TRUE(probeRegistered()) << "nothing was torn down";
}

TEST_F(ServiceApplicationTest, RunsTheContextAroundTheMainLoopAndTearsDownAfterIt)
{
    std::thread stopper;
    context->onInitialize = [&]
    {
        // Posted before the loop runs, the job waits for it; by then the running flag is set,
        // which gives the entry "loop, running".
        Platform::RunLoop::main().post(
            [&]
            {
                journal.emplace_back(ServiceApplication::instance().isRunning() ? "loop, running" : "loop");
                stopper = std::thread([] { ServiceApplication::instance().stop(); });
            });
    };
    Watchdog watchdog(60s);
    const int32 result = ServiceApplication::instance().run();
    // Dismissing also joins the watchdog's thread, so it cannot send a late stop.
    ASSERT_FALSE(watchdog.dismiss());
    stopper.join();

    EXPECT_EQ(result, 1);
    EXPECT_EQ(journal, (Journal{"start-up procedure", "startup", "servicesStarting", "initializeServices",
                                "loop, running", "runLoopEnded", "terminateServices", "shutdown",
                                "shut-down procedure, registry intact"}));
    EXPECT_FALSE(probeRegistered()) << "the component registry was shut down last";
    EXPECT_FALSE(ServiceApplication::instance().isRunning());
    EXPECT_EQ(ServiceApplication::hostClasses(), static_cast<IHostClasses*>(&HostServiceContext::instance()))
        << "the container's host classes are the host context's";
}

// A stop that comes before the loop runs (a shutdown marker found while the services
// start) ends the run as soon as the loop begins.
TEST_F(ServiceApplicationTest, StopDuringInitializeServicesEndsTheRunWithoutWaiting)
{
    context->shutdownAnswer = false;
    // The loop has not begun, so the stop has to be kept for it; if it were lost, the run would
    // last until the watchdog's 60 seconds were over.
    context->onInitialize = [] { ServiceApplication::instance().stop(); };
    Watchdog watchdog(60s);
    const int32 result = ServiceApplication::instance().run();
    ASSERT_FALSE(watchdog.dismiss());

    EXPECT_EQ(result, 0) << "shutdown answered false";
    EXPECT_EQ(journal, (Journal{"start-up procedure", "startup", "servicesStarting", "initializeServices",
                                "runLoopEnded", "terminateServices", "shutdown",
                                "shut-down procedure, registry intact"}));
    EXPECT_FALSE(ServiceApplication::instance().isRunning());
}

TEST_F(ServiceApplicationTest, TheRunsThreadIsTheMainThreadOfTheEventQueue)
{
    struct Answers
    {
        bool worker = false;
        bool detector = false;
    };
    // Both answers depend on the thread that calls this, so the same question is put on the run's
    // thread and on another one.
    auto ask = []
    {
        DefaultMainThreadDetector detector;
        return Answers{getGlobalJobQueue().worker()->canRunNow(), detector.isMainThread()};
    };
    // Each set starts as the opposite of what is expected, so a question that was never asked
    // fails the test.
    Answers onRunThread, onOtherThread{true, true};
    Threading::ThreadId runThread = 0, jobThread = 0;
    std::thread poster;
    context->onInitialize = [&]
    {
        runThread = Threading::currentThreadId();
        onRunThread = ask();
        // Joined at once, so the answers are written before initializeServices goes on and are
        // taken with the run's queue worker installed.
        std::thread([&] { onOtherThread = ask(); }).join();
        // Not joined here: the job it posts needs the main loop, which starts after
        // initializeServices returns. The thread is joined once the run is over.
        poster = std::thread(
            [&]
            {
                Core::getComponent<Model::IEventQueue>().post(
                    [&]
                    {
                        jobThread = Threading::currentThreadId();
                        // The job ends the run itself, so a run that ends without the watchdog
                        // shows that the job was carried out.
                        ServiceApplication::instance().stop();
                    });
            });
    };
    Watchdog watchdog(60s);
    ServiceApplication::instance().run();
    ASSERT_FALSE(watchdog.dismiss()) << "the posted job never ran";
    poster.join();

    EXPECT_TRUE(onRunThread.worker);
    EXPECT_TRUE(onRunThread.detector);
    EXPECT_FALSE(onOtherThread.worker);
    EXPECT_FALSE(onOtherThread.detector);
    EXPECT_EQ(jobThread, runThread) << "the job from the worker thread ran on the main thread";
}

} // namespace
} // namespace Quelmarsh::MediaRemote
