/*
 * Checks the bytes and the text that serializers produce for values, and the registry that hands
 * serializers out by type name. Binary tests share a fixture with a coder on a memory stream: they
 * write, compare the raw bytes, rewind and read back, and flip coder.swap to get the other byte
 * order. Text tests write into a String and read from a StringView. Several tests use process-wide
 * registries, whose content outlives a single test, so the names they add there start with
 * SerialTest.
 */
#include "core/valueserializers.h"

#include "base/fuid.h"
#include "core/anyprop.h"
#include "core/floattotext.h"
#include "core/ioregistry.h"
#include "core/memorystream.h"
#include "core/path.h"
#include "core/structures/binarydata.h"
#include "core/tests/typeregistry_testsupport.h"
#include "core/typeregistry.h"
#include "core/uri.h"
#include "framework/streams/ibstream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

using Bytes = std::vector<uint8>;

// A coder on a growing memory stream.
class StreamFixture : public ::testing::Test
{
protected:
    // Reads the whole stream from its start and then seeks back to the saved position, so a test
    // can inspect the bytes and carry on where it was.
    Bytes written()
    {
        Bytes bytes(memory->size());
        int64 position = 0;
        memory->stream()->tell(&position);
        memory->rewind();
        memory->stream()->read(bytes.data(), int32(bytes.size()));
        memory->stream()->seek(position, IBStream::kSeekSet);
        return bytes;
    }
    // Leaves the stream at its first byte, ready for reading. coder.swap is not touched, so a test
    // that has set it must clear it itself if it wants the plain order.
    void setContent(const Bytes& bytes)
    {
        memory->reset();
        memory->stream()->write(bytes.data(), int32(bytes.size()));
        memory->rewind();
    }
    void rewind() { memory->rewind(); }
    void reset() { memory->reset(); }

    // Has to stay above coder: members are initialised in declaration order, and coder takes its
    // stream from this one.
    std::unique_ptr<IMemoryStream> memory = createMemoryStream(4);
    BinaryCoder coder{memory->stream()};
};

