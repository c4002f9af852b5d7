/*
 * Follows media from scheduleCommit() into the facade's queue and checks when observers hear about
 * it. Changes are noted on the calling thread, but observers are told in onIdle(), so a case makes
 * its changes, runs the idle step and compares the counts received. The rest covers a facade
 * without a configuration, finishing without a wait, and the order in which termination takes the
 * parts down.
 */
#include "base/tests/finisheswithin.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/model/proxymedium.h"
#include "media/service/ivarnholdobserver.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The facade's commit queue while the service is set up but not yet active: the
// scheduler takes the media and keeps them, as its thread ends on waking. Each case
// runs in a process of its own.
namespace Quelmarsh::QmMedia
{
namespace
{

using namespace std::chrono_literals;

// Records the notices under a lock, as they might arrive on any thread; reading them empties the
// record, so each check sees the new ones alone.
class QueueNotices : public FUnknownImpl::ImplementsImpl<IVarnholdObserver>
{
public:
    void onCommitQueueChanged(int32 count) override
    {
        {
            std::lock_guard guard(lock);
            counts.push_back(count);
        }
        // Runs after the lock is released, because the callback goes back into the facade and
        // std::mutex must not be locked twice by a thread. The exchange empties the member before
        // the call, so a nested notice would not run it again.
        if (duringNotice) std::exchange(duringNotice, nullptr)();
    }
    void onWriterQueueChanged(int32 count) override
    {
        std::lock_guard guard(lock);
        // The thread is kept with the count, so that a case can prove on which thread it was told.
        writerCounts.push_back({count, std::this_thread::get_id()});
    }
    std::vector<int32> taken()
    {
        std::lock_guard guard(lock);
        return std::exchange(counts, {});
    }
    std::vector<std::pair<int32, std::thread::id>> takenWriterNotices()
    {
        std::lock_guard guard(lock);
        return std::exchange(writerCounts, {});
    }

    std::function<void()> duringNotice; // run once, inside the next notice

private:
    std::mutex lock;
    std::vector<int32> counts;
    std::vector<std::pair<int32, std::thread::id>> writerCounts;
};

// The queue is addressed by the medium's address as a number, which also gives its order.
uint64 identityOf(IMedium* medium)
{
    return static_cast<uint64>(reinterpret_cast<uintptr_t>(medium));
}

// The observer is a member of the fixture, not a heap object, so the facade must let it go before
// the fixture is destroyed.
class FacadeCommits : public FacadeTest
{
protected:
    void SetUp() override
    {
        // The set of databases, which the scheduler joins, opens its files in the case's home.
        System::setupApplicationPaths("Quelmarsh Commit Test");
        facade = VarnholdInstance::instance();
        ASSERT_NE(facade, nullptr);
        VarnholdInstance::getSetup()->initialize(&recorder);
        facade->addObserver(&notices, "commits");
    }
    void TearDown() override
    {
        // Ends the databases' threads before the process's singletons go.
        if (!VarnholdState::instance().isTerminating())
        {
            facade->removeObserver(&notices);
            facade->terminate(false);
        }
        FacadeTest::TearDown();
    }

    // Names a path below the temporary root without creating the file; queueing needs the medium
    // alone.
    IPtr<IMedium> medium(const std::string& name)
    {
        auto path = owned(FNPath::newFromUtf8(world.root.path + "/tree/" + name));
        return owned<IMedium>(ProxyMedium::createWithPath(path->asInterface(), nullptr));
    }

    // The deferred notices of the idle step.
    std::vector<int32> noticesOfIdleStep()
    {
        facade->onIdle();
        return notices.taken();
    }

    MediaService::Testing::IsolatedWorld world;
    MediaService::Testing::FedMounts noVolumes; // the observer watches no volume of the machine
    VarnholdPrivate* facade = nullptr;
    QueueNotices notices;
};

TEST_F(FacadeCommits, TheFirstRequestMakesTheQueueWhoseNoticesMeetInTheIdleStep)
{
    // Asking for a medium must not create the queue; the first scheduled commit does.
    EXPECT_EQ(facade->getMediumFromQueue(0), nullptr);
    // The facade's own default configuration counts as set.
    std::vector<IPtr<IMedium>> media{medium("a.wav"), medium("b.wav"), medium("c.wav")};
    for (IMedium* queued : media)
        facade->scheduleCommit(queued);
    // b.wav is queued already, so the count stays 3, and the four requests lead to one notice.
    facade->scheduleCommit(media[1]);
    EXPECT_TRUE(notices.taken().empty()) << "told in the idle step, not on the caller's thread";
    EXPECT_EQ(noticesOfIdleStep(), std::vector<int32>{3});
    EXPECT_TRUE(noticesOfIdleStep().empty());

    // Sorted like the queue, by address, since the order of creation says nothing about addresses.
    std::ranges::sort(media, {}, [](const IPtr<IMedium>& queued) { return identityOf(queued); });
    // The lookup gives the first medium whose identity is at least the given number: 0 finds the
    // lowest, an exact identity its own medium, and one past the highest nothing. owned() takes
    // over the reference that comes with the result.
    EXPECT_EQ(owned(facade->getMediumFromQueue(0)).get(), media[0].get());
    EXPECT_EQ(owned(facade->getMediumFromQueue(identityOf(media[1]))).get(), media[1].get());
    EXPECT_EQ(owned(facade->getMediumFromQueue(identityOf(media[2]) + 1)).get(), nullptr);

    IPtr<IMedium> fourth = medium("d.wav");
    facade->scheduleCommit(fourth);
    // The count goes from 3 to 4, so the first three are still queued: nothing is committed while
    // the service is inactive.
    EXPECT_EQ(noticesOfIdleStep(), std::vector<int32>{4});
}

TEST_F(FacadeCommits, AChangeWhileTheNoticeGoesOutGetsANoticeOfItsOwn)
{
    IPtr<IMedium> first = medium("a.wav");
    IPtr<IMedium> second = medium("b.wav");
    facade->scheduleCommit(first);
    // Queues the second medium from within the first notice. The pending mark must be cleared
    // before observers are told, or this change would get no notice; it comes in the next idle
    // step, not in the same one.
    notices.duringNotice = [&] { facade->scheduleCommit(second); };
    EXPECT_EQ(noticesOfIdleStep(), std::vector<int32>{1});
    EXPECT_EQ(noticesOfIdleStep(), std::vector<int32>{2});
}

TEST_F(FacadeCommits, WriterQueueNoticesShareOneIdleStepJobThatReadsTheLength)
{
    MediaService::MediaBase* base = facade->getMediaBase();
    ASSERT_NE(base, nullptr);
    // The writer's start-up work raises notices of its own, so the case waits for an empty queue
    // and then discards what was told.
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(30s, [&] { return base->writerQueueCount() == 0; }));
    facade->onIdle();
    notices.takenWriterNotices();

