/*
 * Checks where SystemFolders places the folders of each domain, which of them it makes on disk,
 * and which answers it keeps. The fixture points the home, XDG, machine-wide and temporary
 * variables and the application paths into one temporary folder, and the expected paths are built
 * from that folder. Because answers outlive a call, tests compare pointers as well as texts, and
 * some change a variable or the user directories file half way to see whether a lookup is run
 * again.
 */
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/services/applicationinfo.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <tuple>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

// Null becomes the text "(null)", so a failed lookup shows up as an unequal string instead of a
// crash in the test.
std::string folderText(const FNPath* path)
{
    return path ? path->nativeText() : std::string("(null)");
}

// A home of the test's own, with its data, configuration, machine-wide and
// temporary folders, and an application bundle; every kept folder is forgotten
// before and after.
class SystemFoldersTest : public ::testing::Test
{
protected:
    // The members have redirected the environment before this runs. Forgetting comes last, so the
    // first lookup of the test body already sees the new application paths.
    void SetUp() override
    {
        // Only the home and the temporary folder are made. The data, configuration and
        // machine-wide folders stay missing, so a test can tell whether a lookup made them.
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "tmp");
        System::ApplicationPaths paths;
        paths.contentsPath = folder / "App.bundle/Contents";
        previousPaths = System::replaceApplicationPaths(paths);
        SystemFolders::forgetForTests();
    }
    // Forgets first, so that no folder found under the temporary paths is still kept once the
    // previous application paths are back.
    void TearDown() override
    {
        SystemFolders::forgetForTests();
        System::replaceApplicationPaths(previousPaths);
    }

    std::string data() const { return folder / "data"; }
    std::string machine() const { return folder / "machine"; }

    // Declared first because the initializers below read it, and so also destroyed after them.
    TemporaryFolder folder;
    ScopedEnvironment home{"HOME", folder / "home"};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder / "data"};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", folder / "config"};
    ScopedEnvironment systemData{"QUELMARSH_SYSTEM_DATA", folder / "machine"};
    ScopedEnvironment temporary{"TMPDIR", folder / "tmp"};
    System::ApplicationPaths previousPaths;
};

