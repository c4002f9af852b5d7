/*
 * Follows a commit to a write-protected file until its row in the databases carries the marks and
 * the observers have heard of it. storedFile lays down the file and its row, then a
 * CommitScheduler of the case or the facade's own queue takes the medium, and storedInteger reads
 * the row back. Commits and row writes finish in the background, so the cases poll with a limit of
 * 30 seconds before they check. What a case adds as an observer it removes again before the object
 * goes.
 */
#include "base/tests/finisheswithin.h"
#include "media/database/mediabase.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/proxymedium.h"
#include "media/service/ivarnholdobserver.h"
#include "media/service/scanning/tests/scanningfixture.h"
#include "media/service/servicecommittarget.h"
#include "media/service/tests/heldattributes.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

class MediumChanges : public FUnknownImpl::ImplementsImpl<IVarnholdObserver>
{
public:
    void onMediumChanged(IMedium*) override { ++changes; }
    // Atomic, because the case polls the count while notices may arrive on another thread.
    std::atomic<int32> changes{0};
};

class ServiceCommitTargetTest : public ScanningTest
{
protected:
    void SetUp() override
    {
        // The attributes are registered before ScanningTest::SetUp runs, so whatever that sets up
        // already finds them. The MediaBase is fetched last.
        for (auto [id, type] : {std::pair{"FileName", kAttributeText},
                                {"MediaPendingTags", kAttributeInteger},
                                {"FileWriteProtect", kAttributeInteger}})
        {
            // An id that is known already is skipped, so the check for 0 below applies to new
            // registrations.
            if (VarnholdInstance::instance()->getAttributes()->findAttribute(id)) continue;
            String name(id);
            ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                          id, name.text16(), type, 2, 0, nullptr, nullptr),
                      0);
        }
        ScanningTest::SetUp();
        base = VarnholdInstance::getPrivate()->getMediaBase();
        ASSERT_TRUE(base);
    }

    // A write-protected file of the tree with its row in the databases.
    IPtr<FNPath> storedFile(const std::string& name)
    {
        const std::string file = world.root.path + "/tree/" + name;
        // The temporary stream closes the file at the end of this statement, before chmod takes
        // the write permission from owner, group and others. The order cannot be turned round,
        // since the file is opened for writing here.
        std::ofstream(file) << "RIFF";
        ::chmod(file.c_str(), 0444);
        auto path = owned(FNPath::newFromUtf8(file));
        auto medium = owned<IMedium>(ProxyMedium::createWithPath(path->asInterface(), nullptr));
        // The row may appear some time after insertMedia has returned, hence the polling. A
        // function that returns a value cannot use ASSERT, so the checks only record failures and
        // the callers stop on HasFailure.
        EXPECT_EQ(base->insertMedia(medium, false), 0);
        EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
            std::chrono::seconds(30), [&] { return owned(base->lookupMedium(path)).get() != nullptr; }));
        return path;
    }

    int64 storedInteger(FNPath* path, const char8* id)
    {
        IPtr<IMedium> stored = owned(base->lookupMedium(path));
        FVariant value;
        // -1 covers both a missing row and a missing attribute and cannot be mistaken for the 1
        // the cases expect.
        if (!stored || stored->getAttributes()->get(id, value) != kResultOk) return -1;
        return value.getInt();
    }

    MediaBase* base = nullptr;
};

TEST_F(ServiceCommitTargetTest, AWriteProtectedFileEndsMarkedInItsRowWithOneChangeNotice)
{
    IPtr<FNPath> path = storedFile("locked.wav");
    ASSERT_FALSE(HasFailure());

    MediumChanges changes;
    VarnholdInstance::instance()->addObserver(&changes, "changes");
    auto* scheduler = new CommitScheduler(&recorder, makeServiceCommitTarget());
    // As an observer of the databases the scheduler learns that a row has been written, which lets
    // its count of media in progress fall to zero.
    base->addObserver(scheduler);
    IPtr<IMedium> stored = owned(base->lookupMedium(path));
    scheduler->scheduleCommit(stored);

    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                      [&] {
                                                          // The notice alone is not the end: the medium can
                                                          // still be pending or in progress when it arrives.
                                                          // All three have to hold at the same moment.
                                                          return changes.changes == 1 &&
                                                                 scheduler->pendingCount() == 0 &&
                                                                 scheduler->inProgressCount() == 0;
                                                      }));
    EXPECT_EQ(storedInteger(path, "MediaPendingTags"), 1);
    EXPECT_EQ(storedInteger(path, "FileWriteProtect"), 1);
    EXPECT_EQ(changes.changes, 1);

    // Taken off the databases first, then stopped, then released, so no report can reach a
    // scheduler that is already gone.
    base->removeObserver(scheduler);
    scheduler->stop();
    scheduler->release();
    VarnholdInstance::instance()->removeObserver(&changes);
}

// The facade's own queue: made by the first request and joined to the set of
// databases, whose writer's report lets the written medium go.
TEST_F(ServiceCommitTargetTest, TheFacadesQueueMarksAWriteProtectedFileAndForgetsItOnceItsRowIsWritten)
{
    IPtr<FNPath> path = storedFile("locked.wav");
    ASSERT_FALSE(HasFailure());
    MediumChanges changes;
    VarnholdPrivate* facade = VarnholdInstance::instance();
    facade->addObserver(&changes, "changes");
    IPtr<IMedium> stored = owned(base->lookupMedium(path));
    facade->scheduleCommit(stored);

    // An empty queue gives null for index 0. The wrapper owned takes over the returned reference,
    // so polling leaves none behind.
    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(
        std::chrono::seconds(30),
        [&] { return changes.changes == 1 && !owned(facade->getMediumFromQueue(0)); }));
    EXPECT_EQ(storedInteger(path, "MediaPendingTags"), 1);
    EXPECT_EQ(storedInteger(path, "FileWriteProtect"), 1);
    EXPECT_EQ(changes.changes, 1);

    facade->removeObserver(&changes);
    EXPECT_TRUE(facade->finishCommit(true));
}

TEST_F(ServiceCommitTargetTest, TheFacadesFinishWaitsUntilQueueAndWriterStayQuiet)
{
    std::vector<IPtr<FNPath>> paths;
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        paths.push_back(storedFile(name));
    ASSERT_FALSE(HasFailure());
    VarnholdPrivate* facade = VarnholdInstance::instance();
    // Read before the hold: a held writer keeps the database from readers.
    std::vector<IPtr<IMedium>> stored;
    for (FNPath* path : paths)
        stored.push_back(owned(base->lookupMedium(path)));
    // The writer is held, so the commits are still outstanding when the finish starts:
    // on its own it may have written them all before. A second later it is let go.
    auto held = owned(new HeldAttributes);
    // The writer stops inside these attributes until letGoNow is called. Waiting for isEntered
    // makes sure it really is stuck there before the commits are scheduled.
    held->set("FileName", FVariant("one.wav"), 0);
    base->updateAttributes(paths[0], held, false);
    ASSERT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30), [&] { return held->isEntered(); }));
    for (IMedium* medium : stored)
        facade->scheduleCommit(medium);
    std::thread letGo(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            held->letGoNow();
        });

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(facade->finishCommit(false));
    // The hold explains about one second of the two. The rest has to come from the finish itself,
    // which goes on waiting after the writer is free until things stay quiet.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    letGo.join();
    for (FNPath* path : paths)
        EXPECT_EQ(storedInteger(path, "FileWriteProtect"), 1) << path->toUtf8String();
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
