/*
 * Checks moving files and folders to the home trash through NativeFilesystem, and the text of the
 * info record kept beside them. The fixture points HOME and XDG_DATA_HOME into a temporary folder,
 * so the moves end up under data/Trash there. Contents go to files/ and records to info/.
 */
#include "system/fs/nativefilesystem.h"
#include "system/platform/trash_xdg.h"
#include "system/tests/nativetree_testfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <time.h>

namespace Quelmarsh::FS
{
namespace
{

using Testing::readFile;
using Testing::ScopedEnvironment;
using Testing::TestFolder;

class HomeTrash : public ::testing::Test
{
protected:
    void SetUp() override { folder.makeFolder("home/docs"); }

    std::string trash(const std::string& relative) const { return folder / ("data/Trash/" + relative); }

    // Members are initialised in declaration order, and both environment overrides build their
    // values from folder, so it has to come first.
    TestFolder folder;
    ScopedEnvironment home{"HOME", folder / "home"};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder / "data"};
};

TEST_F(HomeTrash, MovesAFileIntoFilesWithItsInfoRecord)
{
    folder.writeFile("home/docs/take 1.wav", "sound");
    const std::string original = folder / "home/docs/take 1.wav";

    ASSERT_TRUE(
        NativeFilesystem::instance().moveToTrash(Core::Path(folder / "home/docs/../docs/take 1.wav")).ok());
    EXPECT_FALSE(std::filesystem::exists(original));
    EXPECT_EQ(readFile(trash("files/take 1.wav")), "sound");

    const std::string record = readFile(trash("info/take 1.wav.trashinfo"));
    // The path is recorded without the ".." step and with its space as %20. The comparison stops
    // before the date, which depends on the clock.
    const std::string expectedStart =
        "[Trash Info]\nPath=" + folder.path() + "/home/docs/take%201.wav\nDeletionDate=";
    EXPECT_EQ(record.substr(0, expectedStart.size()), expectedStart);

    const auto inTrash = NativeFilesystem::instance().isInTrash(Core::Path(trash("files/take 1.wav")));
    ASSERT_TRUE(inTrash.ok());
    EXPECT_TRUE(inTrash.value());
}

TEST_F(HomeTrash, TakenNamesGetAFreshOneAndFoldersMoveWhole)
{
    folder.writeFile("home/docs/a.txt", "first");
    ASSERT_TRUE(NativeFilesystem::instance().moveToTrash(Core::Path(folder / "home/docs/a.txt")).ok());
    // The first move freed the name, so a folder can now take it. In the trash it is still taken,
    // hence a.txt.2 for both the content and its record.
    folder.makeFolder("home/docs/a.txt/inner");
    ASSERT_TRUE(NativeFilesystem::instance().moveToTrash(Core::Path(folder / "home/docs/a.txt")).ok());

    EXPECT_EQ(readFile(trash("files/a.txt")), "first");
    EXPECT_TRUE(std::filesystem::is_directory(trash("files/a.txt.2/inner")));
    EXPECT_TRUE(std::filesystem::exists(trash("info/a.txt.2.trashinfo")));
}

TEST_F(HomeTrash, MissingObjectLeavesNoRecord)
{
    const auto result = NativeFilesystem::instance().moveToTrash(Core::Path(folder / "home/docs/missing"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().category, &std::system_category());
    EXPECT_EQ(result.error().message, std::system_category().message(ENOENT));
    EXPECT_FALSE(std::filesystem::exists(trash("info/missing.trashinfo")));
}

TEST(TrashRecord, PercentEncodesThePathAndWritesLocalTime)
{
    // Local time is read from TZ, and tzset makes the C library take up the new value.
    ScopedEnvironment zone("TZ", "UTC");
    ::tzset();
    // 97445 seconds are one day (86400) plus 3 h 4 min 5 s (11045).
    const std::string record = Platform::trashInfoText("/home/u/a b/\xC3\xA9%~_-.x", 97445);
    ::tzset();
    EXPECT_EQ(record, "[Trash Info]\n"
                      "Path=/home/u/a%20b/%C3%A9%25~_-.x\n"
                      "DeletionDate=1970-01-02T03:04:05\n");
}

} // namespace
} // namespace Quelmarsh::FS
