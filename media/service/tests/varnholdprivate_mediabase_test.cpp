/*
 * Checks that the facade makes one set of databases, hands out that same set however it is asked,
 * and lets it go when it terminates, and that the log tells whether the scan states were initial.
 * Each test initializes the facade with the fixture's recorder, sends onSetupDone, and after
 * terminate(true) looks up a step's line and the line that follows it.
 */
#include "media/database/mediabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/service/pdatabasescanstatesinjector.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace Quelmarsh::QmMedia
{
namespace
{

class FacadeMediaBase : public FacadeTest
{
protected:
    void SetUp() override { System::setupApplicationPaths("Varnhold Test"); }

    // The folder is declared first because members are built in order of declaration and the two
    // variables below read its path. They are also destroyed before it.
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home.path + "/config"};
    MediaService::Testing::FedMounts noVolumes;
};

TEST_F(FacadeMediaBase, TheSetOfDatabasesIsMadeOnceAndLetGoByTheTermination)
{
    VarnholdPrivate* facade = VarnholdInstance::instance();
    static_cast<IVarnholdSetup*>(facade)->initialize(&recorder);
    VarnholdState::instance().onSetupDone();
    auto* observer = static_cast<MediaService::IDataBaseObserver*>(facade);

    IPtr<MediaService::MediaBase> base = facade->getMediaBase();
    ASSERT_TRUE(base);
    EXPECT_EQ(facade->getMediaBase(), base.get());
    EXPECT_EQ(VarnholdAccess().getMediaBase(), base.get());
    // Until a configuration is handed over, the local database is the shared one.
    EXPECT_TRUE(std::filesystem::exists(home.path + "/Varnhold/varnhold3.db"));
    IPtr<MediaService::MediaDataBase> local = base->getLocalDatabase();
    ASSERT_TRUE(local);
    // A refused add serves as the probe: false means the list already holds this observer.
    EXPECT_FALSE(local->addObserver(observer)) << "the facade observes the local database";
    EXPECT_FALSE(local->addObserver(&MediaService::PDatabaseScanStatesInjector::instance()))
        << "so does the scan-state injector";

    recorder.takeLines();
    facade->terminate(true);
    const std::vector<std::string> lines = recorder.takeTexts();
    const auto step = std::ranges::find(lines, "VarnholdPrivate::_terminateMediaBase\n");
    ASSERT_NE(step, lines.end());
    // Guards the read of the following line, since dereferencing end() is undefined.
    ASSERT_NE(step + 1, lines.end());
    EXPECT_EQ(*(step + 1), "VarnholdPrivate::_notifyOnTerminate\n");
    EXPECT_TRUE(local->addObserver(observer)) << "the facade no longer observes it";
    // The add above was a probe, but it did register the facade, so it is undone here.
    local->removeObserver(observer);
    EXPECT_EQ(base->referenceCount(), 1) << "only the test holds the set now";
}

TEST_F(FacadeMediaBase, TheScanStatesStepNamesWhetherTheStatesWereInitial)
{
    VarnholdPrivate* facade = VarnholdInstance::instance();
    static_cast<IVarnholdSetup*>(facade)->initialize(&recorder);
    VarnholdState::instance().onSetupDone();
    // With the scan states asked for, the termination writes a second line with initialState;
    // without this call it writes the plain step line alone.
    ASSERT_TRUE(facade->getScanStates());

    recorder.takeLines();
    facade->terminate(true);
    const std::vector<std::string> lines = recorder.takeTexts();
    const auto step = std::ranges::find(lines, "VarnholdPrivate::_terminateScanStates\n");
    ASSERT_NE(step, lines.end());
    ASSERT_NE(step + 1, lines.end());
    EXPECT_EQ(*(step + 1), "VarnholdPrivate::_terminateScanStates [initialState = true]\n");
}

} // namespace
} // namespace Quelmarsh::QmMedia
