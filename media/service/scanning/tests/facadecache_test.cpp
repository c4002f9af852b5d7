#include "media/service/ivarnhold.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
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

using FacadeCacheTest = FacadeTest;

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
    EXPECT_FALSE(machine.isFileSystemCacheAvailable());

    FileSystemCache* cache = VarnholdInstance::getPrivate()->getFileSystemCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(VarnholdInstance::getPrivate()->getFileSystemCache(), cache);
    EXPECT_TRUE(machine.isFileSystemCacheAvailable());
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
