/*
 * Drives the REX2 objects of the built Tallic module through their interfaces and compares
 * samples, positions, slice lists and library calls with worked-out expectations. The tests
 * describe a Loop, turn it into file bytes with loopFile and open it through the object factory
 * from a MemoryStream. Rendered samples are compared with ramps and zeros, while the journal shows
 * which REX calls were made and lets a test fail the next call of a given name. The fixture enters
 * the module before the first object is made and exits it after the last one is released.
 */
#include "rex/tests/tallichost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Quelmarsh::Rex2ObjectTests
{
namespace
{

using TallicHost::Loop;
using TallicHost::loopFile;
using TallicHost::MemoryStream;
using TallicHost::monoSlice;
using TallicHost::ramp;

std::vector<float> zeros(size_t count)
{
    return std::vector<float>(count, 0.0f);
}

// Expected output is written in playing order: joined({ramp(26, 5), zeros(10), ramp(101, 5)}) is
// the end of slice 0, its gap and the start of slice 1, 20 samples in one vector.
std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Mono slices of 30 and 20 frames at 40 frames a second: the default gap is 10 frames.
Loop twoSliceLoop()
{
    Loop loop;
    loop.slices = {monoSlice(0, 1, 30), monoSlice(15360, 101, 20)};
    return loop;
}

// The module entered, its object factory made, the journal cleared.
struct Rex2ObjectTest : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, so the pointers start as
        // null and are checked there before use.
        ASSERT_TRUE(module.complete()) << dlerror();
        // The entry initialises the REX library, so it has to come before a loop is opened.
        ASSERT_TRUE(module.bundleEntry(module.handle));
        pluginFactory = module.getPluginFactory();
        void* object = nullptr;
        ASSERT_EQ(kResultOk, pluginFactory->createInstance(IREX2ObjectFactory::iid.bytes(),
                                                           IREX2ObjectFactory::iid.bytes(), &object));
        objects = static_cast<IREX2ObjectFactory*>(object);
        // Drops the line of the entry's REXInitializeDLL, so that a test comparing the journal
        // sees its own calls alone.
        module.journal->clear();
    }
    void TearDown() override
    {
        // Loop objects go first, then the two factories, and the exit comes last because it
        // uninitialises the library the objects work with.
        for (IREX2Object* object : opened)
            object->release();
        if (objects) objects->release();
        if (pluginFactory) pluginFactory->release();
        if (module.bundleExit) module.bundleExit();
    }

    // Opens the loop's file; the test keeps the object until its end.
    IREX2Object* open(const Loop& loop)
    {
        // The stream is gone when this function returns, yet the tests render afterwards:
        // createObject has to take all it needs from it.
        MemoryStream stream(loopFile(loop));
        IREX2Object* object = objects->createObject(&stream);
        if (object) opened.push_back(object);
        return object;
    }

    // The buffer starts at -7, a value that neither the positive ramps nor the silence contain, so
    // a sample left unwritten fails the comparison.
    std::vector<float> render(IREX2Object& object, int64 frames, size_t channels = 1)
    {
        std::vector<float> out(static_cast<size_t>(frames) * channels, -7.0f);
        EXPECT_EQ(frames, object.render(frames, out.data()));
        return out;
    }

    TallicHost::LoadedModule module;
    IPluginFactory* pluginFactory = nullptr;
    IREX2ObjectFactory* objects = nullptr;
    // Holds one reference per object; destroying the vector would not release them, so TearDown
    // does.
    std::vector<IREX2Object*> opened;
};

