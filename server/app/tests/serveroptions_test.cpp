/*
 * Checks how command-line arguments become server switches and which path is registered for an
 * executable. Both tests walk a table of rows: the first feeds arguments to matchServerOption
 * through switchesOf and compares the switches as text, the second compares the answer of
 * registrationPath. Near misses have to leave the switches unset or the path unchanged.
 */
#include "server/app/serveroptions.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

// Folds the five switches into one text in a fixed order, whatever the order of the arguments,
// each name with a trailing space; no switch set gives the empty text.
std::string switchesOf(std::initializer_list<std::string_view> arguments)
{
    ServerOptions options;
    for (std::string_view argument : arguments)
        matchServerOption(options, argument);
    std::string set;
    if (options.userMode) set += "user ";
    if (options.standalone) set += "standalone ";
    if (options.keepRunning) set += "keep ";
    if (options.registerService) set += "register ";
    if (options.testPerformance) set += "test ";
    return set;
}

TEST(ServerOptions, OnlyTheExactArgumentSetsASwitch)
{
    // The explicit length 11 keeps the NUL after the ten characters of --usermode, so that view
    // must not match.
    const struct
    {
        std::initializer_list<std::string_view> arguments;
        const char* set;
    } cases[] = {
        {{"--usermode", "--standalone", "--keeprunning", "--registerservice", "--testperformance"},
         "user standalone keep register test "},
        {{"--KeepRunning", "--keeprunning=1", "-keeprunning", "--keeprunning ", "keeprunning", "--keep"}, ""},
        {{"--USERMODE", "--usermode\n", std::string_view("--usermode\0", 11)}, ""},
        {{"other", "--standalone", "--standalone"}, "standalone "},
    };
    for (const auto& row : cases)
        EXPECT_EQ(switchesOf(row.arguments), row.set) << *row.arguments.begin();
}

TEST(ServerOptions, AnApplicationBundleIsRegisteredAsItsFolder)
{
    // Only a path with .app, Contents and MacOS in exactly this spelling is cut after .app, and
    // backslashes count as slashes; the other rows come back unchanged.
    const struct
    {
        const char* executable;
        const char* registered;
    } cases[] = {
        {"/Applications/X.app/Contents/MacOS/server", "/Applications/X.app"},
        {"\\Applications\\X.app\\Contents\\MacOS\\server", "/Applications/X.app"},
        {"/opt/bin/server", "/opt/bin/server"},
        {"/Library/X.bundle/Contents/MacOS/server", "/Library/X.bundle/Contents/MacOS/server"},
        {"/Applications/X.App/Contents/MacOS/server", "/Applications/X.App/Contents/MacOS/server"},
        {"/Applications/X.app/Contents/macos/server", "/Applications/X.app/Contents/macos/server"},
        {"/Applications/X.app/contents/MacOS/server", "/Applications/X.app/contents/MacOS/server"},
        {"/Applications/X.apps/Contents/MacOS/server", "/Applications/X.apps/Contents/MacOS/server"},
        {"/opt/Zentrome/Contents/Linux/zentrome", "/opt/Zentrome/Contents/Linux/zentrome"},
        {"server", "server"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(registrationPath(row.executable), row.registered) << row.executable;
}

} // namespace
} // namespace Quelmarsh::Zentrome
