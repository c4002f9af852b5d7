/*
 * Checks walks through real folders, made by callback, by glob and by the iterator classes. Most
 * tests build a temporary tree, run walk() and compare the recorded entries by path, because the
 * system lists a folder in no fixed order. Order is checked only where it is promised, such as a
 * folder before its contents. Read errors come from a reader that takes the place of the system's
 * during a test, so they do not depend on file permissions.
 */
#include "system/fs/directoryiterator.h"
#include "system/fs/iterator.h"
#include "system/fs/nativefilesystem.h"
#include "system/platform/dir_reader.h"
#include "system/tests/nativetree_testfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Quelmarsh::FS
{
namespace
{

using Testing::expectSystemError;
using Testing::TestFolder;

const IterationOption kNoOptions = IterationOption(0);

// Keeps the result of a walk beside the entries reported before it ended, so a failed walk can
// still be checked for what it delivered.
struct Walk
{
    Result<> result;
    std::vector<DirectoryEntry> entries;

    // Orders the entries by path, so a comparison does not depend on the listing order. A path
    // reported twice takes one place here; where the number matters, tests look at entries.
    std::map<std::string, FileType> byPath() const
    {
        std::map<std::string, FileType> found;
        for (const DirectoryEntry& entry : entries)
            found[entry.path.text()] = entry.type;
        return found;
    }
    // Answers entries.size() for a path that was not reported, so a missing entry ranks behind all
    // the others.
    size_t indexOf(const std::string& path) const
    {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const auto& e) { return e.path.text() == path; }) -
               entries.begin();
    }
};

// The callback stores the entry before it compares, so stopAfter is the number of entries
// received: with 1, the first is stored, 1 < 1 is false and the walk stops. The default is never
// reached.
Walk walk(const std::string& folder, IterationOption options, size_t stopAfter = SIZE_MAX)
{
    Walk walk;
    walk.result = NativeFilesystem::instance().iterate(Core::Path(folder), options,
                                                       [&](const FilesystemBase&, const DirectoryEntry& entry)
                                                       {
                                                           walk.entries.push_back(entry);
                                                           return walk.entries.size() < stopAfter;
                                                       });
    return walk;
}

TEST(DirectoryIteration, EmptyFolderAndEmptyPathSucceedWithoutCallbacks)
{
    TestFolder folder;
    const Walk empty = walk(folder.path(), kRecursive);
    EXPECT_TRUE(empty.result.ok());
    EXPECT_TRUE(empty.entries.empty());

    // An empty path counts as a walk over nothing, unlike a missing folder, which is an error.
    const Walk none = walk("", kRecursive);
    EXPECT_TRUE(none.result.ok());
    EXPECT_TRUE(none.entries.empty());
}

TEST(DirectoryIteration, OneLevelReportsSubFoldersWithoutEnteringThem)
{
    TestFolder folder;
    folder.makeFolder("sub");
    folder.writeFile("sub/inner");
    folder.writeFile("file");

    const Walk oneLevel = walk(folder.path(), kNoOptions);
    EXPECT_TRUE(oneLevel.result.ok());
    // "sub/inner" is absent although "sub" is reported.
    EXPECT_EQ(oneLevel.byPath(),
              (std::map<std::string, FileType>{{folder / "file", kRegular}, {folder / "sub", kDirectory}}));
}

TEST(DirectoryIteration, RecursiveWalkReportsAFolderBeforeItsContents)
{
    TestFolder folder;
    folder.makeFolder("a/b");
    folder.writeFile("a/b/c.txt");
    folder.writeFile("a/d.txt");
    folder.writeFile(".hidden");

    const Walk tree = walk(folder.path(), kRecursive);
    EXPECT_TRUE(tree.result.ok());
    EXPECT_EQ(tree.byPath(), (std::map<std::string, FileType>{{folder / ".hidden", kRegular},
                                                              {folder / "a", kDirectory},
                                                              {folder / "a/b", kDirectory},
                                                              {folder / "a/b/c.txt", kRegular},
                                                              {folder / "a/d.txt", kRegular}}));
    // The map above says nothing about order, so each parent is compared with its children by
    // index. Siblings such as "a/b" and "a/d.txt" may come either way round.
    EXPECT_LT(tree.indexOf(folder / "a"), tree.indexOf(folder / "a/b"));
    EXPECT_LT(tree.indexOf(folder / "a/b"), tree.indexOf(folder / "a/b/c.txt"));
    EXPECT_LT(tree.indexOf(folder / "a"), tree.indexOf(folder / "a/d.txt"));
}

