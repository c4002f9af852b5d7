/*
 * Checks the zlib engine and the compression stream that codes or decodes through it. Most tests
 * code repeatable sample bytes from one in-memory stream to another, then decode them with the
 * stream or with zlib itself and compare. A stream works in one direction, chosen by beginCompress
 * or beginDecompress before any data moves. Further tests damage the coded data or make a source
 * or destination fail, seek while decoding, decode whole streams to memory, and look engines up in
 * a component registry.
 */
#include "framework/streams/compression/fcompressionstream.h"
#include "framework/streams/compression/zlibengine.h"

#include "base/iptr.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/progresshook.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <zlib.h>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;

// The fixed seed gives the same bytes on each run. Such bytes hardly compress, so they stand for
// the worst case, where coded data is larger than the plain data.
std::vector<uint8> noise(size_t count, uint32 seed = 7)
{
    std::mt19937 generator(seed);
    std::vector<uint8> bytes(count);
    for (auto& byte : bytes)
        byte = uint8(generator());
    return bytes;
}

// Text-like bytes that code well but not trivially.
std::vector<uint8> words(size_t count)
{
    static const char* const vocabulary[] = {"kick ", "snare ", "loop ", "pad ", "bass ", "vocal "};
    std::mt19937 generator(3);
    std::vector<uint8> bytes;
    // The inner loop also checks the count, so the last word may be cut off and the result is
    // exactly count bytes long.
    while (bytes.size() < count)
        for (const char* c = vocabulary[generator() % 6]; *c && bytes.size() < count; ++c)
            bytes.push_back(uint8(*c));
    return bytes;
}

// owned takes over the reference that new created and adds none. Tests read what was written to
// the stream from its bytes member.
IPtr<ByteVectorStream> streamOf(std::vector<uint8> bytes)
{
    return owned(new ByteVectorStream(std::move(bytes)));
}

// A failure is recorded but does not stop the test, so callers may get incomplete bytes back. The
// default level of -1 selects zlib's own default.
std::vector<uint8> compressed(const std::vector<uint8>& plain, float level = -1)
{
    ZLib::ZLibEngine engine;
    auto source = streamOf(plain);
    auto coded = streamOf({});
    EXPECT_TRUE(FCompressionStream::compress(source, coded, &engine, nullptr, level));
    return coded->bytes;
}

// A source that fails on a chosen read.
class FailingSource : public ByteVectorStream
{
public:
    FailingSource(std::vector<uint8> bytes, int32 failingRead)
        : ByteVectorStream(std::move(bytes)), failingRead(failingRead)
    {
    }
    // Reads count from 1, so a failingRead of 2 lets the first succeed. The cap of 4096 bytes
    // makes sure that a long source needs more than one read, however much the caller asks for.
    int64 readRaw(void* buffer, int32 size) override
    {
        return ++reads == failingRead ? -1 : ByteVectorStream::readRaw(buffer, std::min(size, 4096));
    }

    int32 failingRead;
    int32 reads = 0;
};

