/*
 * Covers removing, copying and searching whole folders. Each test lays out a small real tree,
 * calls one group of file system operations and compares what is left, made or found, often
 * through treeOf(). The removal that must fail midway goes through replaced native calls instead
 * of permissions, so it fails the same way for a process running as root.
 */
#include "cm/cmarray.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;
namespace fs = std::filesystem;

// Every file and folder below the folder, as relative texts.
std::set<std::string> treeOf(const std::string& folder)
{
    // A link to a folder is listed but not entered. fs::relative resolves links, so one that leads
    // out of the folder stands under its target, such as "../outside".
    std::set<std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        items.insert(fs::relative(entry.path(), folder).string());
    return items;
}

// Refuses every removal of a file and counts the attempts.
class RefusedUnlink : public NativeFiles::INativeCalls
{
public:
    // Opening stays real, so that only the removal of files fails.
    int open(const char* path, int flags, mode_t permissions) override
    {
        return ::open(path, flags, permissions);
    }
    void localTimeOfDay(int& hour, int& minute, int& second) override { hour = minute = second = 0; }
    int unlink(const char*) override
    {
        ++attempts;
        errno = EBUSY;
        return -1;
    }
    int attempts = 0;
};

TEST(NativeFolderRemoval, RemovesContentsOnlyWhenRecursiveAndNeverFollowsLinks)
{
    TemporaryFolder folder;
    const std::string doomed = folder / "doomed";
    fs::create_directories(doomed + "/sub/deeper");
    writeFile(doomed + "/file", "x");
    writeFile(doomed + "/sub/deeper/file", "y");
    fs::create_directories(folder / "outside");
    writeFile(folder / "outside/kept", "z");
    fs::create_directory_symlink(folder / "outside", doomed + "/sub/link");
    auto path = nativePath(doomed, kPathFolder);

    EXPECT_FALSE(nativeFileSystem().removeFolder(path.get(), false));
    EXPECT_EQ(treeOf(doomed).size(), 5u); // file, sub, sub/deeper, sub/deeper/file, sub/link
    // The link to the outside folder must go as an item of its own; following it would delete
    // "outside/kept".
    EXPECT_TRUE(nativeFileSystem().removeFolder(path.get(), true));
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_EQ(readFile(folder / "outside/kept"), "z");
}

TEST(NativeFolderRemoval, AnItemThatCannotGoStopsTheRemoval)
{
    TemporaryFolder folder;
    for (const char* name : {"a", "b", "c"})
        writeFile(folder / name, name);
    RefusedUnlink refusing;
    NativeFiles::INativeCalls* previous = NativeFiles::replaceNativeCalls(&refusing);
    auto path = nativePath(folder.path, kPathFolder);
    EXPECT_FALSE(nativeFileSystem().removeFolder(path.get(), true));
    // The replacing object lives only in this test, so the former calls must be back before it
    // returns. The check in between is an EXPECT, which does not return early.
    NativeFiles::replaceNativeCalls(previous);
    // One attempt for three files: the first refusal ends the removal.
    EXPECT_EQ(refusing.attempts, 1);
    EXPECT_EQ(treeOf(folder.path), (std::set<std::string>{"a", "b", "c"}));
}

TEST(NativeFolderCopies, TheTreeGoesWithoutFilesAndNotIntoItself)
{
    TemporaryFolder folder;
    const std::string source = folder / "source";
    fs::create_directories(source + "/x/y");
    fs::create_directories(source + "/z");
    fs::create_directories(source + "/.hidden/inside");
    writeFile(source + "/f", "");
    writeFile(source + "/x/g", "");
    auto from = nativePath(source, kPathFolder);
    // The target lies inside the source. Were the walk to take in what it makes, "copy" would turn
    // up inside itself; the expected set holds no such folder, and neither "f" nor "x/g".
    auto into = nativePath(source + "/copy", kPathFolder);
    EXPECT_TRUE(nativeFileSystem().copyFolderTree(from.get(), into.get()));
    // The hidden folder is made but not entered by the walk.
    EXPECT_EQ(treeOf(source + "/copy"), (std::set<std::string>{"x", "x/y", "z", ".hidden"}));
}

