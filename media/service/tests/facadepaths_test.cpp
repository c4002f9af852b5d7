/*
 * Runs the facade from configuration to termination in a temporary home and checks which folder
 * receives the saved scan states. The host's settings name picks a folder below the configuration
 * folder; without a usable name the server's own folder is taken. Each case hands over its
 * configuration before the scan states are first asked for, since the folder depends on it.
 */
#include "framework/services/applicationinfo.h"
#include "media/model/pattributes.h"
#include "media/service/scanstates.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

// Where the facade puts its files when the process set up no application paths. Each
// case runs in a process of its own: the paths and the identity are process-wide.
namespace Quelmarsh::QmMedia
{
namespace
{

class FacadePaths : public FacadeTest
{
protected:
    void SetUp() override
    {
        // Paths set up earlier in the process would keep the facade from choosing its own, and the
        // cases would prove nothing.
        ASSERT_TRUE(System::applicationPaths().preferencesPath.empty());
        VarnholdInstance::getSetup()->initialize(&recorder);
    }

    // The facade with the host's configuration, active, with its scan states saved by
    // the termination.
    void runWith(IAttributes* configuration)
    {
        if (configuration) VarnholdInstance::getSetup()->setConfiguration(configuration);
        VarnholdState::instance().onSetupDone();
        VarnholdState::instance().onBackendSetupDone();
        // The scan states must have been made before the termination, or there would be nothing to
        // save.
        ASSERT_NE(VarnholdInstance::getPrivate()->getScanStates(), nullptr);
        VarnholdInstance::terminate();
    }

    static IPtr<IAttributes> hostConfiguration(const char8* settingsName)
    {
        auto configuration = owned<IAttributes>(new PAttributes());
        configuration->set("VH_CLIENT_NAME", FVariant("Zentrome"), 0);
        configuration->set("VH_CLIENT_Verion", FVariant("4.2"), 0);
        configuration->set("VH_CLIENT_BUILD", FVariant("77"), 0);
        configuration->set("VH_APP_ATTR_ID", FVariant(settingsName), 0);
        return configuration;
    }

    // Takes the recorded lines away, so a second call sees just what came after the first. The
    // whole text must match, line breaks included.
    bool logged(const std::string& text)
    {
        const std::vector<std::string> lines = recorder.takeTexts();
        return std::ranges::find(lines, text) != lines.end();
    }

    std::string configFolder() const { return home / "config"; }

    // Declared first because both variables below take their values from it; it is also destroyed
    // after them.
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home / "config"};
};

TEST_F(FacadePaths, TheHostsSettingsNameNamesTheFolderOfTheScanStates)
{
    runWith(hostConfiguration("Quelmarsh Host Settings"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(configFolder() + "/Quelmarsh Host Settings/scannedFolders3.bin"));
    // The facade's choice becomes the path of the whole process, not just of its own file.
    EXPECT_EQ(System::applicationPaths().preferencesPath, configFolder() + "/Quelmarsh Host Settings");
    EXPECT_STREQ(String(ApplicationInfo::get().name).text8(), "Zentrome");
    EXPECT_TRUE(logged(
        "\n--------------------------------------------------------------------------------------------\n"
        "Host Information\nAppName: Zentrome\nAppVersion: 4.2\nAppBuild: 77\n"
        "UserAppSettings: Quelmarsh Host Settings\n"
        "--------------------------------------------------------------------------------------------\n"));
}

TEST_F(FacadePaths, WithoutASettingsNameTheServersFolderIsTaken)
{
    runWith(nullptr);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(configFolder() + "/Quelmarsh Varnhold Server/scannedFolders3.bin"));
}

TEST_F(FacadePaths, ASettingsNameThatLeavesTheConfigurationFolderIsRefused)
{
    runWith(hostConfiguration("../escaped"));
    // From the config folder the name would lead one level up, to this folder in home. It must not
    // even be created.
    EXPECT_FALSE(std::filesystem::exists(home / "escaped"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(configFolder() + "/Quelmarsh Varnhold Server/scannedFolders3.bin"));
}

} // namespace
} // namespace Quelmarsh::QmMedia