TEST(ZLibEngine, LevelsMapToZlibLevelsAndShowInTheStreamHeader)
{
    // The header's two level bits: 0 for zlib levels 0-1, 1 for 2-5, 2 for 6, 3 for 7-9.
    struct Case
    {
        float level;
        int zlib;
        // The expected levels fit the given level times nine, rounded down: 0.5 gives 4.5 and so
        // 4. Above 1 the result stays at 9, while negative values and NaN fall back to zlib's
        // default, which the header shows as 2.
        int headerBits;
    } const cases[] = {{0.05f, 0, 0},
                       {0.5f, 4, 1},
                       {1.0f, 9, 3},
                       {2.0f, 9, 3},
                       {-1.0f, Z_DEFAULT_COMPRESSION, 2},
                       {std::nanf(""), Z_DEFAULT_COMPRESSION, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(ZLib::zlibLevel(c.level), c.zlib);
        const std::vector<uint8> coded = compressed(words(1000), c.level);
        ASSERT_GE(coded.size(), 2u);
        // 0x78 announces deflate with a 32 KiB window. The level sits in the top two bits of the
        // second byte: 0x9C >> 6 is 2.
        EXPECT_EQ(coded[0], 0x78);
        EXPECT_EQ(coded[1] >> 6, c.headerBits);
    }
}

TEST(ZLibEngine, AnswersItsClassIdAndTheEngineClassName)
{
    auto engine = owned(new ZLib::ZLibEngine);
    FUID id;
    engine->getClassId(id);
    // Written out in full so that a changed id fails here: streams can be created from an engine
    // id, and one kept elsewhere would no longer find the engine.
    EXPECT_EQ(id, FUID(0x443752F1, 0x5680439C, 0xAC5CB48A, 0x13A8D6DE));
    EXPECT_TRUE(FCompressionStream::hasEngineClassId(engine, id));
    EXPECT_FALSE(FCompressionStream::hasEngineClassId(engine, FUID()));
    // The engine answers with its base class's name, so the name cannot tell engines apart; the
    // class id does that.
    EXPECT_STREQ(engine->isA(), "FCompressionEngine");
    EXPECT_TRUE(engine->isTypeOf("CmObject"));
    // This flag lets defaultEngine pick the engine; one without it is passed over.
    EXPECT_EQ(engine->getFlags(), FCompressionEngine::kMayBeDefault);
}

TEST(FCompressionStream, RoundTripGivesTheSourceBackAndZlibReadsTheCodedBytes)
{
    for (const std::vector<uint8>& plain : {words(300000), noise(70000)})
    {
        const std::vector<uint8> coded = compressed(plain);

        std::vector<uint8> unpacked(plain.size());
        // On input this is the room in the buffer; uncompress replaces it with the number of bytes
        // it produced.
        uLongf unpackedSize = uLongf(unpacked.size());
        // Decoding with zlib alone proves that the coded bytes are a plain zlib stream, with no
        // extra framing around them.
        ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, coded.data(), uLong(coded.size())), Z_OK);
        EXPECT_EQ(unpackedSize, plain.size());
        EXPECT_EQ(unpacked, plain);

        ZLib::ZLibEngine engine;
        auto source = streamOf(coded);
        auto destination = streamOf({});
        // The final argument of 1000 is far below the plain size, yet all the bytes must come out:
        // it does not limit the output.
        EXPECT_TRUE(FCompressionStream::decompress(source, destination, &engine, nullptr, 1000));
        EXPECT_EQ(destination->bytes, plain);
    }
}