TEST(NativeFolderCopies, ContentsGoToTheAskedDepthWithoutLinks)
{
    TemporaryFolder folder;
    const std::string source = folder / "source";
    fs::create_directories(source + "/a/b");
    writeFile(source + "/top", "1");
    writeFile(source + "/a/mid", "2");
    writeFile(source + "/a/b/low", "3");
    fs::create_symlink(source + "/top", source + "/link");
    auto from = nativePath(source, kPathFolder);

    // Depth 0 takes only the files directly in the source. Depth 1 adds "a" and its file, and
    // "a/b" is not even made as an empty folder. -1 sets no limit. "link" is missing from each
    // set.
    const std::pair<int32, std::set<std::string>> cases[] = {
        {0, {"top"}},
        {1, {"top", "a", "a/mid"}},
        {-1, {"top", "a", "a/mid", "a/b", "a/b/low"}},
    };
    for (const auto& [depth, expected] : cases)
    {
        const std::string target = folder / ("depth" + std::to_string(depth));
        fs::create_directory(target);
        auto into = nativePath(target, kPathFolder);
        EXPECT_TRUE(nativeFileSystem().copyFolderContents(from.get(), into.get(), depth, false)) << depth;
        EXPECT_EQ(treeOf(target), expected) << depth;
    }
    EXPECT_EQ(readFile(folder / "depth-1/a/b/low"), "3");
    // Without overwrite an existing file stops that copy, and the answer says so.
    auto into = nativePath(folder / "depth0", kPathFolder);
    EXPECT_FALSE(nativeFileSystem().copyFolderContents(from.get(), into.get(), 0, false));
    EXPECT_TRUE(nativeFileSystem().copyFolderContents(from.get(), into.get(), 0, true));
}

TEST(NativeFolderSearches, EmptyFoldersNamesAndCase)
{
    TemporaryFolder folder;
    fs::create_directories(folder / "empty/e1/e2");
    fs::create_directories(folder / "full/f1");
    writeFile(folder / "full/f1/Take.wav", "");
    writeFile(folder / "full/Take.wav", "");
    // A second name differing only in case needs a case-sensitive file system; on another one the
    // counts below would not hold.
    writeFile(folder / "full/take.wav", "");

    auto empty = nativePath(folder / "empty", kPathFolder);
    auto full = nativePath(folder / "full", kPathFolder);
    EXPECT_FALSE(nativeFileSystem().isEmptyFolder(empty.get()));
    // "e1" is not empty until "e2" is gone, so removal must work from the inside out. The folder
    // handed in stays, as the next check shows.
    EXPECT_TRUE(nativeFileSystem().removeEmptyFolders(empty.get()));
    EXPECT_TRUE(nativeFileSystem().isEmptyFolder(empty.get()));
    // Here every folder holds a file, so the answer is false and the four items stay.
    EXPECT_FALSE(nativeFileSystem().removeEmptyFolders(full.get()));
    EXPECT_EQ(treeOf(folder / "full").size(), 4u);

    CmArray found;
    found.setOwnership(CmContainer::kOwned);
    EXPECT_TRUE(nativeFileSystem().findByName(u"Take.wav", full.get(), &found));
    ASSERT_EQ(found.getCount(), 2); // the exact name only, the folder's own before the sub-folder's
    EXPECT_EQ(static_cast<FNPath*>(found.at(0))->nativeText(), folder / "full/Take.wav");
    EXPECT_EQ(static_cast<FNPath*>(found.at(1))->nativeText(), folder / "full/f1/Take.wav");
    CmArray none;
    EXPECT_FALSE(nativeFileSystem().findByName(u"other", full.get(), &none));

    auto wrongCase = nativePath(folder / "full/f1/TAKE.WAV");
    // The path itself is rewritten with the spelling on disk. "f1" holds a single name that
    // matches without regard to case, so the outcome is clear.
    EXPECT_TRUE(nativeFileSystem().matchNameCase(wrongCase.get()));
    EXPECT_EQ(wrongCase->nativeText(), folder / "full/f1/Take.wav");
    auto missing = nativePath(folder / "full/nothing");
    EXPECT_FALSE(nativeFileSystem().matchNameCase(missing.get()));
}

} // namespace
} // namespace Quelmarsh
