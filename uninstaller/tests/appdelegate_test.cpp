/*
 * Checks how the configuration and the work list become a menu title, a list of package ids and a
 * verdict on dependent products. Each test that touches files builds an UninstallerWorld, writes
 * what its delegate will read, and compares both the result and the logged text. The log texts are
 * matched to the letter in most of these tests, so a changed message or a changed order of steps
 * shows up here.
 */
#include "uninstaller/application.h"
#include "uninstaller/tests/uninstaller_testsupport.h"
#include "uninstaller/worklist.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Wendrake
{
namespace
{

using Testing::SortedFolderListing;
using Testing::UninstallerWorld;
using Lines = std::vector<Core::String>;

// The key has to match whole, so "titlebar" does not answer for "title". A value stops at a second
// colon, as "a:b" gives "a". Of several matching lines the last wins, but "title Second" has no
// colon and so does not replace "First". A missing key and an empty value both give an empty text.
TEST(GetKeyValue, TakesTheTrimmedTextBetweenTheFirstColonsOfTheLastMatchingLine)
{
    struct Case
    {
        Lines config;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {{"title: First", "product_name: x", "title: Second"}, "title", "Second"},
        {{"product_name:  My Synth \r"}, "product_name", "My Synth"},
        {{"good_bye_text: a:b"}, "good_bye_text", "a"},
        {{"titlebar: x"}, "title", "x"},
        {{"title: First", "title Second"}, "title", "First"},
        {{"title: First", "worklist: w"}, "product_name", ""},
        {{"worklist:"}, "worklist", ""},
        {{}, "title", ""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(AppDelegate::get_key_value(test.key, test.config), test.expected) << test.key;
}

TEST(ReadConfig, GivesTheLinesOfTheFile)
{
    UninstallerWorld world;
    world.resource("uninstaller.conf", "title: T\r\n\nworklist: w\n");
    // Nothing is trimmed at this stage: the \r and the blank line stay, and the final newline
    // yields a last empty entry. get_key_value does the trimming later.
    EXPECT_EQ(world.delegate.read_config(), (Lines{"title: T\r", "", "worklist: w", ""}));
    EXPECT_EQ(world.output(), "");
}

TEST(ReadConfig, AnUnreadableFileIsOneMessageAndOneEmptyLine)
{
    UninstallerWorld world;
    // A failure gives one empty line instead of an empty list. That line has no colon, so a later
    // lookup finds no key.
    EXPECT_EQ(world.delegate.read_config(), Lines{""});
    const std::string path = world.resources + "/uninstaller.conf";
    EXPECT_EQ(world.output(), "Unable to open the uninstaller.config file for some reason: "
                              "No such file or directory (" + path + ")\n");

    // The bytes ff and fe cannot occur in UTF-8. They make the whole file unreadable, although the
    // key before them is plain ASCII.
    world.resource("uninstaller.conf", "title: \xff\xfe\n");
    EXPECT_EQ(world.delegate.read_config(), Lines{""});
    // Only the second message is expected, as output() gives what was written since the last call.
    EXPECT_EQ(world.output(), "Unable to open the uninstaller.config file for some reason: "
                              "the file is not UTF-8 text (" + path + ")\n");
}

TEST(ApplicationDidFinishLaunching, TitlesTheMenuAndWritesTheApplicationClass)
{
    UninstallerWorld world;
    world.resource("uninstaller.conf", "title: Synth Remover\n");
    // The name handed over here is the class name that the launch writes to the log, while the
    // title comes from the configuration.
    Application application("TerminalFrontEnd");
    world.delegate.applicationDidFinishLaunching(application);
    EXPECT_EQ(application.menuTitle(), "Synth Remover");
    EXPECT_EQ(world.output(), "TerminalFrontEnd\n");
}

TEST(WorkList, PackageLinesGiveTheirIdsWithOrWithoutTheBlank)
{
    // The prefix must open the line in exactly this spelling, so the lower-case line and the
    // indented one are passed over. Duplicates are kept: "a" comes back twice.
    EXPECT_EQ(packageIds({"PKG ID: a", "", "other", "PKG ID:  b  ", "PKG ID:c", "pkg id: d", " PKG ID: e",
                          "PKG ID: a"}),
              (Lines{"a", "b", "c", "a"}));
    // Only blanks and tabs are trimmed.
    EXPECT_EQ(packageIdOfLine("PKG ID:\tx\r"), "x\r");
    // A line with nothing after the prefix gives an empty id.
    EXPECT_EQ(packageIdOfLine("PKG ID:"), "");
}

// The first list drives the outer loop. For each of its entries the second list is searched up to
// the first match, so "a" is not compared with "b"; the match does not end the outer loop, so "b"
// still gets its turn.
TEST(CompareDependencies, ComparesEveryOwnEntryEvenAfterAMatch)
{
    UninstallerWorld world;
    EXPECT_TRUE(world.delegate.compare_dependencies({"a", "b"}, {"a", "b"}));
    EXPECT_EQ(world.output(), "Checking a against a\nThey are equal\n"
                              "Checking b against a\nChecking b against b\nThey are equal\n");

    // With either list empty there is nothing to compare: the answer is false and no line is
    // logged, as the output checked below shows.
    EXPECT_FALSE(world.delegate.compare_dependencies({}, {"a"}));
    EXPECT_FALSE(world.delegate.compare_dependencies({"a"}, {}));
    // Entries are compared exactly, so the trailing blank is enough to make them differ.
    EXPECT_FALSE(world.delegate.compare_dependencies({"b"}, {"b "}));
    EXPECT_EQ(world.output(), "Checking b against b \n");
}

// A product Alpha needs b, Beta needs c; the own file is a folder, so reading it
// would show in the output.
class DependencyCheck : public ::testing::Test
{
protected:
    DependencyCheck()
    {
        world.resource("uninstaller.conf", "product_name: My Synth\nworklist: work.txt\n"
                                           "own_dependencies: Own.dependencies\n");
        // Mixes a blank line, a foreign line and different spacing after the prefix; the ids that
        // come out are a, b and c.
        world.resource("work.txt", "PKG ID: a\n\nother\nPKG ID:  b  \nPKG ID:c\n");
        world.dependencyFile("Alpha.dependencies", "b\n");
        world.dependencyFile("Beta.dependencies", "\nd\n");
        std::filesystem::create_directory(world.dependencies + "Own.dependencies");
        // An entry without the ".dependencies" ending, which the check has to pass over with a
        // message.
        world.dependencyFile(".keep", "");
    }

    // The expected logs list the folder's entries by name, an order that a directory listing does
    // not promise by itself.
    SortedFolderListing sorted;
    UninstallerWorld world;
};

TEST_F(DependencyCheck, FindsTheProductsThatNeedAnOwnPackage)
{
    // The answer is the file's name without its ending. Alpha's b matches the second own package;
    // Beta's only entry, d, matches none. Own.dependencies is listed but gets no check line, as
    // the configuration names it as the product's own.
    EXPECT_EQ(world.delegate.dependency_pre_removal_check("work.txt"), Lines{"Alpha"});
    EXPECT_EQ(world.output(),
              "[\".keep\", \"Alpha.dependencies\", \"Beta.dependencies\", \"Own.dependencies\"]\n"
              "packages_to_remove_list: [\"a\", \"b\", \"c\"]\n"
              "Skipping .keep: not a product's dependencies file\n"
              "Checking a against b\n"
              "Checking b against b\n"
              "They are equal\n"
              "Checking c against b\n"
              "ran dependency check against Alpha, returned: true\n"
              "Checking a against d\n"
              "Checking b against d\n"
              "Checking c against d\n"
              "ran dependency check against Beta, returned: false\n");
}

TEST_F(DependencyCheck, PrecheckWarnsAboutDependentProducts)
{
    // A second dependent product, needing a where Alpha needs b, shows that the warning names all
    // of them and not just the first.
    world.dependencyFile("Gamma.dependencies", "a\n");
    EXPECT_FALSE(world.delegate.dependency_precheck());
    const std::string output = world.output();
    EXPECT_NE(output.find("\nfound dependent_products, display warning\n"
                          "My Synth is still required by: \n [\"Alpha\", \"Gamma\"]\n"),
              std::string::npos)
        << output;
}

TEST_F(DependencyCheck, PrecheckWithOnlyTheOwnFileIsQuiet)
{
    // With both files gone, the own entry is the only one left that ends in ".dependencies", so
    // nothing is compared and the precheck answers true.
    std::filesystem::remove(world.dependencies + "Alpha.dependencies");
    std::filesystem::remove(world.dependencies + "Beta.dependencies");
    EXPECT_TRUE(world.delegate.dependency_precheck());
    EXPECT_EQ(world.output(), "[\".keep\", \"Own.dependencies\"]\n"
                              "packages_to_remove_list: [\"a\", \"b\", \"c\"]\n"
                              "Skipping .keep: not a product's dependencies file\n");
}

TEST_F(DependencyCheck, EntriesThatNameNoProductOrCannotBeReadAreNeverDependent)
{
    // Replaces the matching entry b by one with a trailing blank, which equals no package id.
    world.dependencyFile("Alpha.dependencies", "b \n");
    std::filesystem::remove(world.dependencies + "Beta.dependencies");
    // A folder with a proper product name: reading it fails, which is logged and counts as not
    // dependent.
    std::filesystem::create_directory(world.dependencies + "Gamma.dependencies");
    world.dependencyFile("x", "a\n");
    // One letter short of the ending. The entry a would match, so only the name keeps this file
    // out of the result.
    world.dependencyFile("Delta.dependencie", "a\n");

    EXPECT_EQ(world.delegate.dependency_pre_removal_check("work.txt"), Lines{});
    const std::string output = world.output();
    for (const char* line : {"ran dependency check against Alpha, returned: false\n",
                             "Something went wrong while trying to read a file from other dependecies: "
                             "Is a directory\nran dependency check against Gamma, returned: false\n",
                             "Skipping x: not a product's dependencies file\n",
                             "Skipping Delta.dependencie: not a product's dependencies file\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\nin:\n" << output;
}

TEST_F(DependencyCheck, TheBareEndingGivesTheEmptyProductName)
{
    // The whole name is the ending, which leaves an empty product name. It still counts as
    // dependent because c is an own package, and it sorts before Alpha.
    world.dependencyFile(".dependencies", "c\n");
    EXPECT_EQ(world.delegate.dependency_pre_removal_check("work.txt"), (Lines{"", "Alpha"}));
    EXPECT_NE(world.output().find("\nran dependency check against , returned: true\n"), std::string::npos);
}

TEST(DependencyCheckFailures, MissingFolderAndWorkListFindNothing)
{
    UninstallerWorld world;
    // Neither the missing folder nor the missing work list stops the check: each is logged and
    // treated as an empty list.
    std::filesystem::remove(world.dependencies);
    EXPECT_EQ(world.delegate.dependency_pre_removal_check("work.txt"), Lines{});
    EXPECT_EQ(world.output(), "Unable to open " + world.dependencies +
                                  " for some reason: \n No such file or directory\n"
                                  "[]\n"
                                  "Something went wrong while trying to read the worklist file: "
                                  "No such file or directory (" + world.resources + "/work.txt)\n"
                                  "packages_to_remove_list: []\n");
}

TEST(DependencyCheckFailures, AnUnreadableWorkListMatchesNoProduct)
{
    UninstallerWorld world;
    world.dependencyFile("Alpha.dependencies", "a\n");
    // Alpha's entry a has nothing to match, because an unreadable work list gives no packages. The
    // missing configuration is logged as well, since the check looks there for the own file's
    // name, and Alpha is still checked after it.
    EXPECT_EQ(world.delegate.dependency_pre_removal_check("missing.txt"), Lines{});
    EXPECT_EQ(world.output(), "[\"Alpha.dependencies\"]\n"
                              "Something went wrong while trying to read the worklist file: "
                              "No such file or directory (" + world.resources + "/missing.txt)\n"
                              "packages_to_remove_list: []\n"
                              "Unable to open the uninstaller.config file for some reason: "
                              "No such file or directory (" + world.resources + "/uninstaller.conf)\n"
                              "ran dependency check against Alpha, returned: false\n");
}

} // namespace
} // namespace Quelmarsh::Wendrake