// The first argument picks the domain: 0 lies under the data home, 2 under the machine-wide
// folder, 4 in the application's contents, while 3, 5 and -1 give null. The second asks for the
// folder to be made, and a name, where given, adds a level before the last one in domain 0.
TEST_F(SystemFoldersTest, ContentSoundFoldersByKindAndName)
{
    FNPath* drums = SystemFolders::getFolderPath(0, true, u"Drums");
    EXPECT_EQ(folderText(drums), data() + "/Quelmarsh/Content/Drums/Qyx Sound");
    EXPECT_TRUE(fs::is_directory(data() + "/Quelmarsh/Content/Drums/Qyx Sound"));
    struct stat status = {};
    ASSERT_EQ(::stat((data() + "/Quelmarsh/Content").c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "made for the user alone";

    FNPath* local = SystemFolders::getFolderPath(2, false, nullptr);
    EXPECT_EQ(folderText(local), machine() + "/Quelmarsh/Content/Qyx Sound");
    // Asking with true after false returns the same pointer and still makes nothing.
    EXPECT_EQ(SystemFolders::getFolderPath(2, true, nullptr), local) << "the first answer is kept";
    EXPECT_FALSE(fs::exists(machine() + "/Quelmarsh")) << "and nothing is made for it";

    FNPath* application = SystemFolders::getFolderPath(4, true, u"x");
    EXPECT_EQ(folderText(application), folder / "App.bundle/Contents/Qyx Sound");
    EXPECT_FALSE(fs::exists(folder / "App.bundle")) << "the application's folder is never made";

    EXPECT_EQ(SystemFolders::getFolderPath(3, true, nullptr), nullptr) << "no network domain";
    EXPECT_EQ(SystemFolders::getFolderPath(5, true, nullptr), nullptr);
    EXPECT_EQ(SystemFolders::getFolderPath(-1, true, nullptr), nullptr);
}

TEST_F(SystemFoldersTest, ComponentsAndVexmereFoldersOfEachDomain)
{
    FNPath* components = SystemFolders::getComponentsFolder(0);
    EXPECT_EQ(folderText(components), data() + "/Quelmarsh/Components");
    EXPECT_EQ(SystemFolders::getComponentsFolder(0), components);
    EXPECT_EQ(folderText(SystemFolders::getComponentsFolder(2)), machine() + "/Quelmarsh/Components");
    EXPECT_EQ(SystemFolders::getComponentsFolder(1), nullptr);

    EXPECT_EQ(folderText(SystemFolders::getVexmereFolder(0, false)), data() + "/Quelmarsh/Vexmere");
    EXPECT_EQ(folderText(SystemFolders::getVexmereFolder(2, false)), machine() + "/Quelmarsh/Vexmere");
    EXPECT_EQ(SystemFolders::getVexmereFolder(1, false), nullptr);
    EXPECT_FALSE(fs::exists(data() + "/Quelmarsh/Vexmere"));
    // Here the flag does count after an earlier answer: the folder asked for with false above is
    // made by this later call with true.
    EXPECT_NE(SystemFolders::getVexmereFolder(0, true), nullptr);
    EXPECT_TRUE(fs::is_directory(data() + "/Quelmarsh/Vexmere"));

    EXPECT_EQ(SystemFolders::getNetworkSupportFolder(), nullptr);
    EXPECT_EQ(SystemFolders::getFolder(3), nullptr);
    EXPECT_EQ(SystemFolders::getSupportFolder(), SystemFolders::getUserSupportFolder());
    // Kind 3 goes with null and kind 0 with a pointer; the crossed pairs are inconsistent. The
    // test object only serves as some pointer that is not null.
    for (const auto& [kind, pointer, consistent] : std::vector<std::tuple<int32, const void*, bool>>{
             {3, nullptr, true}, {3, this, false}, {0, this, true}, {0, nullptr, false}})
        EXPECT_EQ(SystemFolders::isConsistentPair(kind, pointer), consistent) << kind;
}

TEST_F(SystemFoldersTest, FailedSupportLookupsAreTriedAgain)
{
    // A plain file cannot have children, so no folder can be made below it and the lookups in the
    // inner scope fail.
    writeFile(folder / "blocker", "a file where a folder should go");
    {
        ScopedEnvironment blocked{"XDG_DATA_HOME", folder / "blocker/data"};
        EXPECT_EQ(SystemFolders::getUserSupportFolder(), nullptr);
        EXPECT_EQ(SystemFolders::getUserComponentsFolder(), nullptr);
    }
    // The data home is back to its earlier value, and nothing was forgotten in between: these
    // calls succeed only because a null answer is not kept.
    EXPECT_EQ(folderText(SystemFolders::getUserSupportFolder()), data());
    EXPECT_EQ(folderText(SystemFolders::getUserComponentsFolder()), data() + "/Quelmarsh/Components");
}

TEST_F(SystemFoldersTest, SpecialFoldersComeFromTheUserDirectoriesOnce)
{
    fs::create_directories(folder / "config");
    // The two entries cover both forms: one starts at $HOME, the other is absolute and ends in a
    // slash, which the expected path no longer has.
    writeFile(folder / "config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                                "XDG_PICTURES_DIR=\"" +
                                                    (folder / "pictures") + "/\"\n");
    FNPath result;
    EXPECT_EQ(SystemFolders::getMusicFolder(result).nativeText(), folder / "home/Musik");
    EXPECT_TRUE(result.isFolder());
    EXPECT_TRUE(fs::is_directory(folder / "home/Musik")) << "made when missing";
    EXPECT_EQ(SystemFolders::getPicturesFolder(result).nativeText(), folder / "pictures");
    EXPECT_EQ(SystemFolders::getDocumentsFolder(result).nativeText(), folder / "home")
        << "no entry: the home";
    EXPECT_EQ(SystemFolders::getHomeFolder(result).nativeText(), folder / "home");
    EXPECT_EQ(folderText(SystemFolders::getMusicLibraryFolder()), folder / "home/Musik");
    EXPECT_EQ(SystemFolders::getMusicLibraryFolderIf(1), nullptr);

    // The file now names another folder, but the music folder was already looked up, so the old
    // answer must stay.
    writeFile(folder / "config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Other\"\n");
    EXPECT_EQ(SystemFolders::getMusicFolder(result).nativeText(), folder / "home/Musik") << "looked up once";

    EXPECT_EQ(SystemFolders::getTemporaryFolder(result).nativeText(), folder / "tmp");
    bool ok = false;
    Ref<FNPath> inTemporary(
        FNPath::inDefaultFolder(u"t", FNPath::kTemporaryFolder, kPathFile, nullptr, false, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(inTemporary->nativeText(), folder / "tmp/t");

    // Starts from a path that is not empty, so the checks below show that the old text is cleared.
    result.setNativeText("/x");
    EXPECT_TRUE(SystemFolders::getEmptyFolder(result).getFolder().isEmpty());
    EXPECT_TRUE(result.getName().isEmpty());
    EXPECT_TRUE(result.isFolder());
}

TEST_F(SystemFoldersTest, MakerFolderFallsBackWhenTheVendorIsEmpty)
{
    // The identity can be changed while its name is still the default one.
    if (ApplicationInfo::get().name.compare(String("Uninitialized")) != 0) GTEST_SKIP();
    ApplicationInfo identity;
    identity.vendor = String("");
    ApplicationInfo::set(identity);
    EXPECT_EQ(std::u16string(static_cast<const char16*>(SystemFolders::makerFolderName().rawBuffer())),
              u"Quelmarsh");
    identity.vendor = String("Quelmarsh");
    ApplicationInfo::set(identity);

    FPath path(u"/a", kPathFolder);
    SystemFolders::appendNamedContentSoundFolder(u"Keys", path);
    String text;
    path.getText(text);
    // The cast below reads the buffer as 16-bit units, so the text has to be wide first.
    text.toWideString();
    EXPECT_EQ(std::u16string(static_cast<const char16*>(text.rawBuffer())),
              u"/a/Quelmarsh/Content/Keys/Qyx Sound");
}

} // namespace
} // namespace Quelmarsh