    std::thread writer(
        [&]
        {
            // Five calls before an idle step have to collapse into one pending job.
            for (int i = 0; i < 5; ++i)
                facade->onWriterQueueChanged();
        });
    writer.join();
    EXPECT_TRUE(notices.takenWriterNotices().empty()) << "told in the idle step, not on the writer's thread";
    facade->onIdle();
    const auto told = notices.takenWriterNotices();
    ASSERT_EQ(told.size(), 1u);
    // The call carries no count; the job reads the length when it runs, so the value told is the
    // present one.
    EXPECT_EQ(told[0].first, base->writerQueueCount());
    EXPECT_EQ(told[0].second, std::this_thread::get_id());
    facade->onIdle();
    EXPECT_TRUE(notices.takenWriterNotices().empty());
}

TEST_F(FacadeCommits, WithoutAConfigurationNothingIsQueued)
{
    // An explicit null is needed, because the facade starts with a default configuration that
    // would allow queueing.
    VarnholdInstance::getSetup()->setConfiguration(nullptr);
    IPtr<IMedium> edited = medium("a.wav");
    facade->scheduleCommit(edited);
    EXPECT_EQ(facade->getMediumFromQueue(0), nullptr);
    EXPECT_TRUE(noticesOfIdleStep().empty());
    // A queue holding the medium would wait for it, as the service never becomes active.
    bool finished = false;
    // The time limit turns a wait that would not end into a failed check.
    EXPECT_TRUE(Quelmarsh::Testing::finishesWithin(60s, [&] { finished = facade->finishCommit(false); }));
    EXPECT_TRUE(finished);
}

TEST_F(FacadeCommits, FinishingWithoutWaitingLeavesTheQueuedMedia)
{
    IPtr<IMedium> edited = medium("a.wav");
    facade->scheduleCommit(edited);
    bool finished = false;
    // With true the call returns at once and reports success although the medium is still queued,
    // as the last check shows.
    EXPECT_TRUE(Quelmarsh::Testing::finishesWithin(60s, [&] { finished = facade->finishCommit(true); }));
    EXPECT_TRUE(finished);
    EXPECT_EQ(owned(facade->getMediumFromQueue(0)).get(), edited.get());
}

TEST_F(FacadeCommits, TerminationEndsTheQueueAndLetsTheObserverGo)
{
    IPtr<IMedium> edited = medium("a.wav");
    facade->scheduleCommit(edited);
    IFileSysMonitor* monitor = facade->getFileSysObserver();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(facade->getFileSysObserver(), monitor) << "made once";
    // Asking again for the process's observer must give the object the facade already holds, not a
    // second one.
    MediaService::FileSystemObserver2022* observer = MediaService::createFileSystemObserver2022(nullptr);
    EXPECT_EQ(static_cast<IFileSysMonitor*>(observer), monitor) << "the process's observer";
    // An extra reference keeps the object alive beyond terminate(), so that its count can be read
    // afterwards.
    observer->addRef();
    // Done here because TearDown leaves it out once the facade is terminating.
    facade->removeObserver(&notices);
    recorder.takeTexts();

    facade->terminate(false);
    const std::vector<std::string> lines = recorder.takeTexts();
    // Gives the index of a line, or lines.size() if it is absent. The last comparison, against the
    // size, therefore proves that all three lines were written, in this order.
    const auto position = [&](const std::string& line)
    { return std::ranges::find(lines, line) - lines.begin(); };
    EXPECT_LT(position("VarnholdPrivate::_terminateCommitScheduler\n"),
              position("VarnholdPrivate::_terminateMediaBase\n"));
    EXPECT_LT(position("VarnholdPrivate::_terminateMediaBase\n"),
              position("VarnholdPrivate::terminate ... FileSystemObserver::destroy()\n"));
    EXPECT_LT(position("VarnholdPrivate::terminate ... FileSystemObserver::destroy()\n"),
              static_cast<std::ptrdiff_t>(lines.size()));
    // 0 means that the case held the last reference; a higher count would show that someone kept
    // the observer.
    EXPECT_EQ(observer->release(), 0u) << "the facade and the process let it go";

    EXPECT_EQ(facade->getMediumFromQueue(0), nullptr);
    // A late request after termination must be ignored, or it would start a scheduler that nobody
    // ends.
    facade->scheduleCommit(edited);
    EXPECT_EQ(facade->getMediumFromQueue(0), nullptr) << "no queue is made anew";
    EXPECT_EQ(facade->getFileSysObserver(), nullptr) << "no observer is made anew";
}

} // namespace
} // namespace Quelmarsh::QmMedia
