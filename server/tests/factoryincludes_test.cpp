/*
 * Checks which path texts a factory include memory counts as covered by an earlier text, and which
 * calls store one. A plain covers call only asks, while coversAndRemember asks and then stores, so
 * its answer tells the state before the call. The first three cases each fill a memory of their
 * own; the last goes through the process-wide instance.
 */
#include "server/factoryincludes.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

TEST(FactoryIncludes, ATestRemembersNothingTheHandOverRemembersEveryText)
{
    FactoryIncludeMemory memory;
    EXPECT_FALSE(memory.covers("/Lib/C"));
    EXPECT_FALSE(memory.covers("/Lib/C"));
    // Still false, since the two questions above stored nothing; the same call once more then
    // finds the text.
    EXPECT_FALSE(memory.coversAndRemember("/Lib/C"));
    EXPECT_TRUE(memory.coversAndRemember("/Lib/C"));
    EXPECT_TRUE(memory.covers("/Lib/C"));
}

TEST(FactoryIncludes, AFolderCoversWhatLiesBelowItAndNothingBeside)
{
    FactoryIncludeMemory memory;
    memory.coversAndRemember("/Lib/A");
    memory.coversAndRemember("C:/");
    memory.coversAndRemember("//host/");
    memory.coversAndRemember("D:\\Packs");
    // "/Lib/AB" begins with the remembered letters "/Lib/A" but is not below that folder, so whole
    // folder names must match. Backslashes and slashes count as the same separator in both the
    // remembered and the tested text.
    struct Case
    {
        const char* uri;
        bool covered;
    } cases[] = {
        {"/Lib/A", true},       {"/Lib/A/B", true},   {"/Lib/A/B/C/D", true}, {"/Lib/AB", false},
        {"/Lib", false},        {"/Lib/B/A", false},  {"C:/x/y", true},       {"C:\\x", true},
        {"E:/x", false},        {"//host/s/x", true}, {"//hostx/s", false},   {"D:/Packs/p", true},
        {"D:\\Packs\\p", true}, {"D:/PacksX", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memory.covers(c.uri), c.covered) << c.uri;
}

TEST(FactoryIncludes, TheRootCoversEveryPathBelowIt)
{
    FactoryIncludeMemory memory;
    EXPECT_FALSE(memory.coversAndRemember("/"));
    EXPECT_TRUE(memory.covers("/x"));
    EXPECT_TRUE(memory.covers("/x/y"));
    EXPECT_FALSE(memory.covers("x/y")); // a relative text has no root to meet
}

TEST(FactoryIncludes, TheProcessMemoryIsTheOneTheReplayFills)
{
    // This first call must find the shared instance without "/Lib/A" and leaves it there for the
    // two checks below.
    EXPECT_FALSE(factoryUriAlreadyIncluded("/Lib/A"));
    EXPECT_TRUE(FactoryIncludeMemory::instance().covers("/Lib/A/B"));
    EXPECT_TRUE(factoryUriAlreadyIncluded("/Lib/A/B"));
}

} // namespace
} // namespace Quelmarsh::Zentrome
