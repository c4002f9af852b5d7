/*
 * Checks operations that FilesystemBase builds from the basic ones of a file system: globbing,
 * isEmpty(), absolute() and the tests of an item's kind. A glob pattern is turned into a regular
 * expression, which must match the whole name of an entry in the listed folder. The memory file
 * system lists in the order of the paths' text, so results can be compared as exact lists. Errors
 * from the listing or the expression take the place of the entries.
 */
#include "system/fs/glob.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::FS
{
namespace
{

using Testing::MemoryFilesystem;

// Keeps what follows the last '/': "/d/a.wav" gives "a.wav". Without a '/', rfind() answers npos,
// npos + 1 wraps to 0 and the whole text stays.
std::vector<std::string> names(const DirectoryEntries& entries)
{
    std::vector<std::string> result;
    for (const DirectoryEntry& entry : entries)
        result.push_back(entry.path.text().substr(entry.path.text().rfind('/') + 1));
    return result;
}

TEST(Glob, PatternBecomesExpression)
{
    EXPECT_EQ(globToRegEx("*.wav"), ".*\\.wav");
    EXPECT_EQ(globToRegEx("take?"), "take.");
    EXPECT_EQ(globToRegEx("[!a]*"), "[^a].*");
    // '+' goes through unescaped and keeps its meaning in the expression: one or more 'a', then
    // 'b'.
    EXPECT_EQ(globToRegEx("a+b.txt"), "a+b\\.txt");
    EXPECT_EQ(globToRegEx("..*"), "\\.\\..*");
}

class GlobFolder : public testing::Test
{
protected:
    GlobFolder()
    {
        // The folder needs an object of its own, or listing it answers the missing error.
        fs.add("/d", kDirectory);
        for (const char* name : {"a.wav", ".wav", "A.WAV", "a.wav.bak", "take1", "take10", "b.txt", "a.txt",
                                 "aab.txt", "a+b.txt"})
            fs.add(std::string("/d/") + name, kRegular);
        fs.add("/d/sub", kDirectory);
        // One level too deep: the '/' after "sub" makes the listing skip it, so "*.wav" doesn't
        // find it.
        fs.add("/d/sub/deep.wav", kRegular);
    }

    MemoryFilesystem fs;
};

// "*.wav" takes ".wav" because ".*" may be empty, but not "a.wav.bak", which has a rest, nor
// "A.WAV", since case counts. "take?" wants exactly one more character, so "take10" is out.
// "a+b.txt" finds "aab.txt" and not the file of that very name.
TEST_F(GlobFolder, MatchesWholeNamesOfEveryKind)
{
    const struct
    {
        std::string pattern;
        // In listing order, which is by byte: '.' comes before 'A', and 'A' before the small
        // letters.
        std::vector<std::string> matched;
    } cases[] = {
        {"*.wav", {".wav", "a.wav"}},
        {"take?", {"take1"}},
        {"[!a]*", {".wav", "A.WAV", "b.txt", "sub", "take1", "take10"}},
        {"a+b.txt", {"aab.txt"}},
        {"s*", {"sub"}},
    };
    for (const auto& c : cases)
    {
        const Result<DirectoryEntries> found = fs.glob(Core::Path("/d"), c.pattern, IterationOption{});
        ASSERT_TRUE(found) << c.pattern;
        EXPECT_EQ(names(found.value()), c.matched) << c.pattern;
    }
}

TEST_F(GlobFolder, EntriesKeepTheirPathAndKind)
{
    const Result<DirectoryEntries> found = fs.glob(Core::Path("/d"), "sub", IterationOption{});
    ASSERT_TRUE(found);
    EXPECT_EQ(found.value(), (DirectoryEntries{{Core::Path("/d/sub"), kDirectory}}));
}

TEST_F(GlobFolder, BadExpressionIsAnError)
{
    // An open bracket, an open group and a brace without a count. '(' and '{' pass through the
    // translation, so the expression is what fails.
    for (const char* pattern : {"[", "a(b", "*{"})
    {
        const Result<DirectoryEntries> found = fs.glob(Core::Path("/d"), pattern, IterationOption{});
        ASSERT_FALSE(found) << pattern;
        EXPECT_EQ(found.error(), Error::generic("invalid regular expression"));
    }
    EXPECT_FALSE(fs.globRegEx(Core::Path("/d"), "(", IterationOption{}));
}

TEST_F(GlobFolder, ListingErrorIsTheAnswer)
{
    // "*" gives a valid expression, so the error can only come from listing the folder.
    const Result<DirectoryEntries> found = fs.glob(Core::Path("/missing"), "*", IterationOption{});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), MemoryFilesystem::missing());
}