// Finishing must write header and trailer even when no byte came in. An input of no coded bytes at
// all, by contrast, is refused as broken by the failure test below.
TEST(FCompressionStream, EmptySourceGivesACompleteEmptyStream)
{
    // zlib's stream of no input at the default level: header, an empty final block, Adler-32 of nothing.
    EXPECT_EQ(compressed({}), (std::vector<uint8>{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(FCompressionStream, FailuresOfSourceDestinationOrCodedDataAreReported)
{
    ZLib::ZLibEngine engine;
    const std::vector<uint8> plain = words(200000);

    auto refusing = streamOf({});
    // One destination is limited to 0 bytes and the other to 10. Taking part of the coded data
    // counts as a failure just as taking none does.
    refusing->limit = 0;
    EXPECT_FALSE(FCompressionStream::compress(streamOf(plain), refusing, &engine, nullptr, 0.5f));
    auto shortWrites = streamOf({});
    shortWrites->limit = 10;
    EXPECT_FALSE(FCompressionStream::compress(streamOf(plain), shortWrites, &engine, nullptr, 0.5f));

    // 200000 bytes in reads of at most 4096 need many reads, so the second one is sure to come.
    // The count of 2 afterwards shows that compress stops at the error and does not try again.
    auto failingSource = owned(new FailingSource(plain, 2));
    EXPECT_FALSE(FCompressionStream::compress(failingSource, streamOf({}), &engine, nullptr, 0.5f));
    EXPECT_EQ(failingSource->reads, 2);

    struct CancelledHook : ProgressHook
    {
    };
    auto hook = owned(new CancelledHook);
    // The flag is set before the start, so compress must report failure although source and
    // destination would both work.
    bool cancel = true;
    hook->setCancelFlag(&cancel);
    EXPECT_FALSE(FCompressionStream::compress(streamOf(plain), streamOf({}), &engine, hook, 0.5f));

    const std::vector<uint8> coded = compressed(plain);
    std::vector<uint8> flipped = coded;
    // One changed bit either breaks the deflate data or yields wrong bytes, which the Adler-32
    // value at the end then exposes.
    flipped[coded.size() / 2] ^= 0x10;
    std::vector<uint8> cut(coded.begin(), coded.begin() + coded.size() / 2);
    // Lacks just the last byte of the check value. All the plain data can be decoded, but the
    // stream is not complete and has to fail.
    std::vector<uint8> noTrailer(coded.begin(), coded.end() - 1);
    for (const auto& bad : {flipped, cut, noTrailer, std::vector<uint8>{}})
        EXPECT_FALSE(FCompressionStream::decompress(streamOf(bad), streamOf({}), &engine, nullptr, 0));

    // A wrong check value: every plain byte comes out, then the read fails.
    std::vector<uint8> badCheck = coded;
    badCheck.back() ^= 0x01;
    EXPECT_FALSE(FCompressionStream::decompress(streamOf(badCheck), streamOf({}), &engine, nullptr, 0));
    auto decoding = owned(new FCompressionStream(streamOf(badCheck), &engine));
    ASSERT_TRUE(decoding->beginDecompress(int64(plain.size())));
    // One byte more than the plain size, so that the read reaches the check at the end.
    std::vector<uint8> buffer(plain.size() + 1);
    // The result is negative even though the plain bytes were decoded before the check failed. The
    // position stays at 0, so a failed read does not count as progress and the buffer's contents
    // must not be used.
    EXPECT_LT(decoding->readRaw(buffer.data(), int32(buffer.size())), 0);
    EXPECT_EQ(decoding->tell(), 0);
}

TEST(FCompressionStream, RatioIsTriedOnTheFirst8192BytesOnly)
{
    ZLib::ZLibEngine engine;
    // With nothing to try, the answer is 1, meaning no gain, and there is no division by zero.
    EXPECT_EQ(FCompressionStream::estimateRatio(streamOf({}), &engine, 0.5f), 1.0f);

    std::vector<uint8> zeros(8192, 0);
    // The ratio is coded size over plain size, so less than 0.05 means that 8192 zeros take fewer
    // than 410 bytes.
    EXPECT_LT(FCompressionStream::estimateRatio(streamOf(zeros), &engine, 0.5f), 0.05f);

    std::vector<uint8> zerosThenNoise = zeros;
    const std::vector<uint8> tail = noise(100000);
    zerosThenNoise.insert(zerosThenNoise.end(), tail.begin(), tail.end());
    // If the noise counted, it would make up 100000 of 108192 bytes and push the ratio to about
    // 0.9. A low result shows that the bytes after 8192 are ignored.
    EXPECT_LT(FCompressionStream::estimateRatio(streamOf(zerosThenNoise), &engine, 0.5f), 0.05f);

    // Noise grows by the header, block and check bytes. The ratio is not capped at 1, so callers
    // can see that coding would cost space.
    EXPECT_GT(FCompressionStream::estimateRatio(streamOf(noise(8192)), &engine, 0.5f), 1.0f);
}

TEST(FCompressionStream, DecodingSeeksByDecodingAgain)
{
    ZLib::ZLibEngine engine;
    const std::vector<uint8> plain = noise(1000);
    auto inner = streamOf(compressed(plain));
    auto stream = owned(new FCompressionStream(inner, &engine));
    ASSERT_TRUE(stream->beginDecompress(1000));

    int64 size = 0;
    // The size is the one passed to beginDecompress and is known before a byte has been decoded.
    EXPECT_EQ(stream->getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 1000);
    // An offset from the end counts backwards: 10 gives 1000 - 10 = 990.
    EXPECT_EQ(stream->seek(10, IBStream::kSeekEnd), 990);
    EXPECT_EQ(stream->seek(0, IBStream::kSeekEnd), 1000);

    ASSERT_TRUE(stream->rewind());
    std::vector<uint8> first(100);
    ASSERT_EQ(stream->readRaw(first.data(), 100), 100);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), plain.begin()));

    // From 100 back to 5 cannot be done in the decoder's current state, so decoding restarts and
    // skips five bytes. The byte read next proves that the right place was reached.
    EXPECT_EQ(stream->seek(5, IBStream::kSeekSet), 5);
    uint8 next = 0;
    ASSERT_EQ(stream->readRaw(&next, 1), 1);
    EXPECT_EQ(next, plain[5]);
    // Reading one byte at 5 moved the position to 6, and 6 + 3 is 9. An unknown mode, such as 7 in
    // the next call, changes nothing and returns the current position.
    EXPECT_EQ(stream->seek(3, IBStream::kSeekCur), 9);
    EXPECT_EQ(stream->seek(1, 7), 9);

    // Offsets at the ends of the range decode up to the end and no further.
    EXPECT_EQ(stream->seek(std::numeric_limits<int64>::max(), IBStream::kSeekCur), 1000);
    // Back to the start, so that the next seek has to move. Plain arithmetic would overflow in
    // both calls, as 9 + max does above and 1000 - min does below; each must end at 1000 instead.
    stream->rewind();
    EXPECT_EQ(stream->seek(std::numeric_limits<int64>::min(), IBStream::kSeekEnd), 1000);
}

TEST(FCompressionStream, CompressingStreamHasNoSizeAndNoDecoder)
{
    ZLib::ZLibEngine engine;
    auto stream = owned(new FCompressionStream(streamOf({}), &engine));
    ASSERT_TRUE(stream->beginCompress(0.5f));
    int64 size = 0;
    // The final size is not known while compressing, so asking for it and setting it both give
    // results other than kResultOk, and reading is refused with a negative value.
    EXPECT_EQ(stream->getStreamSize(size), 4);
    EXPECT_EQ(stream->setStreamSize(5), 3);
    uint8 byte;
    EXPECT_LT(stream->readRaw(&byte, 1), 0);
}

TEST(FCompressionStream, DestroyingACompressingStreamCompletesTheCodedData)
{
    ZLib::ZLibEngine engine;
    auto inner = streamOf({});
    const std::vector<uint8> plain = words(5000);
    {
        auto stream = owned(new FCompressionStream(inner, &engine));
        ASSERT_TRUE(stream->beginCompress(1.0f));
        EXPECT_EQ(stream->writeRaw(plain.data(), int32(plain.size())), int64(plain.size()));
        // The position counts plain bytes taken in, not coded bytes passed on.
        EXPECT_EQ(stream->tell(), int64(plain.size()));
    }
    // The coded data is complete once the stream above is gone, since its destructor writes what
    // the coder still holds and the trailer. Decoding inside the scope could find a cut-off
    // stream. The test's own reference keeps the inner stream alive.
    std::vector<uint8> unpacked(plain.size());
    uLongf unpackedSize = uLongf(unpacked.size());
    ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, inner->bytes.data(), uLong(inner->bytes.size())),
              Z_OK);
    EXPECT_EQ(unpacked, plain);
}

