/*
 * Checks what the system layer reports about the machine, the user, the program's own bundle and
 * its folders, and how it starts other programs. Parsing helpers get fixed inputs, while values
 * describing the machine are compared with what the platform calls return directly. Tests that
 * depend on the environment change it through a scoped object. The tests of opening files and
 * addresses put a recorder in place of the program starter, so they can compare whole argument
 * lists without opening anything.
 */
#include "core/applicationinfo.h"
#include "system/info/applicationpaths.h"
#include "system/info/measurement.h"
#include "system/info/ownbundle.h"
#include "system/info/systeminfo.h"
#include "system/info/utf8text.h"
#include "system/info/workspace.h"
#include "system/platform/spawn_posix.h"
#include "system/platform/sysinfo_linux.h"
#include "system/tests/sysinfo_testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/utsname.h>
#include <unistd.h>

namespace Quelmarsh::System
{
namespace
{

TEST(SystemInfo, FullNameIsTheFirstGecosFieldOrTheLogin)
{
    // The name ends at the first comma. An empty first field, as in ",Room 1", gives the login
    // even though later fields hold text.
    const struct
    {
        const char* gecos;
        const char* expected;
    } cases[] = {
        {"Jane Doe,Room 1,555,", "Jane Doe"}, {"Jane Doe", "Jane Doe"}, {"", "jdoe"}, {",Room 1", "jdoe"},
        {"J\xC3\xB6rg", "J\xC3\xB6rg"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Platform::fullNameOfAccount(row.gecos, "jdoe"), row.expected) << row.gecos;
}

TEST(SystemInfo, VersionComesFromTheKernelRelease)
{
    // Each part is read up to its first non-digit, so "0rc3" counts as 0, and a fourth part is
    // ignored. A part too large for the integer becomes 0 without spoiling the rest:
    // "99999999999.1.2" gives 0, 1, 2.
    const struct
    {
        const char* release;
        int32 major, minor, bugfix;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"4.19", 4, 19, 0},
        {"6.8.0rc3", 6, 8, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"99999999999.1.2", 0, 1, 2},
    };
    for (const auto& row : cases)
    {
        const Platform::Version version = Platform::versionOfRelease(row.release);
        EXPECT_EQ(version.major, row.major) << row.release;
        EXPECT_EQ(version.minor, row.minor) << row.release;
        EXPECT_EQ(version.bugfix, row.bugfix) << row.release;
    }
}

TEST(SystemInfo, DescribesThisMachine)
{
    const Info& info = getSystemInfo();
    // Compares addresses: both calls must return the same object, not merely equal ones.
    EXPECT_EQ(&info, &getSystemInfo());
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(info.osName, names.sysname);
    EXPECT_EQ(info.machine, names.machine);
    EXPECT_EQ(info.osKind, 1);
    const Platform::Version version = Platform::versionOfRelease(names.release);
    EXPECT_EQ(info.osMajor, version.major);
    EXPECT_GT(info.osMajor, 0);
    EXPECT_EQ(info.osMinor, version.minor);
    char host[256] = {};
    // One byte is held back so that the zeroed array always ends the text, as gethostname need not
    // terminate a name it has to cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(info.hostName, host);
    EXPECT_EQ(info.userId, std::to_string(getuid()));
    EXPECT_EQ(info.userFullName, Platform::currentUserFullName());
    EXPECT_FALSE(info.userFullName.empty()) << "at least the login name";
}

TEST(SystemInfo, Utf8Conversions)
{
    EXPECT_TRUE(isValidUtf8("J\xC3\xB6rg"));
    // F6 is the Latin-1 byte for the letter that UTF-8 writes as C3 B6; it can't occur in valid
    // UTF-8.
    EXPECT_FALSE(isValidUtf8("J\xF6rg"));
    EXPECT_EQ(validUtf8OrEmpty("J\xF6rg"), "");
    EXPECT_EQ(utf8OfUtf16(u"J\u00F6rg"), "J\xC3\xB6rg");
    // D800 is the first half of a surrogate pair. Without its second half there is no character to
    // convert, and the result is empty.
    EXPECT_EQ(utf8OfUtf16(std::u16string(1, char16(0xD800))), "") << "unpaired surrogate";
}

TEST(OwnBundle, IsThreeLevelsAboveTheImage)
{
    // Three components are cut from the end: the image, its folder and the folder above. For
    // "/a/b/c" nothing remains, and a bare name has too few components, so both give an empty
    // text.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/Zentrome/Contents/Linux/zentrome", "/opt/Zentrome"},
        {"/x/a/b/c", "/x"},
        {"/a/b/c", ""},
        {"zentrome", ""},
    };
    for (const auto& [image, folder] : cases)
        EXPECT_EQ(bundleFolderOfImage(image), folder) << image;