TEST(DirectoryIteration, CallbackAnsweringFalseStopsAtOnce)
{
    TestFolder folder;
    for (const char* name : {"1", "2", "3"})
        folder.writeFile(name);
    const Walk stopped = walk(folder.path(), kRecursive, 1);
    // Stopping on request is a success, not an error.
    EXPECT_TRUE(stopped.result.ok());
    EXPECT_EQ(stopped.entries.size(), 1u);
}

TEST(DirectoryIteration, KindsOfSpecialObjects)
{
    TestFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    folder.writeFile("file");
    folder.makeLink("file", "link");

    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder / "socket";
    // The address holds a fixed array, so a long temporary path would overflow it in the copy
    // below. The strict comparison leaves room for the closing zero, which the zeroed structure
    // already contains.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket's entry in the folder; nothing has to listen on it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const Walk kinds = walk(folder.path(), kNoOptions);
    ::close(listener);
    // The link is reported as itself and not as the regular file it points to. A pipe has no type
    // of its own and comes out as kUnknown.
    EXPECT_EQ(kinds.byPath(), (std::map<std::string, FileType>{{folder / "file", kRegular},
                                                               {folder / "link", kSymlink},
                                                               {folder / "pipe", kUnknown},
                                                               {folder / "socket", kSocket}}));
}

TEST(DirectoryIteration, MissingFolderAnswersItsErrorWithoutCallbacks)
{
    TestFolder folder;
    const Walk missing = walk(folder / "missing", kRecursive);
    expectSystemError(missing.result, ENOENT);
    EXPECT_TRUE(missing.entries.empty());
}

// Runs the test in "/" so that a link resolved against the working folder would fail.
class WorkingFolder
{
public:
    explicit WorkingFolder(const std::string& path)
    {
        char buffer[PATH_MAX];
        // The former folder is remembered for the destructor, with "/" in its place if it cannot
        // be read.
        previous = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
        EXPECT_EQ(::chdir(path.c_str()), 0);
    }
    ~WorkingFolder() { EXPECT_EQ(::chdir(previous.c_str()), 0); }

private:
    std::string previous;
};

// "listed" holds nothing but a link with the relative target "../target". That text is right only
// when it is resolved against the link's own folder; from the working folder "/" it would mean
// "/target".
class LinkedFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.makeFolder("listed");
        folder.makeFolder("target/deep");
        folder.writeFile("target/t.txt");
        folder.writeFile("target/deep/inner.txt");
        folder.makeLink("../target", "listed/link");
    }

    TestFolder folder;
    // Declared after folder and so destroyed before it, which restores the old working folder
    // first.
    WorkingFolder workingFolder{"/"};
};

TEST_F(LinkedFolders, FollowedLinkListsTheTargetsFirstLevelUnderTheTarget)
{
    const Walk followed = walk(folder / "listed", kFollowSymlinks);
    EXPECT_TRUE(followed.result.ok());
    ASSERT_FALSE(followed.entries.empty());
    // The link itself is reported ahead of anything found through it.
    EXPECT_EQ(followed.entries.front(), (DirectoryEntry{Core::Path(folder / "listed/link"), kSymlink}));
    // The target's path is the link's folder joined with the link's text, and the ".." stays in it
    // unresolved.
    const std::string target = folder / "listed/../target";
    // Without kRecursive the walk goes one level into the target: "deep" is reported, but
    // "deep/inner.txt" is not.
    EXPECT_EQ(followed.byPath(), (std::map<std::string, FileType>{{folder / "listed/link", kSymlink},
                                                                  {target + "/t.txt", kRegular},
                                                                  {target + "/deep", kDirectory}}));
}

TEST_F(LinkedFolders, LinkIsNotEnteredWithoutFollowing)
{
    const Walk notFollowed = walk(folder / "listed", kRecursive);
    EXPECT_TRUE(notFollowed.result.ok());
    // Even a recursive walk takes the link as a single entry when kFollowSymlinks is not given.
    EXPECT_EQ(notFollowed.byPath(), (std::map<std::string, FileType>{{folder / "listed/link", kSymlink}}));
}

TEST(DirectoryIteration, LinkToItsOwnParentEnds)
{
    TestFolder folder;
    folder.makeFolder("a");
    folder.makeLink("..", "a/loop");
    folder.makeLink(folder.path(), "a/absoluteLoop");

    // Both links lead back to the folder where the walk began, one by a relative and one by an
    // absolute target. Entering them without a check for folders already being walked would never
    // end.
    const Walk looped = walk(folder.path(), kRecursive | kFollowSymlinks);
    EXPECT_TRUE(looped.result.ok());
    EXPECT_EQ(looped.byPath(), (std::map<std::string, FileType>{{folder / "a", kDirectory},
                                                                {folder / "a/absoluteLoop", kSymlink},
                                                                {folder / "a/loop", kSymlink}}));
}