TEST(FCompressionStream, DecodesToMemoryOnlyWhatIsADecodingStream)
{
    ZLib::ZLibEngine engine;
    const std::vector<uint8> plain = words(70000);

    auto other = streamOf(plain);
    IBStream* same = FCompressionStream::decodeToMemory(other);
    EXPECT_EQ(same, static_cast<IBStream*>(other.get()));
    // A stream that is not decoding comes back itself with a reference added, so the caller
    // releases the result in either case.
    same->release();

    auto decoding = owned(new FCompressionStream(streamOf(compressed(plain)), &engine));
    ASSERT_TRUE(decoding->beginDecompress(int64(plain.size())));
    auto memory = owned(FCompressionStream::decodeToMemory(decoding));
    auto* memoryStream = castToObject<FMemoryStream>(memory);
    ASSERT_NE(memoryStream, nullptr);
    // The new memory stream is rewound, ready to be read from its first byte.
    EXPECT_EQ(memoryStream->tell(), 0);
    EXPECT_EQ(std::vector<uint8>(memoryStream->getData(), memoryStream->getData() + memoryStream->getSize()),
              plain);

    std::vector<uint8> cut = compressed(plain);
    cut.resize(cut.size() / 2);
    auto broken = owned(new FCompressionStream(streamOf(cut), &engine));
    ASSERT_TRUE(broken->beginDecompress(int64(plain.size())));
    // Half of the coded data gives null and not a memory stream with the part that could be
    // decoded.
    EXPECT_EQ(FCompressionStream::decodeToMemory(broken), nullptr);
}

TEST(FCompressionStream, ScopedDecoderHoldsThePlainBytesWhileItLives)
{
    ZLib::ZLibEngine engine;
    const std::vector<uint8> plain = words(3000);
    auto decoding = owned(new FCompressionStream(streamOf(compressed(plain)), &engine));
    ASSERT_TRUE(decoding->beginDecompress(int64(plain.size())));
    {
        ScopedDecoder decoder(decoding);
        // The view belongs to the decoder: it is not released here and must not be used after this
        // scope.
        auto* view = castToObject<FMemoryStream>(decoder.stream());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::vector<uint8>(view->getData(), view->getData() + view->getSize()), plain);
    }

    auto other = streamOf(plain);
    ScopedDecoder untouched(other);
    // Any other kind of stream is passed through as it is, without a copy.
    EXPECT_EQ(untouched.stream(), static_cast<IBStream*>(other.get()));

    std::vector<uint8> flipped = compressed(plain);
    flipped[flipped.size() / 2] ^= 0x01;
    auto broken = owned(new FCompressionStream(streamOf(flipped), &engine));
    ASSERT_TRUE(broken->beginDecompress(int64(plain.size())));
    ScopedDecoder failed(broken);
    // A failed decode shows as a null stream, not in the constructor, so users must check stream()
    // first.
    EXPECT_EQ(failed.stream(), nullptr);
}

