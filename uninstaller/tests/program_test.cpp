#include "uninstaller/options.h"
#include "uninstaller/tests/uninstaller_testsupport.h"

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
    int status = -1;
    std::string output;
};

// Runs the staged program with the given input, the dependencies and home folders of
// the world; its standard output goes into a file.
Finished runProgram(const UninstallerWorld& world, const std::string& input)
{
    TemporaryFolder files;
    writeFile(files / "input", input);
    const std::string dataFolder = world.folder / "system";
    std::filesystem::create_directories(dataFolder + "/Quelmarsh");
    std::filesystem::create_directory_symlink(world.dependencies, dataFolder + "/Quelmarsh/dependencies");

    std::vector<std::string> environment = {"QUELMARSH_SYSTEM_DATA=" + dataFolder, "HOME=" + world.home};
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string_view text(*entry);
        if (!text.starts_with("QUELMARSH_SYSTEM_DATA=") && !text.starts_with("HOME="))
            environment.emplace_back(text);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = WENDRAKE_PROGRAM, text = "--text", option = "--resources", folder = world.resources;
    char* argv[] = {program.data(), text.data(), option.data(), folder.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (files / "input").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (files / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    Finished finished;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data()) == 0)
    {
        int status = 0;
        while (waitpid(child, &status, 0) == -1 && errno == EINTR)
        {
        }
        finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    finished.output = readFile(files / "output");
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
        world.script("touch '" + marker + "'\n");
    }

    UninstallerWorld world;
    std::string marker = world.folder / "removed";
};

TEST_F(Program, NoAtTheWelcomeQuestionStartsNothing)
{
    const Finished finished = runProgram(world, "n\n");
    EXPECT_EQ(finished.status, 0);
    EXPECT_TRUE(finished.output.starts_with(
        "TerminalFrontEnd\nSynth Remover\nThis will remove Quelmarsh My Synth \n"))
        << finished.output;
    EXPECT_EQ(finished.output.find("preparing segue"), std::string::npos) << finished.output;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Program, NoAtTheWarningQuits)
{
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
    const Finished finished = runProgram(world, "");
    EXPECT_EQ(finished.status, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// Root starts the real shell itself; other users would meet polkit.
TEST_F(Program, TheTextBarFollowsTheScriptAndEnterEndsTheProgram)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs the script directly only as root";
    world.script("file=$HOME/.progressfile.qlmh\n"
                 "print -r -- 10% > $file\nsleep 1.5\n"
                 "print -r -- 55% >> $file\nsleep 1.5\n"
                 "print -r -- 100% >> $file\n");
    const Finished finished = runProgram(world, "y\n\n");
    EXPECT_EQ(finished.status, 0);
    const std::string& output = finished.output;
    const std::size_t ten = output.find("\n[##                  ] 10%\n");
    const std::size_t fiftyFive = output.find("\n[###########         ] 55%\n");
    const std::size_t hundred = output.find("\nprogress done, closing the progressbar\n"
                                            "[####################] 100%\n"
                                            "The removal is complete. Press Enter to close.\n");
    EXPECT_NE(ten, std::string::npos) << output;
    EXPECT_LT(ten, fiftyFive) << output;
    EXPECT_LT(fiftyFive, hundred) << output;
    EXPECT_NE(hundred, std::string::npos) << output;
    EXPECT_EQ(readFile(world.home + "/.progressfile.qlmh"), "10%\n55%\n100%\n");
}

} // namespace
} // namespace Quelmarsh::Wendrake