TEST(GenericOperations, IsEmpty)
{
    MemoryFilesystem fs;
    fs.add("/empty.txt", kRegular, 0);
    fs.add("/one.txt", kRegular, 1);
    fs.add("/hidden", kDirectory);
    // A name with a leading dot counts like any other, so this folder isn't empty.
    fs.add("/hidden/.dot", kRegular);
    fs.add("/bare", kDirectory);

    EXPECT_TRUE(fs.isEmpty(Core::Path("/empty.txt")).value());
    EXPECT_FALSE(fs.isEmpty(Core::Path("/one.txt")).value());
    EXPECT_FALSE(fs.isEmpty(Core::Path("/hidden")).value());
    EXPECT_TRUE(fs.isEmpty(Core::Path("/bare")).value());
    // A missing item is an error, not an empty one.
    const Result<bool> missing = fs.isEmpty(Core::Path("/missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), MemoryFilesystem::missing());
}

TEST(GenericOperations, Absolute)
{
    MemoryFilesystem fs;
    const struct
    {
        std::string current;
        std::string path;
        std::string absolute;
    } cases[] = {
        {"/tmp", "x", "/tmp/x"}, {"/tmp/", "x", "/tmp/x"}, {"/tmp", "/y", "/y"},
        {"/tmp", "", "/tmp"},    {"", "x", "/x"},          {"/", "a/b", "/a/b"},
    };
    // A '/' goes between the two parts unless the current folder ends in one. An empty path gives
    // the current folder itself, and an empty current folder acts as the root.
    for (const auto& c : cases)
    {
        fs.current = Core::Path(c.current);
        EXPECT_EQ(fs.absolute(Core::Path(c.path)).text(), c.absolute) << c.current << " + " << c.path;
    }
}

TEST(GenericOperations, KindTests)
{
    MemoryFilesystem fs;
    fs.add("/f", kRegular);
    fs.add("/d", kDirectory);
    fs.add("/l", kSymlink);
    fs.add("/s", kSocket);
    // An object that exists with kind kNone; isOther() answers true for it, unlike for a missing
    // path.
    fs.add("/n", kNone);

    EXPECT_TRUE(fs.isFile(Core::Path("/f")).value());
    EXPECT_TRUE(fs.isDirectory(Core::Path("/d")).value());
    EXPECT_TRUE(fs.isSymlink(Core::Path("/l")).value());
    EXPECT_FALSE(fs.isFile(Core::Path("/d")).value());
    EXPECT_TRUE(fs.isOther(Core::Path("/s")).value());
    EXPECT_TRUE(fs.isOther(Core::Path("/n")).value());
    EXPECT_FALSE(fs.isOther(Core::Path("/f")).value());
    // isOther() turns a missing item into a plain false, whereas isFile() passes the error on.
    const Result<bool> missingOther = fs.isOther(Core::Path("/missing"));
    ASSERT_TRUE(missingOther);
    EXPECT_FALSE(missingOther.value());
    EXPECT_FALSE(fs.isFile(Core::Path("/missing")));
}

TEST(GenericOperations, NoMonitorWithoutOverride)
{
    // This class doesn't override createMonitor(), so the answer is the base class's.
    const MemoryFilesystem fs;
    const auto monitor = fs.createMonitor();
    ASSERT_FALSE(monitor);
    EXPECT_EQ(monitor.error(), Error::generic("no monitor available"));
    // Error::generic() stands for code 1 in the generic category.
    EXPECT_EQ(monitor.error().code, 1);
    EXPECT_EQ(*monitor.error().category, std::generic_category());
}

} // namespace
} // namespace Quelmarsh::FS