// An engine that may not serve as the default.
class NonDefaultEngine : public FCompressionEngine
{
public:
    // Leaves out kMayBeDefault, the one thing that sets this engine apart in the search for a
    // default.
    int32 getFlags() const override { return kAlwaysApply; }
    // The cast selects the FObject base as the way to FUnknown. The caller receives the object's
    // first reference.
    static FUnknown* create(FUnknown*, FComponentDescription*)
    {
        return static_cast<FObject*>(new NonDefaultEngine);
    }
};

// Creating components marks them available in the settings pool: that goes afterwards.
struct ForgetAvailability
{
    ~ForgetAvailability() { gDefaultPool->removeGroup("Components\\Category Compression Engine\\Available"); }
};

TEST(FCompressionStream, TheDefaultEngineIsTheFirstComponentAllowedAsDefault)
{
    // Declared before the registry and so destroyed after it: the settings are removed once the
    // registry is gone.
    ForgetAvailability forget;
    FComponentRegistry registry;
    EXPECT_EQ(FCompressionStream::defaultEngine(&registry), nullptr);

    registry.registerCompiledIn(FCompressionEngine::kCategory, "A Stored Engine", 1,
                                &NonDefaultEngine::create, FUID(1, 2, 3, 4));
    // An engine is registered now, but without the flag it is no default, and the answer stays
    // null.
    EXPECT_EQ(FCompressionStream::defaultEngine(&registry), nullptr);

    ASSERT_TRUE(ZLib::ZLibEngine::registerWith(registry));
    // The search has to go past the engine registered first to reach zlib.
    auto engine = owned(FCompressionStream::defaultEngine(&registry));
    ASSERT_TRUE(engine);
    EXPECT_TRUE(
        FCompressionStream::hasEngineClassId(engine, FUID(0x443752F1, 0x5680439C, 0xAC5CB48A, 0x13A8D6DE)));
    // The caller holds the one reference, so the registry keeps no hold on the engine it created.
    EXPECT_EQ(engine->getRefCount(), 1);
}

TEST(FCompressionStream, TheProcessRegistersZlibOnceAndStreamsFindItThere)
{
    ForgetAvailability forget;
    ASSERT_NE(FComponentRegistry::instance(), nullptr);
    EXPECT_TRUE(ZLib::ZLibEngine::registerEngine());
    // A second call succeeds as well but adds no second component, so callers need not know
    // whether registration has already happened.
    EXPECT_TRUE(ZLib::ZLibEngine::registerEngine());
    EXPECT_EQ(FComponentRegistry::instance()->countComponents(FCompressionEngine::kCategory), 1);

    const std::vector<uint8> plain = words(10000);
    auto coded = streamOf({});
    // A null engine makes the stream use the default from the process registry, which is why zlib
    // had to be registered first.
    EXPECT_TRUE(FCompressionStream::compress(streamOf(plain), coded, nullptr, nullptr, 0.5f));
    auto byId = owned(new FCompressionStream(streamOf(coded->bytes), ZLib::ZLibEngine::kClassId));
    ASSERT_NE(byId->getEngine(), nullptr);
    ASSERT_TRUE(byId->beginDecompress(int64(plain.size())));
    std::vector<uint8> decoded(plain.size());
    EXPECT_EQ(byId->readRaw(decoded.data(), int32(decoded.size())), int64(plain.size()));
    EXPECT_EQ(decoded, plain);

    // An unknown id still gives an object, but one without an engine. Both begin calls then return
    // false, so their result has to be checked before data is moved.
    auto unknown = owned(new FCompressionStream(streamOf({}), FUID(9, 9, 9, 9)));
    EXPECT_EQ(unknown->getEngine(), nullptr);
    EXPECT_FALSE(unknown->beginCompress(0.5f));
    EXPECT_FALSE(unknown->beginDecompress(10));
    int64 size = 0;
    EXPECT_EQ(unknown->getStreamSize(size), 4);
}

} // namespace
} // namespace Quelmarsh