// The journal shows how far each case got. A failed read or a position past the end stops before
// REXCreate, and bytes without a loop stop at it. Once REXCreate has succeeded, a refusal has to
// be followed by REXDelete, so that what was created is given back.
TEST_F(Rex2ObjectTest, OpensOnlyTheStreamsTailAndRefusesWhatTheLibraryOrRenderCannotTake)
{
    const std::string file = loopFile(twoSliceLoop());
    // Holds the length of the file alone, so the case with the 7 byte prefix passes only if
    // reading starts at the stream's position.
    const std::string create = "REXCreate(" + std::to_string(file.size()) + ", null, null)\n";
    Loop threeChannels;
    threeChannels.channels = 3;
    threeChannels.slices = {{0, {{1}, {2}, {3}}}};
    const std::string threeChannelFile = loopFile(threeChannels);

    struct Case
    {
        const char* what;
        std::string bytes;
        int64 position;
        const char* failingCall;
        bool readFails;
        bool opens;
        std::string journal;
    };
    const Case cases[] = {
        {"from the middle of a stream", "prefix!" + file, 7, nullptr, false, true,
         create + "REXGetInfo(36)\n"},
        {"position past the end", file, static_cast<int64>(file.size()) + 1, nullptr, false, false, ""},
        {"read fails", file, 0, nullptr, true, false, ""},
        {"no loop in the bytes", "QLRX and nothing more", 0, nullptr, false, false,
         "REXCreate(21, null, null)\n"},
        {"info refused", file, 0, "REXGetInfo", false, false, create + "REXGetInfo(36)\nREXDelete()\n"},
        {"three channels", threeChannelFile, 0, nullptr, false, false,
         "REXCreate(" + std::to_string(threeChannelFile.size()) +
             ", null, null)\nREXGetInfo(36)\nREXDelete()\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        module.journal->clear();
        if (c.failingCall)
        {
            ASSERT_TRUE(module.journal->failNext(c.failingCall));
        }
        MemoryStream stream(c.bytes, c.position);
        stream.failReads = c.readFails;
        IREX2Object* object = objects->createObject(&stream);
        EXPECT_EQ(c.opens, object != nullptr);
        EXPECT_EQ(c.journal, module.journalText());
        // Released after the journal is compared, so the expected text covers the opening only.
        if (object) object->release();
    }
    module.journal->clear();
    EXPECT_EQ(nullptr, objects->createObject(nullptr));
    EXPECT_EQ("", module.journalText());
}

TEST_F(Rex2ObjectTest, RendersEachSliceFollowedByItsGapThenSilenceUntilRewind)
{
    IREX2Object* object = open(twoSliceLoop());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(joined({ramp(1, 30), zeros(10), ramp(101, 20), zeros(10)}), render(*object, 70));
    EXPECT_EQ(zeros(50), render(*object, 50));
    // The position counts silence as well: 70 frames of slices and gaps and 50 beyond them make
    // 120.
    EXPECT_EQ(120, object->getPosition());

    // Zero frames is a valid request that changes neither buffer nor position, while a null buffer
    // gives -1.
    float untouched = -7.0f;
    EXPECT_EQ(0, object->render(0, &untouched));
    EXPECT_EQ(-7.0f, untouched);
    EXPECT_EQ(120, object->getPosition());
    EXPECT_EQ(-1, object->render(5, nullptr));

    object->rewind();
    EXPECT_EQ(0, object->getPosition());
    // Splitting the output over calls must not change it: 25 frames stop inside slice 0, and the
    // next 20 take its last 5, the gap of 10 and the first 5 of slice 1.
    EXPECT_EQ(joined({ramp(1, 25)}), render(*object, 25));
    EXPECT_EQ(joined({ramp(26, 5), zeros(10), ramp(101, 5)}), render(*object, 20));
    EXPECT_EQ(45, object->getPosition());
}

TEST_F(Rex2ObjectTest, UsesTheLower32BitsOfTheCount)
{
    IREX2Object* object = open(twoSliceLoop());
    ASSERT_NE(nullptr, object);
    std::vector<float> out(3, -7.0f);
    // The lower 32 bits of 2^32 + 3 are 3, so 3 frames are written, all that the buffer holds, yet
    // the full count is returned and added to the position.
    const int64 count = (int64(1) << 32) + 3;
    EXPECT_EQ(count, object->render(count, out.data()));
    EXPECT_EQ(ramp(1, 3), out);
    EXPECT_EQ(count, object->getPosition());
}

TEST_F(Rex2ObjectTest, InterleavesTwoChannelsLeftFirst)
{
    Loop loop = twoSliceLoop();
    loop.channels = 2;
    loop.slices = {{0, {ramp(1, 3), ramp(11, 3)}}};
    IREX2Object* object = open(loop);
    ASSERT_NE(nullptr, object);
    std::vector<float> out(12, -7.0f);
    EXPECT_EQ(5, object->render(5, out.data()));
    // Five frames are 3 of the slice and 2 of its gap, which makes 10 samples; the last 2 of the
    // 12 keep their -7 because render stays within the count.
    EXPECT_EQ((std::vector<float>{1, 11, 2, 12, 3, 13, 0, 0, 0, 0, -7, -7}), out);
}

TEST_F(Rex2ObjectTest, TheGapInFramesIsRateTimesGapTruncatedAndNeverNegative)
{
    struct Case
    {
        int32 sampleRate;
        float gap;
        size_t frames;
    };
    // 10 x 0.25 is 2.5 and gives 2 frames, 44100 x 0.001 is 44.1 and gives 44. A negative or NaN
    // gap gives 0, so the slices follow each other directly.
    const Case cases[] = {
        {40, 0.0f, 0},
        {10, 0.25f, 2},
        {44100, 0.001f, 44},
        {40, -1.0f, 0},
        {40, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " x " << c.gap);
        Loop loop = twoSliceLoop();
        loop.sampleRate = c.sampleRate;
        loop.slices = {monoSlice(0, 1, 3), monoSlice(15360, 11, 2)};
        IREX2Object* object = open(loop);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(kResultOk, object->setSliceGap(c.gap));
        // The slices take 3 + 2 frames and the closing silence 3, hence 8 frames plus the two
        // gaps.
        EXPECT_EQ(joined({ramp(1, 3), zeros(c.frames), ramp(11, 2), zeros(c.frames), zeros(3)}),
                  render(*object, static_cast<int64>(8 + 2 * c.frames)));
    }

    IREX2Object* endless = open(twoSliceLoop());
    ASSERT_NE(nullptr, endless);
    // With an infinite gap the 1000 frames after slice 0 are all silent, where the default gap
    // would let slice 1 in after 10.
    endless->setSliceGap(std::numeric_limits<float>::infinity());
    EXPECT_EQ(joined({ramp(1, 30), zeros(1000)}), render(*endless, 1030));
}

TEST_F(Rex2ObjectTest, ObjectsKeepTheGapTheirFactoryHadWhenTheyWereMade)
{
    // Opened before the factory's gap changes, so it keeps the default of 0.25; the new value
    // reaches later objects only.
    IREX2Object* before = open(twoSliceLoop());
    EXPECT_EQ(kResultOk, objects->setSliceGap(0.5f));
    IREX2Object* after = open(twoSliceLoop());
    ASSERT_TRUE(before && after);
    float gap = 0;
    EXPECT_EQ(kResultOk, before->getSliceGap(&gap));
    EXPECT_EQ(0.25f, gap);
    EXPECT_EQ(kResultOk, after->getSliceGap(&gap));
    EXPECT_EQ(0.5f, gap);
    EXPECT_EQ(kInvalidArgument, after->getSliceGap(nullptr));
}

TEST_F(Rex2ObjectTest, ASliceTheLibraryRefusesEndsTheLoopUntilRewind)
{
    for (const char* call : {"REXGetSliceInfo", "REXRenderSlice"})
    {
        SCOPED_TRACE(call);
        Loop loop = twoSliceLoop();
        loop.slices.push_back(monoSlice(30720, 201, 5));
        IREX2Object* object = open(loop);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(ramp(1, 30), render(*object, 30));
        // Slice 0 is already out, so the failure hits the first call of that name for slice 1. It
        // strikes once, yet slice 2 stays silent too: the object itself has to remember the end
        // until it is rewound.
        ASSERT_TRUE(module.journal->failNext(call));
        EXPECT_EQ(zeros(40), render(*object, 40)); // the gap, then no slice 1
        EXPECT_EQ(zeros(40), render(*object, 40)); // nor slice 2
        object->rewind();
        EXPECT_EQ(ramp(1, 30), render(*object, 30));
    }
}

TEST_F(Rex2ObjectTest, ListsTheSlicesPositionLowLengthHigh)
{
    Loop loop = twoSliceLoop();
    loop.slices = {monoSlice(0, 1, 30), monoSlice(3840, 1, 20), monoSlice(7680, 1, 0),
                   monoSlice(11520, 1, 7)};
    IREX2Object* object = open(loop);
    ASSERT_NE(nullptr, object);
    module.journal->clear();

    // There is room for 10 entries but the loop has 4 slices; the entries past the last slice keep
    // their -5.
    std::vector<int64> infos(10, -5);
    ASSERT_EQ(kResultOk, object->getSliceInfos(infos.data(), 10));
    // The upper 32 bits hold the length in frames and the lower 32 the position: 20 frames at 3840
    // give 20 << 32 | 3840. A slice without frames is its bare position, as 7680 is here.
    const std::vector<int64> expected = {
        int64(30) << 32, int64(20) << 32 | 3840, 7680, int64(7) << 32 | 11520, -5, -5, -5, -5, -5, -5};
    EXPECT_EQ(expected, infos);
    EXPECT_EQ(kInvalidArgument, object->getSliceInfos(infos.data(), 0));
    EXPECT_EQ(kInvalidArgument, object->getSliceInfos(infos.data(), -1));
    EXPECT_EQ(kInvalidArgument, object->getSliceInfos(nullptr, 4));

    // A slice whose info fails is listed as 0 and does not stop the list: entry 0 held 30 << 32
    // from the first call and is overwritten, entry 1 is filled as before, and the result stays
    // kResultOk.
    ASSERT_TRUE(module.journal->failNext("REXGetSliceInfo"));
    ASSERT_EQ(kResultOk, object->getSliceInfos(infos.data(), 2));
    EXPECT_EQ(0, infos[0]);
    EXPECT_EQ(expected[1], infos[1]);

    // The list leaves rendering alone: it starts with the first slice still.
    EXPECT_EQ(ramp(1, 30), render(*object, 30));
}

TEST_F(Rex2ObjectTest, HandsOnTheInfoAndTellsTheLoopsLengthInFrames)
{
    struct Case
    {
        int32 ppqLength;
        int32 tempo;
        int32 sampleRate;
        int64 frames;
    };
    // With 15360 units to a quarter and the tempo in thousandths of a beat per minute, the length
    // is ppqLength / 15360 x 60000 / tempo x sampleRate: 4 x 0.5 x 100 = 200.
    const Case cases[] = {
        {61440, 120000, 100, 200},    // four quarters at 120 bpm: 2 s
        {61440, 0, 100, 0},           // no tempo
        {15360, 90000, 44100, 29400}, // one quarter at 90 bpm: 2/3 s, truncated
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        Loop loop = twoSliceLoop();
        loop.ppqLength = c.ppqLength;
        loop.tempo = c.tempo;
        loop.sampleRate = c.sampleRate;
        IREX2Object* object = open(loop);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(c.frames, object->getLoopLength());

        REX2LoopInfo info{};
        ASSERT_EQ(kResultOk, object->getInfo(&info));
        const REX2LoopInfo expected{1, c.sampleRate, 2, c.tempo, 100000, c.ppqLength, 4, 4, 16};
        EXPECT_EQ(0, std::memcmp(&expected, &info, sizeof info));
        EXPECT_EQ(kInvalidArgument, object->getInfo(nullptr));
    }
}

TEST_F(Rex2ObjectTest, StoppingThePreviewRendersOneBatchOfFiveFramesEitherWay)
{
    IREX2Object* object = open(twoSliceLoop());
    ASSERT_NE(nullptr, object);
    module.journal->clear();
    EXPECT_EQ(1, object->startPreview());
    std::vector<float> left(4, -7.0f), right(4, -7.0f);
    float* buffers[2] = {left.data(), right.data()};
    EXPECT_EQ(1, object->renderPreviewBatch(4, buffers));
    EXPECT_EQ(ramp(1, 4), left);
    EXPECT_EQ(ramp(1, 4), right);
    // Each stop calls the library's stop and then renders 5 frames, whether or not a preview is
    // running. The results differ, 1 and then 0, but the journal has the same two lines for both.
    EXPECT_EQ(1, object->stopPreview());
    EXPECT_EQ(0, object->stopPreview());
    // A negative count is passed on to the library unchanged, and the result is 0.
    EXPECT_EQ(0, object->renderPreviewBatch(-1, buffers));
    EXPECT_EQ("REXStartPreview()\nREXRenderPreviewBatch(4)\n"
              "REXStopPreview()\nREXRenderPreviewBatch(5)\n"
              "REXStopPreview()\nREXRenderPreviewBatch(5)\n"
              "REXRenderPreviewBatch(-1)\n",
              module.journalText());

    Loop still = twoSliceLoop();
    still.tempo = 0;
    IREX2Object* withoutTempo = open(still);
    ASSERT_NE(nullptr, withoutTempo);
    EXPECT_EQ(0, withoutTempo->startPreview());
}

} // namespace
} // namespace Quelmarsh::Rex2ObjectTests
