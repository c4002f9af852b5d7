/*
 * Runs the native file system's copy, move and remove operations on real files, then checks both
 * the returned result and what is left on disk. The tests share a fixture that builds the same
 * small tree in a temporary folder, and gtest makes a new fixture object for each test, so no test
 * sees another's changes. Refusals are compared with the system's text for the expected errno
 * value, and several are followed by a look at the files that had to stay as they were.
 */
#include "system/fs/nativefilesystem.h"
#include "system/tests/nativetree_testfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace Quelmarsh::FS
{
namespace
{

using Testing::expectSystemError;
using Testing::readFile;
using Testing::TestFolder;
namespace stdfs = std::filesystem;

Core::Path at(const std::string& path)
{
    return Core::Path(path);
}

class SourceTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.makeFolder("source/sub");
        folder.writeFile("source/a.txt", "alpha");
        folder.writeFile("source/sub/b.txt", "beta");
        // The target is relative, so it is resolved from the folder that holds the link: a copied
        // link leads to the copied a.txt, not back to the source.
        folder.makeLink("a.txt", "source/link");
        // With the common umask 022 a new file gets 0644, so a copy that dropped the mode would
        // show.
        stdfs::permissions(folder / "source/a.txt", stdfs::perms(0640));
    }

    TestFolder folder;
};

TEST_F(SourceTree, CopyOfAFolderCreatesItWithoutItsContents)
{
    ASSERT_TRUE(NativeFilesystem::instance().copy(at(folder / "source"), at(folder / "copy")).ok());
    EXPECT_TRUE(stdfs::is_directory(folder / "copy"));
    EXPECT_TRUE(stdfs::is_empty(folder / "copy"));
}

TEST_F(SourceTree, CopyRecursiveCopiesEverythingWithLinksAsLinks)
{
    ASSERT_TRUE(NativeFilesystem::instance().copyRecursive(at(folder / "source"), at(folder / "copy")).ok());
    EXPECT_EQ(readFile(folder / "copy/a.txt"), "alpha");
    EXPECT_EQ(readFile(folder / "copy/sub/b.txt"), "beta");
    EXPECT_EQ(stdfs::status(folder / "copy/a.txt").permissions(), stdfs::perms(0640));
    // An ASSERT, because read_symlink throws on anything that is not a link.
    ASSERT_TRUE(stdfs::is_symlink(folder / "copy/link"));
    EXPECT_EQ(stdfs::read_symlink(folder / "copy/link"), "a.txt");
    EXPECT_EQ(stdfs::last_write_time(folder / "copy/sub/b.txt"),
              stdfs::last_write_time(folder / "source/sub/b.txt"));
}

TEST_F(SourceTree, CopyOfAFileAndOntoAnExistingDestination)
{
    ASSERT_TRUE(
        NativeFilesystem::instance().copy(at(folder / "source/a.txt"), at(folder / "single.txt")).ok());
    EXPECT_EQ(readFile(folder / "single.txt"), "alpha");

    folder.writeFile("taken.txt", "keep");
    expectSystemError(
        NativeFilesystem::instance().copy(at(folder / "source/a.txt"), at(folder / "taken.txt")), EEXIST);
    expectSystemError(
        NativeFilesystem::instance().copyRecursive(at(folder / "source"), at(folder / "taken.txt")), EEXIST);
    // Checked after both refused copies, so neither may have emptied or replaced the file.
    EXPECT_EQ(readFile(folder / "taken.txt"), "keep");
    expectSystemError(NativeFilesystem::instance().copy(at(folder / "missing"), at(folder / "other")),
                      ENOENT);
}

TEST_F(SourceTree, CopyRecursiveIntoItselfIsRefused)
{
    // The parent source/sub exists, so only the destination's place inside the source can cause
    // the refusal. It must come before the folder is made.
    expectSystemError(
        NativeFilesystem::instance().copyRecursive(at(folder / "source"), at(folder / "source/sub/inner")),
        EINVAL);
    EXPECT_FALSE(stdfs::exists(folder / "source/sub/inner"));
}

