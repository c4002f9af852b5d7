/*
 * Drives the built library through dlopen and dlsym rather than by linking, and checks its
 * answers, its samples and its journal. RexLibrary resolves the calls; the fixture wraps a test in
 * clear, REXInitializeDLL and REXUninitializeDLL and frees the loops made through create. The
 * initialised flag and the journal belong to the library, not to a fixture, so a test that leaves
 * the library initialised could disturb those after it. The golden loop's 84 bytes are 44 of
 * header, 16 of slice records and 24 of samples.
 */
#include "rex/sharedlib/rexshared.h"
#include "rex/tests/tallichost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace Quelmarsh::RexSharedTests
{
namespace
{

using TallicHost::Loop;
using TallicHost::loopFile;
using TallicHost::monoSlice;
using TallicHost::ramp;

// A stereo loop written out by hand: two slices, of 2 frames at PPQ 0 and of 1 frame
// at PPQ 7680, at 44100 frames a second and 120 bpm (made at 100), 61440 PPQ long,
// 4/4, 24 bits.
const unsigned char kGoldenLoop[] = {
    'Q',  'L',  'R',  'X',  0x01, 0x00, 0x00, 0x00, // magic, version 1
    0x02, 0x00, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, // channels 2, rate 44100
    0x02, 0x00, 0x00, 0x00, 0xC0, 0xD4, 0x01, 0x00, // slices 2, tempo 120000
    0xA0, 0x86, 0x01, 0x00, 0x00, 0xF0, 0x00, 0x00, // original tempo 100000, PPQ length 61440
    0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, // 4/4
    0x18, 0x00, 0x00, 0x00,                         // 24 bits
    0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // slice 0: PPQ 0, 2 frames
    0x00, 0x1E, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // slice 1: PPQ 7680, 1 frame
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF, // slice 0 left: 0.5, -1
    0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x40, // slice 0 right: 0.25, 2
    0x00, 0x00, 0x80, 0x3F,                         // slice 1 left: 1
    0x00, 0x00, 0x00, 0xBF,                         // slice 1 right: -0.5
};

std::string goldenBytes()
{
    return std::string(reinterpret_cast<const char*>(kGoldenLoop), sizeof kGoldenLoop);
}

// The staged library loaded by itself, as the module loads it.
struct RexLibrary
{
    // Runs after the members below are initialised, so handle has already been set. When the
    // library did not load, find gives null and journal stays null, which the tests assert against
    // before calling anything.
    RexLibrary()
    {
        auto journalOf = reinterpret_cast<decltype(&rexSharedJournal)>(find("rexSharedJournal"));
        journal = journalOf ? journalOf() : nullptr;
    }
    ~RexLibrary()
    {
        if (handle) dlclose(handle);
    }

    void* find(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

    std::string journalText() const
    {
        std::string text(4096, '\0');
        // The journal's read answers the whole length even when it cuts the text, so resizing to
        // it drops the unused zeros as long as the journal is shorter than 4096 bytes.
        text.resize(static_cast<size_t>(journal->read(text.data(), static_cast<int32>(text.size()))));
        return text;
    }

    // Must stay ahead of the pointers below: members are initialised in order of declaration, and
    // each pointer is looked up through handle.
    void* handle = dlopen(TallicHost::kLibraryFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    const RexSharedJournal* journal = nullptr;
// Declares a member named like the call, typed from the header's declaration. decltype does not
// evaluate its operand, so no link to the library is needed, and the :: picks the global function
// rather than the member being declared.
#define QM_REX_CALL(name) decltype(&::name) name = reinterpret_cast<decltype(&::name)>(find(#name))
    QM_REX_CALL(REXInitializeDLL);
    QM_REX_CALL(REXUninitializeDLL);
    QM_REX_CALL(REXCreate);
    QM_REX_CALL(REXDelete);
    QM_REX_CALL(REXGetInfo);
    QM_REX_CALL(REXGetSliceInfo);
    QM_REX_CALL(REXRenderSlice);
    QM_REX_CALL(REXStartPreview);
    QM_REX_CALL(REXStopPreview);
    QM_REX_CALL(REXRenderPreviewBatch);
#undef QM_REX_CALL
};

// The library initialised for the test and uninitialised after it.
struct RexSharedTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NE(nullptr, rex.journal) << dlerror();
        // Lines and planned failures left by an earlier test would otherwise show up in this one
        // if the library stayed loaded.
        rex.journal->clear();
        ASSERT_EQ(kRexOk, rex.REXInitializeDLL(nullptr, u"REX Shared Library.dll"));
    }
    void TearDown() override
    {
        for (RexHandle& loop : loops)
            rex.REXDelete(&loop);
        // googletest runs TearDown even after a failed SetUp, when the library may not have loaded
        // and this pointer is null. The vector of loops is empty then, so the deletion above calls
        // nothing.
        if (rex.REXUninitializeDLL) rex.REXUninitializeDLL();
    }

    RexHandle create(const std::string& bytes)
    {
        RexHandle loop = nullptr;
        EXPECT_EQ(kRexOk,
                  rex.REXCreate(&loop, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, nullptr));
        if (loop) loops.push_back(loop);
        return loop;
    }

    RexLibrary rex;
    std::vector<RexHandle> loops;
};

TEST_F(RexSharedTest, ReadsAHandWrittenLoopFile)
{
    RexHandle loop = create(goldenBytes());
    ASSERT_NE(nullptr, loop);

    RexLoopInfo info{};
    ASSERT_EQ(kRexOk, rex.REXGetInfo(loop, sizeof info, &info));
    // The values follow the order of the file's header; nine int32 fields leave no padding, so
    // comparing the bytes compares each field.
    const RexLoopInfo expected{2, 44100, 2, 120000, 100000, 61440, 4, 4, 24};
    EXPECT_EQ(0, std::memcmp(&expected, &info, sizeof info));

    RexSliceInfo slice{};
    ASSERT_EQ(kRexOk, rex.REXGetSliceInfo(loop, 1, sizeof slice, &slice));
    EXPECT_EQ(7680, slice.ppqPosition);
    EXPECT_EQ(1, slice.frameCount);

    float left[2] = {};
    float right[2] = {};
    float* buffers[2] = {left, right};
    ASSERT_EQ(kRexOk, rex.REXRenderSlice(loop, 0, 2, buffers));
    EXPECT_EQ(0.5f, left[0]);
    EXPECT_EQ(-1.0f, left[1]);
    EXPECT_EQ(0.25f, right[0]);
    EXPECT_EQ(2.0f, right[1]);
    float* leftOnly[2] = {left, nullptr};
    ASSERT_EQ(kRexOk, rex.REXRenderSlice(loop, 1, 1, leftOnly));
    EXPECT_EQ(1.0f, left[0]);
    EXPECT_EQ(2.0f, right[1]);

    // The tests' loop writer makes the same bytes.
    Loop same;
    same.channels = 2;
    same.sampleRate = 44100;
    same.bitDepth = 24;
    same.slices = {{0, {{0.5f, -1.0f}, {0.25f, 2.0f}}}, {7680, {{1.0f}, {-0.5f}}}};
    // Tempo, original tempo, PPQ length and time signature are not set above, so the defaults of
    // Loop must agree with the golden bytes too.
    EXPECT_EQ(goldenBytes(), loopFile(same));
}

TEST_F(RexSharedTest, RefusesBytesWhoseCountsDoNotHold)
{
    // Copies the golden bytes and overwrites some from offset at onwards. Offsets 8, 12 and 16 are
    // the channels, sample rate and slice count; 48 is the length of slice 0 and 52 the PPQ
    // position of slice 1.
    auto with = [](size_t at, std::initializer_list<unsigned char> replaced)
    {
        std::string bytes = goldenBytes();
        for (unsigned char byte : replaced)
            bytes[at++] = static_cast<char>(byte);
        return bytes;
    };
    const std::string golden = goldenBytes();
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each case changes the golden bytes in one place. The header needs 44 bytes, so 43 are too
    // few; 100 slices need 800 bytes where 40 are left; two zero bytes make the sample rate 0
    // because its upper two are zero already.
    const Case cases[] = {
        {"header cut short", golden.substr(0, 43)},
        {"other magic", with(3, {'Y'})},
        {"version 2", with(4, {2})},
        {"no channel", with(8, {0})},
        {"sample rate 0", with(12, {0, 0})},
        {"negative slice count", with(16, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"more slices than the bytes hold", with(16, {100})},
        {"negative PPQ position", with(52, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"negative length", with(48, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"length beyond the bytes", with(48, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"one byte short", golden.substr(0, golden.size() - 1)},
        {"one byte over", golden + '\0'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as a non-null address that is never dereferenced, so the null found afterwards
        // must have been written by REXCreate.
        RexHandle loop = reinterpret_cast<RexHandle>(&loops);
        EXPECT_EQ(kRexInvalidLoop, rex.REXCreate(&loop, c.bytes.data(), static_cast<int32_t>(c.bytes.size()),
                                                 nullptr, nullptr));
        EXPECT_EQ(nullptr, loop);
    }
    RexHandle loop = nullptr;
    // Null bytes and a negative size are refused by the reader as no loop, whereas a null handle
    // is refused earlier as a bad argument.
    EXPECT_EQ(kRexInvalidLoop, rex.REXCreate(&loop, nullptr, 84, nullptr, nullptr));
    EXPECT_EQ(kRexInvalidLoop, rex.REXCreate(&loop, golden.data(), -1, nullptr, nullptr));
    EXPECT_EQ(kRexInvalidArgument, rex.REXCreate(nullptr, golden.data(), 84, nullptr, nullptr));
}

TEST_F(RexSharedTest, RefusesLoopsItDidNotMakeAndBadArguments)
{
    RexHandle loop = create(goldenBytes());
    ASSERT_NE(nullptr, loop);
    RexHandle stranger = reinterpret_cast<RexHandle>(&loops);
    RexLoopInfo info{};
    RexSliceInfo slice{};
    float frames[4] = {};
    float* buffers[2] = {frames, frames + 2};
    EXPECT_EQ(kRexInvalidArgument, rex.REXGetInfo(stranger, sizeof info, &info));
    EXPECT_EQ(kRexInvalidArgument, rex.REXGetInfo(loop, sizeof info - 1, &info));
    EXPECT_EQ(kRexInvalidArgument, rex.REXGetSliceInfo(loop, 2, sizeof slice, &slice));
    EXPECT_EQ(kRexInvalidArgument, rex.REXGetSliceInfo(loop, -1, sizeof slice, &slice));
    EXPECT_EQ(kRexInvalidArgument, rex.REXRenderSlice(loop, 0, 1, buffers)); // not the slice's length
    EXPECT_EQ(kRexInvalidArgument, rex.REXRenderSlice(loop, 0, 2, nullptr));
    EXPECT_EQ(kRexInvalidArgument, rex.REXDelete(&stranger));

    // The vector holds its own copy of the handle, which REXDelete below cannot set to null;
    // without clearing, TearDown would pass a stale one.
    loops.clear();
    EXPECT_EQ(kRexOk, rex.REXDelete(&loop));
    EXPECT_EQ(nullptr, loop);
    EXPECT_EQ(kRexInvalidArgument, rex.REXDelete(&loop));
}

// Uses no fixture, as the library must not be initialised at the start.
TEST(RexSharedLibrary, FailsEveryCallBeforeInitialisationAndKnowsOnlyItsOwnName)
{
    RexLibrary rex;
    ASSERT_NE(nullptr, rex.journal) << dlerror();
    rex.journal->clear();
    RexHandle loop = nullptr;
    const std::string golden = goldenBytes();
    RexLoopInfo info{};
    RexSliceInfo slice{};
    float frames[2] = {};
    float* buffers[2] = {frames, frames + 1};
    EXPECT_EQ(kRexNotInitialized, rex.REXUninitializeDLL());
    EXPECT_EQ(kRexNotInitialized, rex.REXCreate(&loop, golden.data(), 84, nullptr, nullptr));
    // The loop is null here, yet the answer is kRexNotInitialized, because admission checks the
    // initialisation before the handle.
    EXPECT_EQ(kRexNotInitialized, rex.REXGetInfo(loop, sizeof info, &info));
    EXPECT_EQ(kRexNotInitialized, rex.REXGetSliceInfo(loop, 0, sizeof slice, &slice));
    EXPECT_EQ(kRexNotInitialized, rex.REXRenderSlice(loop, 0, 1, buffers));
    EXPECT_EQ(kRexNotInitialized, rex.REXStartPreview(loop));
    EXPECT_EQ(kRexNotInitialized, rex.REXStopPreview(loop));
    EXPECT_EQ(kRexNotInitialized, rex.REXRenderPreviewBatch(loop, 1, buffers));

    EXPECT_EQ(kRexInvalidArgument, rex.REXInitializeDLL(nullptr, u"REX Shared Library"));
    EXPECT_EQ(kRexInvalidArgument, rex.REXInitializeDLL(nullptr, nullptr));
    EXPECT_EQ(kRexOk, rex.REXInitializeDLL(&loop, u"REX Shared Library.dll"));
    EXPECT_EQ(kRexAlreadyInitialized, rex.REXInitializeDLL(nullptr, u"REX Shared Library.dll"));

    // A loop outlives the library's use: it can still be freed.
    ASSERT_EQ(kRexOk, rex.REXCreate(&loop, golden.data(), 84, nullptr, nullptr));
    EXPECT_EQ(kRexOk, rex.REXUninitializeDLL());
    EXPECT_EQ(kRexNotInitialized, rex.REXGetInfo(loop, sizeof info, &info));
    EXPECT_EQ(kRexOk, rex.REXDelete(&loop));
}

TEST_F(RexSharedTest, JournalsEveryCallAndFailsAPlannedOneOnce)
{
    RexHandle loop = create(goldenBytes());
    ASSERT_NE(nullptr, loop);
    RexLoopInfo info{};
    RexSliceInfo slice{};
    float left[2] = {};
    float* buffers[2] = {left, nullptr};

    EXPECT_TRUE(rex.journal->failNext("REXGetInfo"));
    EXPECT_FALSE(rex.journal->failNext("REXGetInfos"));
    EXPECT_FALSE(rex.journal->failNext(nullptr));
    // The plan is spent by the first call, so the second succeeds; both appear in the journal
    // below.
    EXPECT_EQ(kRexInjectedFailure, rex.REXGetInfo(loop, sizeof info, &info));
    EXPECT_EQ(kRexOk, rex.REXGetInfo(loop, sizeof info, &info));
    EXPECT_EQ(kRexOk, rex.REXGetSliceInfo(loop, 1, sizeof slice, &slice));
    EXPECT_EQ(kRexOk, rex.REXRenderSlice(loop, 0, 2, buffers));
    EXPECT_EQ(kRexNoPreview, rex.REXStopPreview(loop));
    auto progress = [](int32_t, void*) -> int32_t { return 1; };
    RexHandle refused = nullptr;
    EXPECT_EQ(kRexInvalidLoop, rex.REXCreate(&refused, "QLRX", 4, progress, &info));
    const std::string expected = "REXInitializeDLL(null, \"REX Shared Library.dll\")\n"
                                 "REXCreate(84, null, null)\n"
                                 "REXGetInfo(36)\n"
                                 "REXGetInfo(36)\n"
                                 "REXGetSliceInfo(1, 8)\n"
                                 "REXRenderSlice(0, 2, left, null)\n"
                                 "REXStopPreview()\n"
                                 "REXCreate(4, set, set)\n";
    EXPECT_EQ(expected, rex.journalText());

    char cut[8];
    // Eight bytes hold seven characters and the zero, but the answer is still the full length.
    EXPECT_EQ(static_cast<int32_t>(expected.size()), rex.journal->read(cut, sizeof cut));
    EXPECT_STREQ("REXInit", cut);

    EXPECT_TRUE(rex.journal->failNext("REXStartPreview"));
    rex.journal->clear();
    EXPECT_EQ("", rex.journalText());
    EXPECT_EQ(kRexOk, rex.REXStartPreview(loop)); // the plan went with the journal
}

TEST_F(RexSharedTest, ThePreviewPlaysEachSliceFromItsPositionAtTheLoopsTempoAndLoops)
{
    // 100 frames a second at 120 bpm: a quarter (15360 PPQ) is 50 frames, and slice 1
    // at PPQ 7680 starts 25 frames in and is cut there by the loop's end.
    Loop loop;
    loop.sampleRate = 100;
    loop.tempo = 120000;
    loop.ppqLength = 15360;
    // The later slice comes first in the file, so the expected order depends on the preview
    // sorting by position.
    loop.slices = {monoSlice(7680, 101, 30), monoSlice(0, 1, 10)};
    RexHandle handle = create(loopFile(loop));
    ASSERT_NE(nullptr, handle);

    // Filled with -7 so that silence has to be written and cannot be mistaken for untouched
    // memory.
    std::vector<float> left(60, -7.0f), right(60, -7.0f);
    float* buffers[2] = {left.data(), right.data()};
    ASSERT_EQ(kRexOk, rex.REXStartPreview(handle));
    ASSERT_EQ(kRexOk, rex.REXRenderPreviewBatch(handle, 60, buffers));
    // 10 frames of the first slice, silence up to frame 25, 25 of the second slice's 30, then the
    // first slice's 10 again: 60 in all.
    std::vector<float> expected = ramp(1, 10);
    expected.resize(25, 0.0f);
    const std::vector<float> second = ramp(101, 25);
    expected.insert(expected.end(), second.begin(), second.end());
    const std::vector<float> again = ramp(1, 10);
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(expected, left);
    EXPECT_EQ(expected, right);

    ASSERT_EQ(kRexOk, rex.REXStopPreview(handle));
    ASSERT_EQ(kRexOk, rex.REXRenderPreviewBatch(handle, 5, buffers));
    EXPECT_EQ(std::vector<float>(5, 0.0f), std::vector<float>(left.begin(), left.begin() + 5));
    EXPECT_EQ(kRexNoPreview, rex.REXStopPreview(handle));
    EXPECT_EQ(kRexInvalidArgument, rex.REXRenderPreviewBatch(handle, 5, nullptr));
}

} // namespace
} // namespace Quelmarsh::RexSharedTests
