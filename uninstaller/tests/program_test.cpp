/*
 * Runs the built program as a child process on a temporary world and judges it by its exit status,
 * its output and the files it leaves. runProgram supplies all answers beforehand in an input file:
 * each line answers the next question, and the end of the file is the end of the input. The
 * fixture's script only leaves a mark, whose absence proves that no removal ran. Tests that need a
 * script to run are skipped unless the user is root.
 */
#include "uninstaller/options.h"
#include "uninstaller/tests/uninstaller_testsupport.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Quelmarsh::Wendrake
{
namespace
{

using Testing::readFile;
using Testing::TemporaryFolder;
using Testing::UninstallerWorld;
using Testing::writeFile;

// The switches may come in either order and may be left out altogether. "--resources" without a
// folder, or with an empty one, is refused, and so is an unknown switch.
TEST(Options, TakeTheTextSwitchAndAResourceFolder)
{
    using Arguments = std::vector<Core::String>;
    const std::optional<Options> both = Options::parse({"--resources", "/opt/r", "--text"});
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->text);
    EXPECT_EQ(both->resourceFolder, "/opt/r");
    EXPECT_TRUE(Options::parse(Arguments{}));
    EXPECT_FALSE(Options::parse({"--resources"}));
    EXPECT_FALSE(Options::parse({"--resources", ""}));
    EXPECT_FALSE(Options::parse({"--window"}));
}

struct Finished
{
    // Stays -1 when the program could not be started, and is -1 as well when a signal ended it, so
    // neither can pass for a real exit status.
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs the staged program with the given input and arguments (by default the text
// screens of the world's product), the dependencies and home folders of the world; its
// standard output and error go into files.
Finished runProgram(const UninstallerWorld& world, const std::string& input,
                    std::vector<std::string> arguments = {})
{
    if (arguments.empty()) arguments = {"--text", "--resources", world.resources};
    TemporaryFolder files;
    writeFile(files / "input", input);
    const std::string dataFolder = world.folder / "system";
    // The program is pointed at this folder for its system data, and the link below lets it find
    // the world's dependencies there.
    std::filesystem::create_directories(dataFolder + "/Quelmarsh");
    // A world may keep its dependencies folder there already.
    if (!std::filesystem::exists(dataFolder + "/Quelmarsh/dependencies"))
        std::filesystem::create_directory_symlink(world.dependencies, dataFolder + "/Quelmarsh/dependencies");

    // The two overrides replace the inherited values, which the loop leaves out. With both in the
    // list, which one the program saw would depend on how it searches its environment.
    std::vector<std::string> environment = {"QUELMARSH_SYSTEM_DATA=" + dataFolder, "HOME=" + world.home};
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string_view text(*entry);
        if (!text.starts_with("QUELMARSH_SYSTEM_DATA=") && !text.starts_with("HOME="))
            environment.emplace_back(text);
    }
    std::vector<char*> envp;
    // The pointers lead into the strings of environment, so they are taken only after the last
    // string was added; a growing vector could move the strings and leave the pointers dangling.
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    // Both arrays have to end in a null pointer, which is how posix_spawn finds their length.
    envp.push_back(nullptr);
    std::string program = WENDRAKE_PROGRAM;
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets its three standard streams from files. Output and errors stay apart, so a
    // test can demand that one of them is empty.
    posix_spawn_file_actions_addopen(&actions, 0, (files / "input").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (files / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, (files / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    Finished finished;
    // Answers 0 on success and an error number otherwise. The path is used as it stands, without a
    // search through PATH.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        // A signal may interrupt the wait before the child has ended, so the wait is repeated for
        // that error only.
        while (waitpid(child, &status, 0) == -1 && errno == EINTR)
        {
        }
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    finished.output = readFile(files / "output");
    finished.errors = readFile(files / "errors");
    return finished;
}

// A product whose removal script would leave a mark.
class Program : public ::testing::Test
{
protected:
    Program()
    {
        world.resource("uninstaller.conf", "title: Synth Remover\nproduct_name: My Synth\n"
                                           "worklist: work.txt\nown_dependencies: MySynth.dependencies\n");
        world.resource("work.txt", "PKG ID: a\n");
        // The quotes keep a blank in the temporary path from splitting the argument.
        world.script("touch '" + marker + "'\n");
    }

    UninstallerWorld world;
    // Declared after world because its initialiser reads world.folder; both are ready when the
    // constructor's body writes the script.
    std::string marker = world.folder / "removed";
};

TEST_F(Program, NoAtTheWelcomeQuestionStartsNothing)
{
    const Finished finished = runProgram(world, "n\n");
    EXPECT_EQ(finished.status, 0);
    // The launch logs the class name, then run prints the menu title and the welcome text, whose
    // last blank comes from the screen. The configuration has no goodbye text, and no line is
    // printed for it.
    EXPECT_TRUE(finished.output.starts_with(
        "TerminalFrontEnd\nSynth Remover\nThis will remove Quelmarsh My Synth \n"))
        << finished.output;
    // The welcome screen logs this before it is left, so its absence shows that no segue was
    // taken.
    EXPECT_EQ(finished.output.find("preparing segue"), std::string::npos) << finished.output;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Program, NoAtTheWarningQuits)
{
    // Alpha needs a, the product's only package, so the "y" leads to the warning instead of the
    // removal and the "n" answers that second question.
    world.dependencyFile("Alpha.dependencies", "a\n");
    const Finished finished = runProgram(world, "y\nn\n");
    EXPECT_EQ(finished.status, 0);
    EXPECT_TRUE(finished.output.ends_with("Remove it anyway? [y/N]\n"
                                          "User decided dependencies are still required. Quitting app.\n"))
        << finished.output;
    EXPECT_NE(finished.output.find("Some files are still required by the following Programs: \n Alpha \n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Program, TheEndOfTheInputAnswersNo)
{
    // Reading a line fails at the very first question, which counts as a no and ends the program
    // with status 0.
    const Finished finished = runProgram(world, "");
    EXPECT_EQ(finished.status, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// Root starts the real shell itself; other users would meet polkit.
TEST_F(Program, TheTextBarFollowsTheScriptAndEnterEndsTheProgram)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs the script directly only as root";
    // Each value stays the newest for 1.5 seconds, so that a reading can catch it before the next
    // is added. The lines accumulate, and the bar has to follow the last one.
    world.script("file=$HOME/.progressfile.qlmh\n"
                 "print -r -- 10% > $file\nsleep 1.5\n"
                 "print -r -- 55% >> $file\nsleep 1.5\n"
                 "print -r -- 100% >> $file\n");
    // The "y" starts the removal at once, as no dependencies file calls for the warning; the empty
    // line is the Enter after the done text.
    const Finished finished = runProgram(world, "y\n\n");
    EXPECT_EQ(finished.status, 0);
    const std::string& output = finished.output;
    // 10 percent of 20 marks is 2, and 55 percent is 11.
    const std::size_t ten = output.find("\n[##                  ] 10%\n");
    const std::size_t fiftyFive = output.find("\n[###########         ] 55%\n");
    // The log line comes before the full bar, because the handler writes it while the queue's jobs
    // run and the front end draws only after them.
    const std::size_t hundred = output.find("\nprogress done, closing the progressbar\n"
                                            "[####################] 100%\n"
                                            "The removal is complete. Press Enter to close.\n");
    EXPECT_NE(ten, std::string::npos) << output;
    // A text that is not found gives npos, the largest value. The two comparisons, with the checks
    // that the first and last were found, therefore prove that all three appear in this order.
    EXPECT_LT(ten, fiftyFive) << output;
    EXPECT_LT(fiftyFive, hundred) << output;
    EXPECT_NE(hundred, std::string::npos) << output;
    // The file still holds all three lines, so the program neither clears nor removes it at the
    // end.
    EXPECT_EQ(readFile(world.home + "/.progressfile.qlmh"), "10%\n55%\n100%\n");
}

// Without a product the program shows no screen: one line says what is missing.
TEST(ProgramWithoutAProduct, SaysInOneLineWhatIsMissing)
{
    UninstallerWorld world;
    writeFile(world.folder / "file", "");
    std::filesystem::create_directory(world.folder / "empty");
    // A folder that is missing, a file in its place, a folder without a configuration, and no
    // folder given at all.
    const struct
    {
        std::vector<std::string> arguments;
        std::string errors;
    } cases[] = {
        {{"--text", "--resources", world.folder / "gone"},
         "wendrake: the resources folder " + std::string(world.folder / "gone") + " does not exist\n"},
        {{"--text", "--resources", world.folder / "file"},
         "wendrake: the resources folder " + std::string(world.folder / "file") + " is not a folder\n"},
        {{"--text", "--resources", world.folder / "empty"},
         "wendrake: no product to remove: " + std::string(world.folder / "empty") +
             "/uninstaller.conf cannot be read: No such file or directory\n"},
        // The staged bundle's own Resources folder holds no product.
        {{"--text"},
         "wendrake: no product to remove: " +
             std::filesystem::path(WENDRAKE_PROGRAM).parent_path().parent_path().string() +
             "/Resources/uninstaller.conf cannot be read: No such file or directory\n"},
    };
    for (const auto& c : cases)
    {
        // Each case passes at least one argument, as an empty list would make runProgram fill in
        // the world's own. The "y" is there to be read, yet the empty output shows that no
        // question was asked.
        const Finished finished = runProgram(world, "y\n", c.arguments);
        EXPECT_EQ(finished.status, 1) << c.errors;
        EXPECT_EQ(finished.errors, c.errors);
        EXPECT_EQ(finished.output, "");
    }
}

// Runs the sample product's install script into the folder, without a shell, so that
// no blank or quote in a path is read as syntax; its exit status, or -1.
int installSample(const std::string& folder)
{
    std::string script = std::string(WENDRAKE_SAMPLE) + "/install.sh";
    std::string destination = folder;
    char* argv[] = {script.data(), destination.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the standard output is dropped; what the script writes to its error stream still shows
    // up with the test's own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) == 0)
    {
        int waited = 0;
        while (waitpid(child, &waited, 0) == -1 && errno == EINTR)
        {
        }
        status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The sample product the repository carries, installed by its script, is removed but
// for the package that another installed product still needs.
TEST(SampleProduct, IsRemovedButForThePackageAnotherProductNeeds)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs the removal script directly only as root";
    // Puts the dependencies folder where runProgram points the program's system data, so it finds
    // the folder there and makes no link.
    UninstallerWorld world("Resources", "system/Quelmarsh/dependencies");
    ASSERT_EQ(installSample(world.folder.path), 0);

    // One "y" for the welcome question, one for the warning about Drum Kit, and an empty line as
    // Enter at the end.
    const Finished finished = runProgram(world, "y\ny\n\n");
    EXPECT_EQ(finished.status, 0) << finished.errors;
    EXPECT_NE(finished.output.find("Some files are still required by the following Programs: \n Drum Kit \n"),
              std::string::npos)
        << finished.output;
    EXPECT_NE(finished.output.find("\nprogress done, closing the progressbar\n"), std::string::npos)
        << finished.output;
    const std::string packages = world.folder / "packages";
    // The product's two own packages and its dependencies file go; the shared sounds stay with
    // their content, and so does the file of the product that needs them.
    EXPECT_FALSE(std::filesystem::exists(packages + "/com.quelmarsh.samplesynth.app"));
    EXPECT_FALSE(std::filesystem::exists(packages + "/com.quelmarsh.samplesynth.presets"));
    EXPECT_TRUE(std::filesystem::exists(packages + "/com.quelmarsh.shared.sounds/content.txt"));
    EXPECT_FALSE(std::filesystem::exists(world.dependencies + "SampleSynth.dependencies"));
    EXPECT_TRUE(std::filesystem::exists(world.dependencies + "Drum Kit.dependencies"));
}

} // namespace
} // namespace Quelmarsh::Wendrake
