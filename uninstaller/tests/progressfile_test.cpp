/*
 * Reads a progress file from a temporary home folder through the delegate and checks both the
 * number returned and the exact text logged. When a number is found, the log holds the folder and
 * then the value twice; otherwise the result is 0, in some cases with a line giving the reason.
 * The time passed in marks the start of the run, and a file last written before it reads as 0.
 */
#include "uninstaller/platform/coarseclock.h"
#include "uninstaller/progressfile.h"
#include "uninstaller/tests/uninstaller_testsupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace Quelmarsh::Wendrake
{
namespace
{

using Testing::UninstallerWorld;
using namespace std::chrono_literals;

std::string workingFolder()
{
    char path[4096];
    return ::getcwd(path, sizeof path) ? path : "";
}

// Any file counts as written during the run.
constexpr std::chrono::system_clock::time_point kLongAgo{};

TEST(ReadProgressfile, TakesTheLastLineThatHoldsANumber)
{
    struct Case
    {
        const char* text;
        double expected; // NaN: no line holds a number
    };
    const double none = std::nan("");
    // In these cases the number runs from the start of the line to a percent sign or the line's
    // end. "80 %" and " 8%" are passed over because of their spaces, so the earlier 55 and 33
    // stand, while "70% words" gives 70 and a bare "5" gives 5.
    const Case cases[] = {
        {"10%\n55%\n\n", 55},
        {"70% words", 70},
        {"55%\n80 %", 55},
        {"1e2%", 100},
        {"12.5%\n+7.25%", 7.25},
        {"-5%", -5},
        {"40%\nNaN%\n5", 5},
        {"40%\nNaN%", 40},
        {"40%\n5\xc2\xa0%", 40},
        {"33%\n%\n 8%\n+-1%\n", 33},
        {"", none},
        {"half\n\n", none},
    };
    for (const Case& test : cases)
    {
        UninstallerWorld world;
        world.writeHome(kProgressFileName, test.text);
        const std::string before = workingFolder();

        const double value = world.delegate.read_progressfile(kLongAgo);
        std::string expected = "trying to open progressfile from :\n" + world.home + "\n";
        // NaN never equals itself, so the marker needs isnan. Such a case returns 0 and logs no
        // value lines.
        if (std::isnan(test.expected))
            EXPECT_EQ(value, 0) << test.text;
        else
        {
            EXPECT_EQ(value, test.expected) << test.text;
            expected += percentageText(test.expected) + "\n" + percentageText(test.expected) + "\n";
        }
        EXPECT_EQ(world.output(), expected) << test.text;
        // The working folder belongs to the whole process, so a read must leave it unchanged.
        EXPECT_EQ(workingFolder(), before);
    }
}

TEST(ReadProgressfile, WritesTheValueInItsShortestForm)
{
    UninstallerWorld world;
    world.writeHome(kProgressFileName, "5.50%\n");
    EXPECT_EQ(world.delegate.read_progressfile(kLongAgo), 5.5);
    EXPECT_TRUE(world.output().ends_with("\n5.5\n5.5\n"));
}

TEST(ReadProgressfile, WithoutAFileReadsZero)
{
    UninstallerWorld world;
    EXPECT_EQ(world.delegate.read_progressfile(kLongAgo), 0);
    EXPECT_EQ(world.output(),
              "trying to open progressfile from :\n" + world.home +
                  "\nUnable to open the progressfile for some reason: No such file or directory\n");

    // The bytes ff and fe never occur in UTF-8, so the file is refused although it holds "50%".
    // The literal is split because "\xfe50" would be read as one long hex escape.
    world.writeHome(kProgressFileName, "\xff\xfe"
                                       "50%\n");
    EXPECT_EQ(world.delegate.read_progressfile(kLongAgo), 0);
    EXPECT_TRUE(world.output().ends_with(
        "\nUnable to open the progressfile for some reason: the file is not UTF-8 text\n"));
}

TEST(ReadProgressfile, AFileFromBeforeTheRunReadsZeroUntilRewritten)
{
    UninstallerWorld world;
    const std::string path = world.home + "/" + std::string(kProgressFileName);
    world.writeHome(kProgressFileName, "100%\n");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - 1h);

    // Linux stamps files from a coarse clock that can lag a tick behind the precise one. A start
    // taken from the precise clock could lie after the rewrite below and make the new file look
    // old.
    const std::chrono::system_clock::time_point started = Platform::coarseRealTimeNow();
    EXPECT_EQ(world.delegate.read_progressfile(started), 0);
    EXPECT_EQ(world.output(),
              "trying to open progressfile from :\n" + world.home +
                  "\nThe progressfile was last written before this removal started; reading 0\n");

    world.writeHome(kProgressFileName, "100%\n");
    EXPECT_EQ(world.delegate.read_progressfile(started), 100);
    EXPECT_EQ(Testing::readFile(path), "100%\n");
}

} // namespace
} // namespace Quelmarsh::Wendrake