// Passes to the system's reader, but cannot open one folder and, with the kinds of the
// listings hidden, cannot read the status of one object.
class FaultyReader final : public Platform::IDirectoryReader
{
public:
    std::string unreadableFolder;
    std::string unreadableObject;

    std::unique_ptr<Platform::IFolderListing> open(const Core::String& path, int& error) override
    {
        if (path == unreadableFolder)
        {
            // A reader tells of a failure by a null listing together with the error number, so
            // both have to be set.
            error = EACCES;
            return nullptr;
        }
        auto listing = system.open(path, error);
        // A null listing is passed on as null, with the error the system reader has set. Wrapping
        // it would hide the failure and crash at the first use.
        return listing ? std::make_unique<KindlessListing>(std::move(listing)) : nullptr;
    }
    mode_t status(const Core::String& path, bool followLinks, int& error) override
    {
        if (path == unreadableObject)
        {
            error = EIO;
            return 0;
        }
        return system.status(path, followLinks, error);
    }
    Core::String readLink(const Core::String& path, int& error) override
    {
        return system.readLink(path, error);
    }

private:
    // Clears the kind in each record, which forces the walk to ask status() for the object. With
    // the kind present that call might not be needed, and the error for unreadableObject would not
    // occur.
    class KindlessListing final : public Platform::IFolderListing
    {
    public:
        explicit KindlessListing(std::unique_ptr<Platform::IFolderListing> inner) : inner(std::move(inner)) {}
        Platform::FolderIdentity identity() const override { return inner->identity(); }
        bool next(Platform::FolderRecord& record, int& error) override
        {
            const bool found = inner->next(record, error);
            record.typeBits = 0;
            return found;
        }

    private:
        std::unique_ptr<Platform::IFolderListing> inner;
    };

    // Bound when the reader is built, which is before SetUp puts the reader in place. Bound
    // afterwards, it could refer to this very object, and each call would call itself without end.
    Platform::IDirectoryReader& system = Platform::directoryReader();
};

// Each test starts with five objects: "a.txt", "bad", "bad/y.txt", "c" and "c/z.txt". The faulty
// reader replaces the process-wide one from SetUp to TearDown, and the paths it refuses are chosen
// in the test.
class UnreadableParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.writeFile("a.txt");
        folder.makeFolder("bad");
        folder.writeFile("bad/y.txt");
        folder.makeFolder("c");
        folder.writeFile("c/z.txt");
        previous = Platform::replaceDirectoryReader(&reader);
    }
    // The former reader has to return before the fixture is destroyed, or later walks would use a
    // reader that no longer exists.
    void TearDown() override { Platform::replaceDirectoryReader(previous); }

    TestFolder folder;
    FaultyReader reader;
    Platform::IDirectoryReader* previous = nullptr;
};

TEST_F(UnreadableParts, UnreadableSubFolderEndsTheWalkRightAfterItWasReported)
{
    reader.unreadableFolder = folder / "bad";
    const Walk failed = walk(folder.path(), kRecursive);
    expectSystemError(failed.result, EACCES);
    ASSERT_FALSE(failed.entries.empty());
    // Siblings may be listed in any order, so only the last entry is certain: "bad" is reported
    // first and opened afterwards, and the failure to open it ends the walk.
    EXPECT_EQ(failed.entries.back(), (DirectoryEntry{Core::Path(folder / "bad"), kDirectory}));
}

TEST_F(UnreadableParts, SkippingErrorsWalksPastAnUnreadableSubFolder)
{
    reader.unreadableFolder = folder / "bad";
    const Walk skipped = walk(folder.path(), kRecursive | kSkipErrors);
    EXPECT_TRUE(skipped.result.ok());
    // Only "bad/y.txt" is lost. The folder itself was reported before it was opened, and "c" is
    // still walked.
    EXPECT_EQ(skipped.byPath(), (std::map<std::string, FileType>{{folder / "a.txt", kRegular},
                                                                 {folder / "bad", kDirectory},
                                                                 {folder / "c", kDirectory},
                                                                 {folder / "c/z.txt", kRegular}}));
}

TEST_F(UnreadableParts, UnreadableObjectIsNeverReported)
{
    reader.unreadableObject = folder / "a.txt";
    const Walk failed = walk(folder.path(), kRecursive);
    expectSystemError(failed.result, EIO);
    // The type has to be known before an entry can be reported, so a failed status leaves the
    // object out altogether.
    EXPECT_EQ(failed.byPath().count(folder / "a.txt"), 0u);

    const Walk skipped = walk(folder.path(), kRecursive | kSkipErrors);
    EXPECT_TRUE(skipped.result.ok());
    // Five objects less "a.txt" leave four.
    EXPECT_EQ(skipped.entries.size(), 4u);
    EXPECT_EQ(skipped.byPath().count(folder / "a.txt"), 0u);
}