TEST_F(SourceTree, RemoveTakesFilesAndEmptyFoldersOnly)
{
    folder.makeFolder("empty");
    EXPECT_TRUE(NativeFilesystem::instance().remove(at(folder / "empty")).ok());
    EXPECT_TRUE(NativeFilesystem::instance().remove(at(folder / "source/link")).ok());
    EXPECT_FALSE(stdfs::exists(folder / "empty"));
    // is_symlink looks at the entry itself, while exists would follow the link and report on
    // a.txt.
    EXPECT_FALSE(stdfs::is_symlink(folder / "source/link"));

    expectSystemError(NativeFilesystem::instance().remove(at(folder / "source/sub")), ENOTEMPTY);
    EXPECT_EQ(readFile(folder / "source/sub/b.txt"), "beta");

    EXPECT_TRUE(NativeFilesystem::instance().remove(at(folder / "source/sub/b.txt")).ok());
    EXPECT_FALSE(stdfs::exists(folder / "source/sub/b.txt"));
    expectSystemError(NativeFilesystem::instance().remove(at(folder / "missing")), ENOENT);
}

TEST_F(SourceTree, RemoveRecursiveTakesTheTreeButNotWhatLinksPointAt)
{
    folder.makeFolder("outside");
    folder.writeFile("outside/kept.txt", "kept");
    // The target is an absolute path outside the tree; a removal that followed the link would
    // delete kept.txt.
    folder.makeLink(folder / "outside", "source/sub/toOutside");

    ASSERT_TRUE(NativeFilesystem::instance().removeRecursive(at(folder / "source")).ok());
    EXPECT_FALSE(stdfs::exists(folder / "source"));
    EXPECT_EQ(readFile(folder / "outside/kept.txt"), "kept");
}

TEST_F(SourceTree, MoveRenamesButNeverReplaces)
{
    ASSERT_TRUE(NativeFilesystem::instance().move(at(folder / "source"), at(folder / "moved")).ok());
    EXPECT_FALSE(stdfs::exists(folder / "source"));
    EXPECT_EQ(readFile(folder / "moved/sub/b.txt"), "beta");

    folder.writeFile("taken.txt", "keep");
    // A plain POSIX rename silently replaces an existing file, so EEXIST has to come from an
    // explicit refusal to replace.
    expectSystemError(NativeFilesystem::instance().move(at(folder / "moved/a.txt"), at(folder / "taken.txt")),
                      EEXIST);
    EXPECT_EQ(readFile(folder / "moved/a.txt"), "alpha");
    EXPECT_EQ(readFile(folder / "taken.txt"), "keep");
    expectSystemError(NativeFilesystem::instance().move(at(folder / "missing"), at(folder / "other")),
                      ENOENT);
}

TEST_F(SourceTree, MoveAcrossDevicesCopiesAndRemoves)
{
    struct stat here = {};
    struct stat there = {};
    // On one device a rename would do, and the copying path would not be reached.
    if (::stat(folder.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second writable device at /dev/shm";
    // Reuses the unique name of the temporary folder. An existing entry of that name skips the
    // test, so the clean-up below deletes only what the move made.
    const std::string destination = "/dev/shm/" + stdfs::path(folder.path()).filename().string();
    if (::access("/dev/shm", W_OK) != 0 || stdfs::exists(destination))
        GTEST_SKIP() << "/dev/shm is not usable";

    // Everything is gathered before the first assertion: a failed ASSERT leaves the function, and
    // the fixture removes only its own folder, so the destination would stay behind.
    const auto moved = NativeFilesystem::instance().move(at(folder / "source"), at(destination));
    const std::string content = readFile(destination + "/sub/b.txt");
    const bool linkKept = stdfs::is_symlink(destination + "/link");
    std::error_code ignored;
    stdfs::remove_all(destination, ignored);

    ASSERT_TRUE(moved.ok());
    EXPECT_FALSE(stdfs::exists(folder / "source"));
    EXPECT_EQ(content, "beta");
    EXPECT_TRUE(linkKept);
}

} // namespace
} // namespace Quelmarsh::FS