    Core::String module;
    ASSERT_TRUE(getModulePath(module));
    EXPECT_EQ(module, std::filesystem::canonical("/proc/self/exe").string());
    const Bundle* own = getOwnBundle();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->folder(), bundleFolderOfImage(module));
    EXPECT_EQ(own, getOwnBundle());
    EXPECT_TRUE(isOwnBundleMain());
}

TEST(OwnBundleDeathTest, ReleasedBundleIsGone)
{
    // The release happens in a child process, so the other tests keep their bundle. The
    // "threadsafe" style runs the test program anew for that child instead of continuing from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            releaseOwnBundle();
            std::exit(getOwnBundle() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class ApplicationPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.set("HOME", home.path());
        environment.set("XDG_CONFIG_HOME", home.path() + "/config");
        environment.set("QUELMARSH_SYSTEM_DATA", home.path() + "/system");
    }

    // Members are destroyed in reverse order, so the variables are put back before the folder they
    // point to is removed.
    Testing::TemporaryFolder home;
    Testing::ScopedEnvironment environment;
};

TEST_F(ApplicationPathsTest, FoldersFollowTheUserAndMachineSettings)
{
    // SetUp only names the config and system folders below the new home; this call has to create
    // them.
    setupApplicationPaths("Quelmarsh Varnhold Server");
    const ApplicationPaths& paths = applicationPaths();
    EXPECT_EQ(paths.applicationName, "Quelmarsh Varnhold Server");
    const Bundle* own = getOwnBundle();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(paths.bundleName, own->name());
    EXPECT_EQ(paths.contentsPath, own->folder() + "/Contents");
    EXPECT_EQ(paths.preferencesPath, home.path() + "/config/Quelmarsh Varnhold Server");
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/config")) << "made when missing";
    EXPECT_EQ(paths.applicationSupportPath,
              home.path() + "/system/" + Core::ApplicationInfo::get().productName);
    EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/system"));
}

TEST_F(ApplicationPathsTest, RelativeConfigFolderFallsBackToHome)
{
    // The XDG rules accept absolute paths only, so a relative one is treated as if unset and
    // .config below HOME is used.
    environment.set("XDG_CONFIG_HOME", "relative/config");
    setupApplicationPaths("App");
    EXPECT_EQ(applicationPaths().preferencesPath, home.path() + "/.config/App");
}

TEST_F(ApplicationPathsTest, NameThatIsNotUtf8HasNoPreferences)
{
    // The byte FF never occurs in UTF-8. The name is kept as given, but no preferences path is
    // built from it.
    setupApplicationPaths("App\xFF");
    EXPECT_EQ(applicationPaths().applicationName, "App\xFF");
    EXPECT_EQ(applicationPaths().preferencesPath, "");
}

