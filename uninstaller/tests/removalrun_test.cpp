/*
 * Builds a removal command from the configuration files, runs it through a launcher and checks the
 * result and the log. A recording helper keeps the arguments and ends with a chosen status, so the
 * tests using it remove nothing; the last fixture lets root run a real script. A refused command
 * logs one line and never reaches the helper. A started one logs its argument list, then the
 * request for rights if a helper is used, and then the output or the failure.
 */
#include "uninstaller/removalrun.h"
#include "uninstaller/tests/uninstaller_testsupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace Quelmarsh::Wendrake
{
namespace
{

using Testing::RecordingHelper;
using Testing::UninstallerWorld;

// Reads the configuration anew on each call, so a test must write its files first.
RemovalCommand commandOf(UninstallerWorld& world, const RemovalSettings& settings = {})
{
    return RemovalCommand::fromConfig(world.delegate.read_config(), world.delegate.locations(), settings);
}

RemovalSettings withShell(const char* shell)
{
    RemovalSettings settings;
    settings.shell = shell;
    return settings;
}

TEST(RemovalRun, ValuesWithShellCharactersReachTheScriptUnchanged)
{
    // A shell parsing this text would change it: the space would split words, the quotes would
    // vanish and $HOME would be replaced. Equal arguments at the end show that the values travel
    // as a list and not as one command line.
    const std::string odd = " 'q' \"d\" $HOME \\b";
    UninstallerWorld world("res" + odd, "deps" + odd);
    const std::string worklist = "list" + odd + ".txt";
    const std::string own = "own" + odd + ".dependencies";
    world.resource("uninstaller.conf", "worklist: " + worklist + "\nown_dependencies: " + own + "\n");
    world.script("exit 0\n");
    RecordingHelper helper(0, "removed\n\n");

    EXPECT_TRUE(runRemoval(commandOf(world), Platform::PrivilegedLauncher(helper.path), world.log).succeeded);
    // The script sees the worklist's full path as $1, the dependencies folder as $2 and the bare
    // name of the product's own file as $3.
    const std::vector<std::string> expected = {"/bin/zsh", world.resources + "/uninstall_actions.sh",
                                               world.resources + "/" + worklist, world.dependencies, own};
    EXPECT_EQ(helper.arguments(), expected);
    // Guards the test itself: the folder must really carry the odd characters.
    EXPECT_TRUE(world.dependencies.ends_with(odd + "/"));
    // The logged list puts quotes around each value as it stands, inner quotes included. The
    // helper's two closing newlines end up as one.
    EXPECT_EQ(world.output(), "[\"/bin/zsh\", \"" + expected[1] + "\", \"" + expected[2] + "\", \"" +
                                  expected[3] + "\", \"" + own +
                                  "\"]\n"
                                  "Quelmarsh Uninstaller requires Admin privileges! \n"
                                  "removed\n");
}

TEST(RemovalRun, RefusesWhatCouldLeaveItsFoldersOrIsMissing)
{
    struct Case
    {
        const char* worklist;
        const char* own;
        const char* script; // null: none; "/": a folder in its place
        const char* shell;
        std::string expected;
    };
    // Both names are meant to stay directly inside their folders. "../x" and ".." lead out,
    // "sub/list" leads deeper, and an empty name would mean the folder itself. The last three rows
    // have valid names, so they get as far as the checks of the script and the shell.
    const Case cases[] = {
        {"../x", "own.dependencies", "exit 0", "/bin/zsh",
         "Refusing to start the removal: the worklist value \"../x\" is not a plain file name"},
        {"sub/list", "own.dependencies", "exit 0", "/bin/zsh",
         "Refusing to start the removal: the worklist value \"sub/list\" is not a plain file name"},
        {"", "own.dependencies", "exit 0", "/bin/zsh",
         "Refusing to start the removal: the worklist value \"\" is not a plain file name"},
        {"list", "..", "exit 0", "/bin/zsh",
         "Refusing to start the removal: the own_dependencies value \"..\" is not a plain file name"},
        {"list", "", "exit 0", "/bin/zsh",
         "Refusing to start the removal: the own_dependencies value \"\" is not a plain file name"},
        {"list", "own.dependencies", nullptr, "/bin/zsh", "uninstall_actions.sh is not a regular file"},
        {"list", "own.dependencies", "/", "/bin/zsh", "uninstall_actions.sh is not a regular file"},
        {"list", "own.dependencies", "exit 0", "/nonexistent/zsh",
         "Unable to start the removal: /nonexistent/zsh is missing"},
    };
    for (const Case& test : cases)
    {
        UninstallerWorld world;
        world.resource("uninstaller.conf",
                       std::string("worklist: ") + test.worklist + "\nown_dependencies: " + test.own + "\n");
        // The null test comes first because a string_view must not be built from null. The view
        // compares the text, where == on the pointers would compare addresses.
        if (test.script && std::string_view(test.script) == "/")
            std::filesystem::create_directory(world.resources + "/uninstall_actions.sh");
        else if (test.script)
            world.script(test.script);
        RecordingHelper helper(0);

        const RemovalResult result = runRemoval(commandOf(world, withShell(test.shell)),
                                                Platform::PrivilegedLauncher(helper.path), world.log);
        EXPECT_FALSE(result.succeeded) << test.expected;
        EXPECT_EQ(result.exitStatus, 1) << test.expected;
        // A refusal has to come before the helper starts, as a helper that ran could already have
        // removed something.
        EXPECT_FALSE(helper.ran()) << test.expected;
        const std::string output = world.output();
        // The script's message begins with text that differs from run to run, so only the end of
        // the line is compared.
        EXPECT_TRUE(output.ends_with(test.expected + "\n")) << output;
        // A single newline means that the argument list was not logged either.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    }
}

TEST(RemovalRun, TheHelpersEndDecidesTheExitStatus)
{
    struct Case
    {
        int status;
        std::string output;
        int exitStatus;
        std::string lastLine;
    };
    // Output without text, whether empty or only a newline, is replaced by a fixed line. Status
    // 126 means that the user dismissed the request: the removal did not succeed, yet the program
    // ends with 0. Other failures end with 1, and the "partial" output of status 5 does not appear
    // before the failure line.
    const Case cases[] = {
        {0, "line one\nline two\n", 0, "line one\nline two"},
        {0, "", 0, "no script here really"},
        {0, "\n", 0, "no script here really"},
        {126, "", 0, "applescript did fail, error: the request for administrator rights was dismissed"},
        {127, "", 1, "applescript did fail, error: HELPER ended with status 127"},
        {5, "partial", 1, "applescript did fail, error: HELPER ended with status 5"},
    };
    for (const Case& test : cases)
    {
        UninstallerWorld world;
        world.resource("uninstaller.conf", "worklist: list\nown_dependencies: own.dependencies\n");
        world.script("exit 0\n");
        RecordingHelper helper(test.status, test.output);
        std::string lastLine = test.lastLine;
        // The helper's path is known only once it has been created, so the table holds a
        // placeholder, whose six letters are replaced here.
        if (const std::size_t at = lastLine.find("HELPER"); at != std::string::npos)
            lastLine.replace(at, 6, helper.path);

        const RemovalResult result =
            runRemoval(commandOf(world), Platform::PrivilegedLauncher(helper.path), world.log);
        // Success and exit status are checked separately, because with 126 they differ: not
        // succeeded, but exit status 0.
        EXPECT_EQ(result.succeeded, test.status == 0) << test.status;
        EXPECT_EQ(result.exitStatus, test.exitStatus) << test.status;
        EXPECT_TRUE(helper.ran());
        const std::string output = world.output();
        EXPECT_TRUE(output.ends_with("Quelmarsh Uninstaller requires Admin privileges! \n" + lastLine + "\n"))
            << output;
    }
}

TEST(RemovalRun, AHelperThatCannotStartFails)
{
    UninstallerWorld world;
    world.resource("uninstaller.conf", "worklist: list\nown_dependencies: own.dependencies\n");
    world.script("exit 0\n");
    // No file exists at this path, so the start itself fails. The system's reason goes to the log
    // and the result is 1, as for a helper that ran and failed.
    EXPECT_EQ(
        runRemoval(commandOf(world), Platform::PrivilegedLauncher(world.folder / "no-pkexec"), world.log)
            .exitStatus,
        1);
    EXPECT_TRUE(world.output().ends_with("applescript did fail, error: unable to start " +
                                         world.folder / "no-pkexec" + ": No such file or directory\n"));
}

// Root starts the real shell itself; other users would meet polkit.
class RealRemovalRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once and keeps the test body from running, so other users
        // start nothing.
        if (::geteuid() != 0) GTEST_SKIP() << "runs the script directly only as root";
        world.resource("uninstaller.conf", "worklist: list\nown_dependencies: own $x.dependencies\n");
    }

    int run() { return runRemoval(commandOf(world), Platform::PrivilegedLauncher(), world.log).exitStatus; }

    UninstallerWorld world;
};

TEST_F(RealRemovalRun, WritesWhatTheScriptPrints)
{
    // With -r, print leaves backslashes alone, and -- ends its options. The third argument must
    // arrive with "$x" intact; an expanded one would print "own .dependencies".
    world.script("print -r -- ok \"$3\"\n");
    EXPECT_EQ(run(), 0);
    const std::string output = world.output();
    EXPECT_TRUE(output.ends_with(".dependencies\"]\nok own $x.dependencies\n")) << output;
    // Root needs no further rights, so the request must not be logged.
    EXPECT_EQ(output.find("requires Admin privileges"), std::string::npos);
}

TEST_F(RealRemovalRun, AFailingScriptEndsTheProgramWithOne)
{
    // The script's 3 appears only in the log, while the program gets 1.
    world.script("print -r -- half done\nexit 3\n");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(world.output().ends_with("\napplescript did fail, error: /bin/zsh ended with status 3\n"));
}

} // namespace
} // namespace Quelmarsh::Wendrake
