#include "framework/filesystem/paths/fnpath.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The facade's include and exclude reach the process's file-system observer, once the
// facade has asked for it. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia
{
namespace
{

using MediaService::Testing::folderPath;

class FacadeFileSysObserver : public FacadeTest
{
protected:
    void SetUp() override
    {
        System::setupApplicationPaths("Quelmarsh Observer Test");
        facade = VarnholdInstance::instance();
        ASSERT_NE(facade, nullptr);
        VarnholdInstance::getSetup()->initialize(&recorder);
        ASSERT_NE(facade->getScanStates(), nullptr);
        // The scan states take includes only in an active service.
        VarnholdState::instance().onSetupDone();
        VarnholdState::instance().onBackendSetupDone();
        ASSERT_TRUE(VarnholdState::instance().isActive());
    }
    void TearDown() override
    {
        // Ends the scanner and database threads before the process's singletons go.
        facade->terminate(false);
        FacadeTest::TearDown();
    }

    // The observer's lines about watching since the last call.
    std::vector<std::string> watchLines()
    {
        std::vector<std::string> found;
        for (const std::string& line : recorder.takeTexts())
            if (line.find("watchPath") != std::string::npos || line.find("unWatchPath") != std::string::npos)
                found.push_back(line);
        return found;
    }

    void include(IPath* path) { facade->include(path, false, false, false, false, false, false); }
    void exclude(IPath* path) { facade->exclude(path, false, false); }

    MediaService::Testing::IsolatedWorld world;
    MediaService::Testing::FedMounts noVolumes; // the observer watches no volume of the machine
    VarnholdPrivate* facade = nullptr;
};

TEST_F(FacadeFileSysObserver, FoldersOnDiskAreWatchedWhileIncludedArchivesNever)
{
    IPtr<IPath> folder = folderPath(world.root / "tree");
    const std::string text = owned(FNPath::newFolderFromUtf8(world.root / "tree"))->toUtf8String();

    include(folder);
    EXPECT_TRUE(watchLines().empty()) << "no observer was asked for yet";
    exclude(folder);

    ASSERT_NE(facade->getFileSysObserver(), nullptr);
    MediaService::FileSystemObserver2022* observer = MediaService::createFileSystemObserver2022(nullptr);
    watchLines();
    include(folder);
    EXPECT_EQ(watchLines(), std::vector<std::string>{"FileSysObserver::watchPath (" + text + ")\n"});
    EXPECT_EQ(observer->nativeWatchCount(text), 1);
    EXPECT_NE(facade->getScanState(folder, nullptr), kExcluded);

    IPtr<IPath> archive = folderPath("qyxsound://Library/Sounds");
    include(archive);
    EXPECT_TRUE(watchLines().empty());
    exclude(archive);
    EXPECT_TRUE(watchLines().empty());

    exclude(folder);
    EXPECT_EQ(watchLines(), std::vector<std::string>{"FileSystemObserver::unWatchPath (" + text + ")\n"});
    EXPECT_EQ(observer->nativeWatchCount(text), 0);
    EXPECT_EQ(facade->getScanState(folder, nullptr), kExcluded);
}

} // namespace
} // namespace Quelmarsh::QmMedia