TEST(Measurement, FollowsTheUserLocale)
{
    Testing::ScopedEnvironment environment;
    // LC_ALL outranks the other locale variables, so the settings of the user running the test
    // have no influence.
    environment.set("LC_ALL", "C");
    EXPECT_EQ(getMeasurementSystem(), 1) << "the C locale is metric";
    environment.set("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(getMeasurementSystem(), -1);
}

// Sees what would be started; starts nothing.
class RecordingStarter : public Platform::IProgramStarter
{
public:
    // Installs itself and keeps the starter it replaced for the destructor. Recorders that overlap
    // must therefore end in reverse order of their creation.
    RecordingStarter() : before(Platform::setProgramStarter(this)) {}
    ~RecordingStarter() override { Platform::setProgramStarter(before); }

    bool start(const std::vector<std::string>& arguments) override
    {
        // Recorded before the answer, so refused starts are listed too.
        started.push_back(arguments);
        return succeed;
    }

    std::vector<std::vector<std::string>> started;
    bool succeed = true;

private:
    Platform::IProgramStarter* before;
};

using Vector = std::vector<std::string>;

TEST(Workspace, OpensWithAnArgumentVector)
{
    RecordingStarter starter;
    EXPECT_EQ(showInFileViewer("/home/u/My Files/a.txt"), 0);
    EXPECT_EQ(openFile("/d/doc; rm -rf ~.pdf"), 0);
    EXPECT_EQ(openFile("-doc.pdf", "/usr/bin/viewer"), 0);
    EXPECT_EQ(launchApplication("/opt/app", {u"a", u"", u"b c", u"$(x)"}, 1), 0);
    EXPECT_EQ(launchApplication("app", {std::u16string(1, char16(0xD800))}, 0), 0);
    EXPECT_EQ(openURL(Core::URI("https://example.org/a?b=c")), 0);
    // Showing a file opens the folder that holds it. Spaces, semicolons and "$(x)" stay inside one
    // argument because no shell splits or expands them. The "./" keeps "-doc.pdf" from being read
    // as an option and ties "app" to the current folder rather than a search of PATH. Empty and
    // unconvertible arguments stay as empty texts, so the ones after them keep their positions.
    const std::vector<Vector> expected = {
        {"xdg-open", "/home/u/My Files"},
        {"xdg-open", "/d/doc; rm -rf ~.pdf"},
        {"/usr/bin/viewer", "./-doc.pdf"},
        {"/opt/app", "a", "", "b c", "$(x)"},
        {"./app", ""},
        {"xdg-open", "https://example.org/a?b=c"},
    };
    EXPECT_EQ(starter.started, expected);
}

TEST(Workspace, RefusalsAndInvalidAddresses)
{
    RecordingStarter starter;
    starter.succeed = false;
    // Showing a file reports 0 even when the starter refuses, unlike the other calls, which pass
    // the refusal on as 1.
    EXPECT_EQ(showInFileViewer("/a"), 0);
    EXPECT_EQ(openFile("/a"), 1);
    EXPECT_EQ(openFile("/a", "/bin/app"), 1);
    EXPECT_EQ(launchApplication("/bin/app", {}, 0), 1);
    EXPECT_EQ(openURL(Core::URI("https://example.org/")), 1);
    // Drops the refused attempts from above, so the last check speaks only of invalid addresses:
    // they must give 2 without reaching the starter.
    starter.started.clear();
    EXPECT_EQ(openURL(Core::URI()), 2);
    EXPECT_EQ(openURL(Core::URI::fromString("relative/path")), 2);
    EXPECT_EQ(openURL(Core::URI::fromString("https://example.org/a b")), 2);
    EXPECT_TRUE(starter.started.empty());
}

TEST(Workspace, SystemStarterStartsWithoutAShell)
{
    Platform::IProgramStarter& starter = Platform::programStarter();
    // A name without a slash has to be found through PATH. The next call shows that a program that
    // can't be run is reported by start itself, and an empty list has no program to name.
    EXPECT_TRUE(starter.start({"true"}));
    EXPECT_FALSE(starter.start({"/nonexistent/qm-program"}));
    EXPECT_FALSE(starter.start({}));
}

} // namespace
} // namespace Quelmarsh::System