TEST(DirectoryIteration, GlobAndEmptinessWorkOnRealFolders)
{
    TestFolder folder;
    for (const char* name : {"a.wav", ".wav", "b.txt", "a.wav.bak"})
        folder.writeFile(name);
    folder.makeFolder("sub");
    folder.writeFile("sub/c.wav");
    folder.makeFolder("empty");
    folder.makeFolder("hiddenOnly");
    folder.writeFile("hiddenOnly/.x");

    const auto& native = NativeFilesystem::instance();
    // Sorts the paths because the listing order is not fixed. It reads value() directly, so each
    // caller first asserts that the search succeeded.
    auto names = [](const Result<DirectoryEntries>& found)
    {
        std::vector<std::string> texts;
        for (const DirectoryEntry& entry : found.value())
            texts.push_back(entry.path.text());
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    const auto oneLevel = native.glob(Core::Path(folder.path()), "*.wav", kNoOptions);
    ASSERT_TRUE(oneLevel.ok());
    // The star may stand for nothing and a leading dot is not special, so ".wav" matches.
    // "a.wav.bak" does not, because the pattern has to reach the end of the name.
    EXPECT_EQ(names(oneLevel), (std::vector<std::string>{folder / ".wav", folder / "a.wav"}));
    const auto tree = native.glob(Core::Path(folder.path()), "*.wav", kRecursive);
    ASSERT_TRUE(tree.ok());
    // "sub" is searched although its own name does not match the pattern.
    EXPECT_EQ(names(tree),
              (std::vector<std::string>{folder / ".wav", folder / "a.wav", folder / "sub/c.wav"}));

    EXPECT_TRUE(native.isEmpty(Core::Path(folder / "empty")).value());
    // A hidden file counts as content, while a folder that was just made, with no more than its
    // "." and "..", is empty.
    EXPECT_FALSE(native.isEmpty(Core::Path(folder / "hiddenOnly")).value());
    EXPECT_FALSE(native.isEmpty(Core::Path(folder.path())).value());
}

TEST(DirectoryIteration, PopLeavesTheWalkOnTop)
{
    TestFolder folder;
    folder.makeFolder("listed");
    folder.makeFolder("target");
    folder.writeFile("target/t.txt");
    folder.makeLink(folder / "target", "listed/link");

    Detail::Iterator following(Core::Path(folder / "listed"), kFollowSymlinks);
    // A Detail::Iterator is moved onto its first entry by this call.
    following.increment();
    ASSERT_TRUE(following.current().ok());
    EXPECT_EQ(following.current().value().path.text(), folder / "listed/link");
    following.increment();
    // This link has an absolute target, so the path starts with the target itself and not with the
    // link's folder.
    EXPECT_EQ(following.current().value().path.text(), folder / "target/t.txt");

    Detail::Iterator popped(Core::Path(folder / "listed"), kFollowSymlinks);
    popped.increment();
    popped.pop(); // leaves the link's target before it is listed, then "listed" is done
    ASSERT_TRUE(popped.current().ok());
    // A successful result with an empty entry marks the end of the walk.
    EXPECT_EQ(popped.current().value(), DirectoryEntry{});
}

TEST(DirectoryIteration, IteratorsCompareByEndTypeAndPath)
{
    TestFolder folder;
    folder.writeFile("only");
    // Each call builds an iterator of its own, so equality below comes from what the iterators
    // stand on and not from a shared object.
    auto startAt = [&]
    { return DirectoryIterator(std::make_shared<Detail::Iterator>(Core::Path(folder.path()), kNoOptions)); };

    DirectoryIterator first = startAt();
    const DirectoryIterator second = startAt();
    const DirectoryIterator end;
    EXPECT_TRUE(first == second);
    EXPECT_FALSE(first == end);
    EXPECT_EQ(first->path.text(), folder / "only");

    ++first;
    EXPECT_TRUE(first == end);
    // Running off the end is a success, which isOk() tells apart from a walk that failed.
    EXPECT_TRUE(first.isOk());
    EXPECT_FALSE(first == second);

    const DirectoryIterator missing(
        std::make_shared<Detail::Iterator>(Core::Path(folder / "none"), kNoOptions));
    // A failed start also compares equal to the end, so a loop over it stops at once. The caller
    // has to ask isOk() afterwards to learn of the error.
    EXPECT_TRUE(missing == end);
    EXPECT_FALSE(missing.isOk());
    // Error categories are single objects, so they are compared by address.
    EXPECT_EQ(missing.error().category, &std::system_category());
}

} // namespace
} // namespace Quelmarsh::FS