// The second argument limits the digits after the point, and trailing zeros are dropped. With six
// digits 1e-7 rounds to "0". The sign survives rounding, so -1e-7 gives "-0", whereas a true
// negative zero prints as "0".
TEST(FloatToText, PrintsWithoutExponent)
{
    const struct
    {
        double value;
        std::string text;
    } cases[] = {
        {3.0, "3"},
        {-2.0, "-2"},
        {0.5, "0.5"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {1e-12, "0"},
        {1e-7, "0"},
        {-1e-7, "-0"},
        {123456789.123, "123456789.123"},
        {1234567890123.5, "1234567890123.5"},
        {9223372036854775808.0, "9223372036854775808"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {1e19, "10000000000000000000"},
        {double(0.1f), "0.1"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
        {std::numeric_limits<double>::denorm_min(), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, floatToText(c.value, 6)) << c.text;
    // The largest magnitude prints all 309 digits of its exact value.
    const String largest = floatToText(-std::numeric_limits<double>::max(), 6);
    // 309 digits and the minus sign.
    EXPECT_EQ(310u, largest.size());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(0u, largest.rfind("-1797693134862315708", 0));
    EXPECT_EQ("120", floatToText(120.0, 0));
    EXPECT_EQ("1", floatToText(1.4, 0));
}

class BinaryForms : public StreamFixture
{
};

TEST_F(BinaryForms, FixedWidthNumbersInBothByteOrders)
{
    RSerializer<uint16, Serializer::Data> io;
    const uint16 value = 0x1234;
    ASSERT_TRUE(io.write(&value, coder));
    // With swap set the bytes go out in reverse order: 0x1234 is 34 12 without it and 12 34 with
    // it.
    coder.swap = 1;
    ASSERT_TRUE(io.write(&value, coder));
    EXPECT_EQ((Bytes{0x34, 0x12, 0x12, 0x34}), written());

    // Each pair is read with the setting it was not written with. 34 12 read swapped and 12 34
    // read plain both give 0x3412, which shows that reading honours the flag too.
    rewind();
    uint16 back = 0;
    ASSERT_TRUE(io.read(&back, coder));
    EXPECT_EQ(0x3412, back);
    coder.swap = 0;
    ASSERT_TRUE(io.read(&back, coder));
    EXPECT_EQ(0x3412, back);
    EXPECT_FALSE(io.read(&back, coder)); // the stream is exhausted

    reset();
    RSerializer<int32, Serializer::Data> int32IO;
    RSerializer<double, Serializer::Data> doubleIO;
    RSerializer<int8, Serializer::Data> int8IO;
    const int32 minus2 = -2;
    const double half = 0.5;
    const int8 minus1 = -1;
    ASSERT_TRUE(int32IO.write(&minus2, coder));
    ASSERT_TRUE(doubleIO.write(&half, coder));
    ASSERT_TRUE(int8IO.write(&minus1, coder));
    // -2 is FE FF FF FF. The double 0.5 has the bit pattern 3FE0000000000000 and is stored with
    // its lowest byte first, so E0 3F comes last. The final FF is the int8.
    EXPECT_EQ((Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0xFF}), written());
}

TEST_F(BinaryForms, BoolTakesAnyNonZeroByteAsTrue)
{
    RSerializer<bool, Serializer::Data> io;
    const bool yes = true;
    ASSERT_TRUE(io.write(&yes, coder));
    EXPECT_EQ((Bytes{0x01}), written());
    // A byte of 2 has to be converted, not copied into the bool, because a bool may hold no other
    // representation than those of true and false.
    setContent({0x02, 0x00});
    bool value = false;
    ASSERT_TRUE(io.read(&value, coder));
    EXPECT_TRUE(value);
    ASSERT_TRUE(io.read(&value, coder));
    EXPECT_FALSE(value);
}

TEST_F(BinaryForms, StringsAreLengthPrefixed)
{
    RSerializer<String, Serializer::Data> io;
    const String empty;
    // A hex escape runs on for as long as hex digits follow. The l ends \xA9 here; a letter from a
    // to f in its place would become part of the escape.
    const String text = "h\xC3\xA9llo"; // six UTF-8 bytes
    ASSERT_TRUE(io.write(&empty, coder));
    ASSERT_TRUE(io.write(&text, coder));
    // Only the length is swapped: 6 changes from 06 00 00 00 to 00 00 00 06, while the characters
    // keep their order.
    coder.swap = 1;
    ASSERT_TRUE(io.write(&text, coder));
    EXPECT_EQ((Bytes{0,   0,   0, 0, 6, 0, 0,   0,    'h',  0xC3, 0xA9, 'l',
                     'l', 'o', 0, 0, 0, 6, 'h', 0xC3, 0xA9, 'l',  'l',  'o'}),
              written());

    rewind();
    coder.swap = 0;
    // Starts with old text, so reading a length of zero has to clear the string and not just skip
    // it.
    String back = "old";
    ASSERT_TRUE(io.read(&back, coder));
    EXPECT_EQ("", back);
    ASSERT_TRUE(io.read(&back, coder));
    EXPECT_EQ(text, back);
}

TEST_F(BinaryForms, ShortStreamsFailStringReads)
{
    RSerializer<String, Serializer::Data> io;
    String value;
    const Bytes inputs[] = {
        {6, 0, 0},                                    // ends inside the prefix
        {6, 0, 0, 0, 'a', 'b'},                       // ends inside the text
        {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}, // announces far more than follows
    };
    for (const Bytes& input : inputs)
    {
        setContent(input);
        EXPECT_FALSE(io.read(&value, coder));
        EXPECT_LT(value.capacity(), std::size_t(1) << 20); // nothing large was allocated
    }
    // Both directions have to report failure when the coder was given no stream.
    BinaryCoder noStream;
    EXPECT_FALSE(io.read(&value, noStream));
    EXPECT_FALSE(io.write(&value, noStream));
}

TEST_F(BinaryForms, FuidIsFourWords)
{
    // The sixteen bytes 0 to 15 are treated as four 32-bit words. Without swap each word comes out
    // reversed, so 0 1 2 3 becomes 3 2 1 0; with swap the output matches the order in memory.
    FUID id;
    for (int i = 0; i < 16; ++i)
        id.bytes()[i] = uint8(i);
    RSerializer<FUID, DefaultSerializers::Data> io;
    ASSERT_TRUE(io.write(&id, coder));
    coder.swap = 1;
    ASSERT_TRUE(io.write(&id, coder));
    EXPECT_EQ((Bytes{3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9,  8,  15, 14, 13, 12,
                     0, 1, 2, 3, 4, 5, 6, 7, 8,  9,  10, 11, 12, 13, 14, 15}),
              written());
    rewind();
    coder.swap = 0;
    FUID back;
    ASSERT_TRUE(io.read(&back, coder));
    EXPECT_EQ(id, back);
    // Six bytes end in the middle of the second word.
    setContent({3, 2, 1, 0, 7, 6});
    EXPECT_FALSE(io.read(&back, coder));
}

TEST_F(BinaryForms, AnyPropsHaveNoBytes)
{
    RSerializer<AnyProps, DefaultSerializers::Data> io;
    AnyProps props;
    ASSERT_TRUE(io.write(&props, coder));
    // The stream is still empty here, so a read that asked for even one byte would fail.
    ASSERT_TRUE(io.read(&props, coder));
    EXPECT_TRUE(written().empty());
}

TEST_F(BinaryForms, FailedWritesAreReported)
{
    const char memory[4] = {};
    BinaryCoder readOnly{createReadOnlyStream(memory, sizeof memory)};
    RSerializer<uint32, Serializer::Data> io;
    const uint32 value = 7;
    EXPECT_FALSE(io.write(&value, readOnly));
    // The test gives back its own reference to the stream, after the last use of the coder.
    readOnly.stream->release();
}

TEST(TextForms, NumbersAndBooleans)
{
    String text;
    const int8 letter = 65;
    // int8 is a character type to C++ formatting and could easily come out as the letter A. The
    // text form has to be the digits.
    RSerializer<int8, Serializer::Text>().write(&letter, text);
    EXPECT_EQ("65", text);
    // The lowest value has no positive counterpart in int64, so printing it by negating it first
    // would overflow.
    const int64 lowest = std::numeric_limits<int64>::min();
    RSerializer<int64, Serializer::Text>().write(&lowest, text);
    EXPECT_EQ("-9223372036854775808", text);
    const uint64 highest = std::numeric_limits<uint64>::max();
    RSerializer<uint64, Serializer::Text>().write(&highest, text);
    EXPECT_EQ("18446744073709551615", text);
    const bool yes = true;
    RSerializer<bool, Serializer::Text>().write(&yes, text);
    EXPECT_EQ("1", text);
    // As a double this float is about 0.1000000015, so the extra digits must be rounded away.
    const float tenth = 0.1f;
    RSerializer<float, Serializer::Text>().write(&tenth, text);
    EXPECT_EQ("0.1", text);

    StringView input = " 42\t";
    int32 number = 0;
    EXPECT_TRUE((RSerializer<int32, Serializer::Text>().read(&number, input)));
    EXPECT_EQ(42, number);
    input = "-7";
    int16 small = 0;
    EXPECT_TRUE((RSerializer<int16, Serializer::Text>().read(&small, input)));
    EXPECT_EQ(-7, small);
    // Too large a number wraps and still counts as read: 300 - 256 = 44.
    input = "300";
    uint8 wrapped = 0;
    EXPECT_TRUE((RSerializer<uint8, Serializer::Text>().read(&wrapped, input)));
    EXPECT_EQ(44, wrapped);
    // An integer read sets the value to 0 before it looks for digits, so a failure leaves 0 and
    // not the earlier 5. The bool and double reads below keep their old value when they fail.
    input = "";
    number = 5;
    EXPECT_FALSE((RSerializer<int32, Serializer::Text>().read(&number, input)));
    EXPECT_EQ(0, number);

    bool flag = false;
    input = "TRUE";
    EXPECT_TRUE((RSerializer<bool, Serializer::Text>().read(&flag, input)));
    EXPECT_TRUE(flag);
    input = "yes";
    EXPECT_FALSE((RSerializer<bool, Serializer::Text>().read(&flag, input)));
    EXPECT_TRUE(flag);

    double real = 2.0;
    input = "abc";
    EXPECT_FALSE((RSerializer<double, Serializer::Text>().read(&real, input)));
    EXPECT_EQ(2.0, real);
}

TEST(TextForms, StringsFuidsAndProperties)
{
    String value;
    // Blanks are removed at both ends only; the one between the letters belongs to the value.
    StringView input = "  a b  ";
    EXPECT_TRUE((RSerializer<String, Serializer::Text>().read(&value, input)));
    EXPECT_EQ("a b", value);

    // The four words print in argument order as eight upper-case hex digits each, 32 in all.
    FUID id(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    String text;
    RSerializer<FUID, DefaultSerializers::Text> fuidIO;
    fuidIO.write(&id, text);
    EXPECT_EQ("0123456789ABCDEF0123456789ABCDEF", text);
    FUID back;
    input = text;
    EXPECT_TRUE(fuidIO.read(&back, input));
    EXPECT_EQ(id, back);
    // With 33 digits the text is refused as a whole. The first 32 are not taken, and the id stays
    // invalid.
    const String tooLong = text + "0";
    input = tooLong;
    FUID untouched;
    EXPECT_FALSE(fuidIO.read(&untouched, input));
    EXPECT_FALSE(untouched.isValid());

    // Writing an empty property has to clear the text, not leave what was there before.
    text = "stale";
    AnyProp prop;
    RSerializer<AnyProp, DefaultSerializers::Text>().write(&prop, text);
    EXPECT_EQ("", text);
}

// A composite type whose fields a property can name.
struct SerialTrack
{
    int32 id = 0;
    String name;
};

const TypeInfo* trackType()
{
    // A local static is initialised once, even with several threads, so the type is registered on
    // the first call and later calls get the same pointer.
    static const TypeInfo* type = []
    {
        TypeRegistry& types = TypeRegistry::instance();
        TypeInfo* registered = types.registerType(registrationOf<SerialTrack>("SerialTest::Track"));
        // The order of these calls sets the field indexes: id is 0 and name is 1. The property
        // tests below spell these numbers out in their bytes.
        types.addField(registered, Testing::fieldOf<&SerialTrack::id>("id", "int32"));
        types.addField(registered, Testing::fieldOf<&SerialTrack::name>("name", "Core::String"));
        return registered;
    }();
    return type;
}

class PropertyForms : public StreamFixture
{
protected:
    // AnyProp finds its owner by name, so the type must be registered before a test body builds
    // one. If this assertion fails, the body does not run.
    void SetUp() override { ASSERT_NE(nullptr, trackType()); }

    // The default serializers as the registry holds them.
    BinaryIO& io() { return *IORegistry::dataIO("Core::AnyProp"); }
};

TEST_F(PropertyForms, NamesOwnerAndFieldIndex)
{
    AnyProp prop("SerialTest::Track", "name");
    ASSERT_NE(nullptr, prop.field());
    *static_cast<String*>(prop.value().value()) = "Kick";
    ASSERT_TRUE(io().write(&prop, coder));
    // The record is a one-byte length, the owner's name, the field index and then the value in its
    // own binary form. "SerialTest::Track" has 17 characters, name is field 1, and "Kick" follows
    // its four-byte length.
    Bytes expected{17};
    for (char c : std::string("SerialTest::Track"))
        expected.push_back(uint8(c));
    expected.insert(expected.end(), {1, 4, 0, 0, 0, 'K', 'i', 'c', 'k'});
    EXPECT_EQ(expected, written());

    rewind();
    AnyProp back;
    ASSERT_TRUE(io().read(&back, coder));
    ASSERT_NE(nullptr, back.field());
    EXPECT_EQ(1, back.field()->index);
    EXPECT_EQ("Kick", *static_cast<const String*>(back.value().value()));

    reset();
    // An empty property has no owner to name. The write must fail before its first byte, or the
    // stream would keep half a record.
    AnyProp empty;
    EXPECT_FALSE(io().write(&empty, coder));
    EXPECT_TRUE(written().empty());
}

TEST_F(PropertyForms, UnknownOwnerOrIndexKeepsTheValue)
{
    // An owner that is not registered, an index just past the two fields of the track, and an
    // empty owner name.
    const struct
    {
        std::string owner;
        uint8 index;
    } cases[] = {{"SerialTest::Missing", 0}, {"SerialTest::Track", 2}, {"", 0}};
    for (const auto& c : cases)
    {
        Bytes input{uint8(c.owner.size())};
        input.insert(input.end(), c.owner.begin(), c.owner.end());
        // Four zero bytes follow the index, enough for a complete int32. A read that carried on
        // despite the bad header would thus replace the 99 below with 0.
        input.insert(input.end(), {c.index, 0, 0, 0, 0});
        setContent(input);
        AnyProp prop("SerialTest::Track", "id");
        *static_cast<int32*>(prop.value().value()) = 99;
        const FieldEntry* field = prop.field();
        EXPECT_FALSE(io().read(&prop, coder)) << c.owner;
        EXPECT_EQ(field, prop.field());
        EXPECT_EQ(99, *static_cast<const int32*>(prop.value().value()));
    }
    EXPECT_EQ(nullptr, TypeRegistry::instance().lookup("SerialTest::Missing")); // no placeholder
}

TEST(IORegistry, DefaultSerializersAreInstalledAndAttached)
{
    const char* names[] = {"bool",
                           "uint8",
                           "uint16",
                           "uint32",
                           "uint64",
                           "int8",
                           "int16",
                           "int32",
                           "int64",
                           "float",
                           "double",
                           "Core::String",
                           "FUID",
                           "Core::Path",
                           "Core::URI",
                           "Core::AnyProp",
                           "Core::AnyProps",
                           "Structures::BinaryData",
                           "Structures::StringList",
                           "Structures::Int8List",
                           "Structures::UInt8List",
                           "Structures::Int16List",
                           "Structures::UInt16List",
                           "Structures::Int32List",
                           "Structures::UInt32List",
                           "Structures::Int64List",
                           "Structures::UInt64List",
                           "Structures::FloatList",
                           "Structures::DoubleList"};
    for (const char* name : names)
    {
        BinaryIO* data = IORegistry::dataIO(name);
        TextIO* text = IORegistry::textIO(name);
        ASSERT_NE(nullptr, data) << name;
        ASSERT_NE(nullptr, text) << name;
        const TypeInfo* type = TypeRegistry::instance().lookup(name);
        ASSERT_NE(nullptr, type) << name;
        // The type entry holds the same pointers as the registry, so both ways to a serializer
        // must lead to one object.
        EXPECT_EQ(data, type->binaryIO.load()) << name;
        EXPECT_EQ(text, type->textIO.load()) << name;
        EXPECT_EQ(data, IORegistry::entry(name).dataIO);
    }
    // Names that differ only in length are different entries.
    EXPECT_EQ(nullptr, IORegistry::dataIO("int"));
    EXPECT_NE(IORegistry::dataIO("int16"), IORegistry::dataIO("int8"));
}

// Counts its destruction; reads and writes nothing.
struct CountingIO : BinaryIO
{
    explicit CountingIO(int& destroyed) : destroyed(destroyed) {}
    ~CountingIO() override { ++destroyed; }
    bool read(void*, BinaryCoder&) override { return true; }
    bool write(const void*, BinaryCoder&) override { return true; }
    // Refers to the counter of the test, which has to outlive the registry that deletes these
    // objects.
    int& destroyed;
};

TEST(IORegistry, ReplacedAndRemainingIOsAreDeleted)
{
    int destroyed = 0;
    {
        // A registry of its own, so that its destruction can be observed without touching the
        // shared one that the short overloads use.
        IORegistry registry;
        // setDataIO takes ownership, so the test never deletes. Setting a second object under the
        // same name deletes this one and brings the count to 1; the end of the block deletes the
        // second and brings it to 2.
        auto* first = new CountingIO(destroyed);
        IORegistry::setDataIO(registry, "SerialTest::Unregistered", first);
        EXPECT_EQ(first, IORegistry::dataIO(registry, "SerialTest::Unregistered"));
        IORegistry::setDataIO(registry, "SerialTest::Unregistered", new CountingIO(destroyed));
        EXPECT_EQ(1, destroyed);
        EXPECT_EQ(nullptr, IORegistry::textIO(registry, "SerialTest::Unregistered"));
        EXPECT_EQ(nullptr, IORegistry::dataIO(registry, "int32")); // a new registry starts empty
    }
    EXPECT_EQ(2, destroyed);
    // Storing a serializer under an unknown name must not create a type of that name.
    EXPECT_EQ(nullptr, TypeRegistry::instance().lookup("SerialTest::Unregistered"));
}

TEST(IORegistry, LookupsAndNewEntriesFromManyThreads)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own slot without a lock.
    std::vector<BinaryIO*> seen(8);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [t, &seen]
            {
                for (int i = 0; i < 200; ++i)
                {
                    seen[t] = IORegistry::dataIO("int32");
                    // Each thread asks for names of its own here, thread 3 for 3000 to 3199, so
                    // entries are added while others look up. The next line has all eight ask for
                    // the same 200 names, which are also those of thread 0.
                    IORegistry::entry("SerialTest::Thread" + std::to_string(t * 1000 + i));
                    IORegistry::textIO("SerialTest::Thread" + std::to_string(i));
                }
            });
    }
    // Joining first makes the writes to seen visible to this thread; reading it earlier would be a
    // data race.
    for (std::thread& thread : threads)
        thread.join();
    for (BinaryIO* io : seen)
        EXPECT_EQ(IORegistry::dataIO("int32"), io);
}

class BlobAndLocationForms : public StreamFixture
{
};

TEST_F(BlobAndLocationForms, BinaryData)
{
    BinaryIO& data = *IORegistry::dataIO("Structures::BinaryData");
    TextIO& text = *IORegistry::textIO("Structures::BinaryData");
    Structures::BinaryData blob{{1, 2, 3, 4}};
    ASSERT_TRUE(data.write(&blob, coder));
    EXPECT_EQ((Bytes{4, 0, 0, 0, 1, 2, 3, 4}), written());
    rewind();
    Structures::BinaryData back;
    ASSERT_TRUE(data.read(&back, coder));
    EXPECT_EQ(blob, back);

    String base64;
    ASSERT_TRUE(text.write(&blob, base64));
    // The first three bytes 1 2 3 give AQID; the single byte left over gives BA and two padding
    // signs.
    EXPECT_EQ("AQIDBA==", base64);
    StringView input = base64;
    back = {};
    ASSERT_TRUE(text.read(&back, input));
    EXPECT_EQ(blob, back);
    // Seven characters are not a whole number of base64 groups. The read still returns true but
    // empties the blob, so the result alone does not tell bad text from an empty blob.
    input = "AQIDBA=";
    EXPECT_TRUE(text.read(&back, input));
    EXPECT_TRUE(back.bytes.empty());

    // A count far beyond the bytes that follow fails before the blob grows.
    setContent({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4});
    EXPECT_FALSE(data.read(&back, coder));
    // The capacity is checked because it also reveals memory that was reserved and then left
    // unused.
    EXPECT_LT(back.bytes.capacity(), std::size_t(1) << 20);

    BinaryCoder noStream;
    EXPECT_FALSE(data.write(&blob, noStream));
    EXPECT_FALSE(data.read(&blob, noStream));
}

TEST_F(BlobAndLocationForms, PathAndUriTravelAsText)
{
    BinaryIO& pathIO = *IORegistry::dataIO("Core::Path");
    const Path path("a\\b");
    ASSERT_TRUE(pathIO.write(&path, coder));
    EXPECT_EQ((Bytes{3, 0, 0, 0, 'a', '/', 'b'}), written());
    // The stored text holds a backslash, so this checks that reading normalises the path just as
    // building one does.
    setContent({3, 0, 0, 0, 'x', '\\', 'y'});
    Path back;
    ASSERT_TRUE(pathIO.read(&back, coder));
    EXPECT_EQ("x/y", back.text());

    BinaryIO& uriIO = *IORegistry::dataIO("Core::URI");
    TextIO& uriText = *IORegistry::textIO("Core::URI");
    const URI uri("http://host/p");
    reset();
    ASSERT_TRUE(uriIO.write(&uri, coder));
    EXPECT_EQ((Bytes{13, 0, 0, 0, 'h', 't', 't', 'p', ':', '/', '/', 'h', 'o', 's', 't', '/', 'p'}),
              written());
    rewind();
    URI uriBack;
    ASSERT_TRUE(uriIO.read(&uriBack, coder));
    EXPECT_EQ(uri, uriBack);

    String text;
    ASSERT_TRUE(uriText.write(&uri, text));
    EXPECT_EQ("http://host/p", text);
    StringView rejected = "1bad:x"; // a scheme must start with a letter
    // The read succeeds even though the text is no valid URI. The value becomes an empty URI and
    // keeps nothing of its earlier parts.
    ASSERT_TRUE(uriText.read(&uriBack, rejected));
    EXPECT_EQ(URI(), uriBack);
}

} // namespace
} // namespace Quelmarsh::Core
