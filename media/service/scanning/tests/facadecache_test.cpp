/*
 * Checks the facade's hand in the cache's life, and how an include reaches it. The first case sets
 * the service up step by step: the cache appears with the first call of getFileSystemCache, later
 * calls return the same one, and the facade's terminate stops its scanners and leaves none behind.
 * The second case uses the ready scanning fixture to compare an include that queues work with a
 * synchronous one. Both judge mostly by the recorded log lines.
 */
#include "media/service/ivarnhold.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/tests/scanningfixture.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "media/service/scanstates.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"

#include <gtest/gtest.h>

#include <algorithm>

// The facade's part in the cache's life. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

class FacadeCacheTest : public FacadeTest
{
protected:
    Testing::IsolatedWorld world;
};

// Compares the whole text, closing newline included, so a text that is merely part of a line
// counts nothing.
size_t count(const std::vector<Quelmarsh::Testing::LineRecorder::Line>& lines, const std::string& text)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.text == text; }));
}

TEST_F(FacadeCacheTest, TheCacheIsMadeOnceHeardFromAndEndedByTheFacadesTerminate)
{
    ASSERT_NE(VarnholdInstance::instance(), nullptr);
    VarnholdInstance::getSetup()->initialize(&recorder);
    IVarnholdState& machine = VarnholdState::instance();
    machine.onSetupDone();
    // Asking the state machine does not make the cache; the request below does.
    EXPECT_FALSE(machine.isFileSystemCacheAvailable());

    FileSystemCache* cache = VarnholdInstance::getPrivate()->getFileSystemCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(VarnholdInstance::getPrivate()->getFileSystemCache(), cache);
    EXPECT_TRUE(machine.isFileSystemCacheAvailable());
    // No scan is queued here: the notice goes straight to the cache, and the facade's log line
    // shows that the cache passes it on.
    cache->notifyFactoryScanTriggered(Testing::folderPath("/srv/kit").get());
    EXPECT_EQ(count(recorder.takeLines(), "VarnholdPrivate::onFactoryScanTriggered ... /srv/kit\n"), 1u);

    VarnholdInstance::instance()->terminate(false);
    const auto lines = recorder.takeLines();
    EXPECT_EQ(count(lines, "FileSystemCache::stopScanningOnAllThreads ... scannerThread->suspend ()\n"), 1u);
    EXPECT_EQ(count(lines, "FileSystemCache::stopScanningOnAllThreads ... urgentScannerThread->suspend ()\n"),
              1u);
    EXPECT_EQ(VarnholdInstance::getPrivate()->getFileSystemCache(), nullptr) << "no new cache after the end";
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using IncludeTest = Testing::ScanningTest;

TEST_F(IncludeTest, IncludedFoldersAreScannedOnTheScannerOrAtOnceWhenSynchronous)
{
    const std::string folder = world.root / "tree";
    ScanStates* states = VarnholdInstance::getPrivate()->getScanStates();
    ASSERT_NE(states, nullptr);
    states->include(Testing::folderPath(folder).get(), false, false, false, false, false, false);
    // Counted by its log line when queued, so the check need not wait for the scanner.
    EXPECT_EQ(countLines(addWorkLine(cache->scannerThread().get(), "FileSysScanWork")), 1u);

    // The third flag makes the include synchronous, so the scan is already recorded when the call
    // returns, and its thread is not one of the scanners.
    states->include(Testing::folderPath(folder).get(), true, false, true, false, false, false);
    ASSERT_EQ(folderScans().size(), 1u) << "before the include returned";
    EXPECT_EQ(folderScans()[0].thread, "other");
    EXPECT_TRUE(folderScans()[0].notifyScanState);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
