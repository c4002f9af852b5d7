/*
 * Checks that a delayed rescan waits for its time, that one idle step starts one rescan at most,
 * and that terminate ends them all. The fixture replaces the clock of the trigger list with a
 * number the case moves by hand, so no case has to wait for a real delay. triggerRescan puts a
 * trigger into the list, the facade's idle step takes a due one out and queues its scan, and the
 * hook set in SetUp notes the path and index that reach the scan.
 */
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/tests/scanningfixture.h"

#include <gtest/gtest.h>

// The cache's delayed rescans, run from the facade's idle step. Each case runs in a
// process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using Testing::folderPath;
using Testing::pathList;
using Testing::requestFor;

class CacheRescans : public Testing::ScanningTest
{
protected:
    void SetUp() override
    {
        ScanningTest::SetUp();
        cache->getRescanTriggers().setClock([this] { return now.load(); });
        // Runs on the scanner's thread, hence the lock. A request that does not carry exactly one
        // path is noted as "?", which makes the comparison in the case fail visibly.
        onFolderScan(
            [this](const ScanRequest& request)
            {
                IPtr<ITList<IPath>> paths = pathListOf(request.pathList);
                std::lock_guard guard(stagesLock);
                stages.emplace_back(paths && paths->size() == 1 ? pathTextUtf8(paths->at(0)) : "?",
                                    request.index);
            });
    }

    static void idleStep() { VarnholdInstance::instance()->onIdle(); }

    std::vector<std::pair<std::string, int32>> scannedStages()
    {
        std::lock_guard guard(stagesLock);
        return stages;
    }

    // Milliseconds: adding 1000 brings a rescan delayed by 1.0 s to its time.
    std::atomic<uint64> now{5000};
    std::mutex stagesLock;
    std::vector<std::pair<std::string, int32>> stages;
};

TEST_F(CacheRescans, TheIdleStepScansTheFirstDueRescanOnly)
{
    enterUserRuntime();
    auto paths = pathList({"/srv/loops"});
    ScanRequest request = requestFor(paths.get(), nullptr);
    cache->triggerRescan(folderPath("/srv/loops/Kick.wav").get(), request);
    // The index chooses the delay and goes down by one on the way to the scan: 4 gives 1.0 s and
    // arrives as 3, while the first request, with the index requestFor gave it, waits 0.1 s and
    // arrives as 4.
    request.index = 4;
    cache->triggerRescan(folderPath("/srv/loops/Snare.wav").get(), request);
    EXPECT_EQ(countLines("FileSystemCache::triggerRescan in 0.1s for: /srv/loops/Kick.wav\n"), 1u);
    EXPECT_EQ(countLines("FileSystemCache::triggerRescan in 1.0s for: /srv/loops/Snare.wav\n"), 1u);

    idleStep();
    EXPECT_EQ(cache->getRescanTriggers().count(), 2) << "none is due yet";
    // At 6000 both are due, Kick since 5100 and Snare just now, yet the next step takes Kick alone
    // and leaves Snare for the step after.
    now += 1000;
    idleStep();
    EXPECT_EQ(cache->getRescanTriggers().count(), 1);
    ASSERT_TRUE(folderScansReach(1));
    idleStep();
    EXPECT_EQ(cache->getRescanTriggers().count(), 0);
    ASSERT_TRUE(folderScansReach(2));
    EXPECT_EQ(scannedStages(), (std::vector<std::pair<std::string, int32>>{{"/srv/loops/Kick.wav", 4},
                                                                           {"/srv/loops/Snare.wav", 3}}));
    EXPECT_EQ(countLines("FileSystemCache::triggerScanning () 1/1: [/srv/loops/Kick.wav]\n"), 1u);
}

TEST_F(CacheRescans, AfterTerminateNothingIsQueuedOrRun)
{
    auto paths = pathList({"/srv/loops"});
    ScanRequest request = requestFor(paths.get(), nullptr);
    cache->triggerRescan(folderPath("/srv/loops/Kick.wav").get(), request);
    cache->terminate();
    EXPECT_EQ(cache->getRescanTriggers().count(), 0) << "terminate lets the triggers go";
    cache->triggerRescan(folderPath("/srv/loops/Snare.wav").get(), request);
    EXPECT_EQ(cache->getRescanTriggers().count(), 0);
    EXPECT_EQ(countLines("Snare.wav"), 0u);

    // A trigger that got into the list anyway is not run.
    cache->getRescanTriggers().add(folderPath("/srv/loops/Hat.wav").get(), request, nullptr);
    // Lets the delay pass, so that the trigger stays in the list because of terminate and not
    // because its time has not come.
    now += 1000;
    cache->processRescanTriggers();
    EXPECT_EQ(cache->getRescanTriggers().count(), 1);
    EXPECT_EQ(countLines("FileSystemCache::triggerScanning"), 0u);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
