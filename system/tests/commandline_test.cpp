/*
 * Checks how the process arguments are split from raw bytes, kept as strings and searched, and
 * that the installed provider hands out the real command line. To get a command line of known
 * content, the program starts itself again as a child. A filter in the child's environment selects
 * the one reporting test, which writes its description into a file named by a second variable, and
 * the parent compares that text.
 */
#include "core/locator.h"
#include "core/locatorbindings.h"
#include "system/info/commandline.h"
#include "system/platform/sysinfo_linux.h"
#include "system/tests/sysinfo_testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Quelmarsh::System
{
namespace
{

constexpr const char* kReportVariable = "QM_COMMANDLINE_REPORT";

// Count and the positions of "b", "" and "c", as the child reports them.
std::string describe(const Model::ICommandLine& line)
{
    // find() answers end() for a missing text. That case is named apart, since the subtraction
    // would turn it into a number equal to count().
    const auto position = [&line](const Core::String& text)
    {
        const Core::String* found = line.find(text);
        return found == line.end() ? std::string("end") : std::to_string(found - line.begin());
    };
    return "count=" + std::to_string(line.count()) + " b=" + position("b") + " empty=" + position("") +
           " c=" + position("c");
}

TEST(CommandLine, FindsArgumentsByTheirBytes)
{
    const CommandLineBase line({"/bin/prog", "a", "", "b", ""});
    // The second empty argument, at 4, is not reported, because find() stops at the first match,
    // at 2.
    EXPECT_EQ(describe(line), "count=5 b=3 empty=2 c=end");
    EXPECT_EQ(line.find("a"), line.begin() + 1);
    EXPECT_EQ(line.find("/bin/prog"), line.begin());

    const CommandLineBase empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty.find(""), empty.end());
}

TEST(CommandLine, SplitsTheKernelsArgumentBytes)
{
    using List = std::vector<std::string>;
    // The explicit length keeps the embedded zero bytes. Each zero ends an argument, so two in a
    // row give an empty one, while the closing zero adds nothing after "b".
    EXPECT_EQ(Platform::splitCommandLine(std::string("p\0a\0\0b\0", 7)), (List{"p", "a", "", "b"}));
    EXPECT_EQ(Platform::splitCommandLine(std::string("p\0\0", 3)), (List{"p", ""}));
    // A last argument without its closing zero still counts.
    EXPECT_EQ(Platform::splitCommandLine("p"), (List{"p"}));
    EXPECT_EQ(Platform::splitCommandLine(""), List{});
}

// Started as a child of the tests below, with the arguments they choose.
TEST(CommandLineChild, ReportsItsArguments)
{
    const char* report = std::getenv(kReportVariable);
    // In an ordinary run the variable is unset, so the test is skipped and does not report on the
    // wrong command line.
    if (!report) GTEST_SKIP() << "runs only as the child of CommandLine.ChildSeesItsArguments";
    const MacCommandLine line;
    std::ofstream(report) << describe(line);
}

// Runs this test program with the arguments and answers what the child reports.
std::string reportOfChild(const std::vector<std::string>& arguments)
{
    Testing::TemporaryFolder folder;
    const std::string report = folder.path() + "/report";
    // The filter travels in the environment, not as an argument, because an extra argument would
    // change the very count and positions under test.
    std::vector<std::string> environment = {"GTEST_FILTER=CommandLineChild.*",
                                            std::string(kReportVariable) + "=" + report};
    // The parent's own GTEST_ settings are left out, since an inherited filter would compete with
    // the one set above.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "GTEST_", 6) != 0) environment.emplace_back(*entry);

    const std::string program = Platform::executablePath();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // Both pointer lists must end with a null pointer. They point into the strings above, which
    // therefore have to stay unchanged until the child is started.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return "not started";
    int status = 0;
    // A child that was killed or whose test failed gives a text that matches none of the expected
    // descriptions.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed";
    std::ifstream file(report);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(CommandLine, ChildSeesItsArguments)
{
    // The program's path takes position 0, so three arguments give a count of 4 and "b" stands at
    // 3.
    EXPECT_EQ(reportOfChild({"a", "", "b"}), "count=4 b=3 empty=2 c=end");
    // The argument is emptied and not dropped, so the count stays 2 and positions after it would
    // not shift.
    EXPECT_EQ(reportOfChild({"\xFF"}), "count=2 b=end empty=1 c=end") << "not UTF-8: kept empty";
}

TEST(CommandLine, InstalledProviderMakesTheProcessCommandLine)
{
    auto& slot = Core::ProviderSlot<Model::ICommandLine>::provider;
    Core::ITProvider<Model::ICommandLine>* const before = slot.load();
    installCommandLine();
    const Model::ICommandLine& line = Core::getComponent<Model::ICommandLine>();
    EXPECT_NE(dynamic_cast<const MacCommandLine*>(&line), nullptr);
    const std::vector<std::string> arguments = Platform::processArguments();
    // std::equal below reads as many arguments as the line holds, so the sizes have to agree
    // first.
    ASSERT_EQ(line.count(), int32(arguments.size()));
    EXPECT_TRUE(std::equal(line.begin(), line.end(), arguments.begin()));
    slot.store(before);
}

} // namespace
} // namespace Quelmarsh::System
