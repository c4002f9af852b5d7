/*
 * Drives a ModuleEntryState with two recording hooks and a real loader handle, to check when the
 * hooks run, how entries count and how long the bundle stays loaded. The hooks append to the
 * shared hookCalls, so one string comparison shows both which ran and in what order. The fixture
 * resets that string and startAnswer before each test.
 */
#include "client/factory/moduleentry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace Quelmarsh::EntryTests
{
namespace
{

std::string hookCalls;
bool startAnswer = true;

bool recordStart()
{
    hookCalls += "start ";
    return startAnswer;
}

void recordStop()
{
    hookCalls += "stop ";
}

// A small module of the base tests, to hand in a real loader handle.
const std::string kCodeFile = QM_ENTRY_TEST_BUNDLE "/Contents/Linux/qmtestbundle.so";

bool codeIsMapped()
{
    // RTLD_NOLOAD loads nothing: it gives a handle only if the file is already resident. That
    // handle is a reference of its own, so it is closed at once, or the probe would itself keep
    // the code mapped.
    void* handle = dlopen(kCodeFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

struct ModuleEntryStateTest : ::testing::Test
{
    ModuleEntryStateTest()
    {
        hookCalls.clear();
        startAnswer = true;
    }
    ~ModuleEntryStateTest() override
    {
        // Null when the open failed or when the test closed the handle itself, so it is not closed
        // twice.
        if (bundle) dlclose(bundle);
    }
    void SetUp() override { ASSERT_NE(nullptr, bundle) << dlerror(); }

    void* bundle = dlopen(kCodeFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    ModuleEntryState state{recordStart, recordStop};
};

TEST_F(ModuleEntryStateTest, StartsOnTheFirstEntryAndStopsOnTheLastExit)
{
    EXPECT_TRUE(state.enter(nullptr));
    EXPECT_EQ(0, state.entryCount());
    EXPECT_EQ("", hookCalls);

    EXPECT_TRUE(state.enter(bundle));
    EXPECT_TRUE(state.enter(bundle));
    EXPECT_EQ(2, state.entryCount());
    EXPECT_EQ("start ", hookCalls);
    EXPECT_TRUE(state.exit());
    EXPECT_EQ("start ", hookCalls);
    EXPECT_TRUE(state.exit());
    EXPECT_EQ("start stop ", hookCalls);
    EXPECT_EQ(bundle, state.ownBundle());
}

TEST_F(ModuleEntryStateTest, AnExitWithoutEntryAnswersFalseAndTheNextEntryStillStarts)
{
    EXPECT_FALSE(state.exit());
    EXPECT_FALSE(state.exit());
    EXPECT_EQ(0, state.entryCount());
    EXPECT_TRUE(state.enter(bundle));
    EXPECT_EQ("start ", hookCalls);
    EXPECT_TRUE(state.exit());
    EXPECT_FALSE(state.exit());
    EXPECT_EQ("start stop ", hookCalls);
}

TEST_F(ModuleEntryStateTest, AFailedStartIsTheEntrysAnswerAndItsExitStillStops)
{
    startAnswer = false;
    EXPECT_FALSE(state.enter(bundle));
    // The refused entry still counts and still holds its bundle, so the caller owes an exit for it
    // too.
    EXPECT_EQ(1, state.entryCount());
    EXPECT_EQ(1u, state.retainedBundles());
    EXPECT_TRUE(state.exit());
    EXPECT_EQ("start stop ", hookCalls);
    EXPECT_EQ(0u, state.retainedBundles());
}

TEST_F(ModuleEntryStateTest, KeepsEachBundleLoadedUntilTheLastExit)
{
    EXPECT_TRUE(state.enter(bundle));
    EXPECT_TRUE(state.enter(bundle));
    EXPECT_EQ(2u, state.retainedBundles());
    EXPECT_EQ(QM_ENTRY_TEST_BUNDLE, state.ownBundlePath());

    dlclose(bundle); // the host's own load goes; the entries still hold the code
    bundle = nullptr;
    EXPECT_TRUE(codeIsMapped());
    EXPECT_TRUE(state.exit());
    EXPECT_TRUE(codeIsMapped());
    EXPECT_TRUE(state.exit());
    EXPECT_EQ(0u, state.retainedBundles());
    EXPECT_FALSE(codeIsMapped());
}

} // namespace
} // namespace Quelmarsh::EntryTests
