/*
 * Checks the three written forms of a composite type: comma-joined text, name and value text, and
 * plain binary. Each serializer is bound to a registered type name first, then walks that type's
 * fields in the order they were added and hands each value to the serializer of the field's type.
 * Reading works in place: fields the text does not mention keep what they had, so the tests read
 * into objects that already hold other values. The text forms have no escaping, and the tests pin
 * down what is lost because of that.
 */
#include "core/itemcsvio.h"
#include "core/itemdataio.h"
#include "core/itemkeyvalueio.h"

#include "core/ioregistry.h"
#include "core/memorystream.h"
#include "core/tests/typeregistry_testsupport.h"
#include "core/typeregistry.h"
#include "framework/streams/ibstream.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

using Testing::fieldOf;
using Testing::fullRegistrationOf;

struct Track
{
    int32 id = 0;
    String name;
    double gain = 0;
    bool operator==(const Track&) const = default;
};

struct Tagged
{
    uint8 tag = 0;
    String text;
};

// Holds a composite ahead of a plain field, which is what makes the nested text ambiguous when it
// is read back.
struct Playlist
{
    Track first;
    int32 count = 0;
};

// Two fields named "x": the later one takes the pair.
struct Twice
{
    int32 number = 0;
    String text;
};

// Shared by both registrations of Track, so that they differ only in whether a default instance
// exists, not in their fields.
void addTrackFields(TypeInfo* type)
{
    TypeRegistry& types = TypeRegistry::instance();
    types.addField(type, fieldOf<&Track::id>("id", "int32"));
    types.addField(type, fieldOf<&Track::name>("name", "Core::String"));
    types.addField(type, fieldOf<&Track::gain>("gain", "double"));
}

class ItemForms : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Fields are added once: the tables built from them keep their addresses.
        static bool registered = false;
        // The flag is set and tested in one step; a second call for the suite returns here without
        // adding the fields again.
        if (std::exchange(registered, true)) return;
        TypeRegistry& types = TypeRegistry::instance();
        addTrackFields(types.registerType(fullRegistrationOf<Track>("FormTest::Track")));
        // No create or destroy: no default instance.
        TypeRegistration bare;
        // Only the name and the size are filled in. With no way to create an object there is no
        // default to compare with, which changes what the name and value form writes.
        bare.name = "FormTest::BareTrack";
        bare.size = sizeof(Track);
        addTrackFields(types.registerType(bare));

        TypeInfo* tagged = types.registerType(registrationOf<Tagged>("FormTest::Tagged"));
        types.addField(tagged, fieldOf<&Tagged::tag>("tag", "uint8"));
        types.addField(tagged, fieldOf<&Tagged::text>("text", "Core::String"));

        TypeInfo* playlist = types.registerType(registrationOf<Playlist>("FormTest::Playlist"));
        types.addField(playlist, fieldOf<&Playlist::first>("first", "FormTest::Track"));
        types.addField(playlist, fieldOf<&Playlist::count>("count", "int32"));

        TypeInfo* twice = types.registerType(registrationOf<Twice>("FormTest::Twice"));
        types.addField(twice, fieldOf<&Twice::number>("x", "int32"));
        types.addField(twice, fieldOf<&Twice::text>("x", "Core::String"));
    }

    // Takes the serializer by value and returns it bound, so the tests also rely on a binding
    // surviving the return.
    template <class IO>
    static IO bound(IO io, const char* typeName)
    {
        EXPECT_TRUE(io.bind(typeName)) << typeName;
        return io;
    }

    template <class IO, class T>
    static String written(IO& io, const T& value)
    {
        // Starts with other text so that a write that appends, or that leaves the string alone
        // when there is nothing to write, is noticed.
        String text = "stale";
        EXPECT_TRUE(io.write(&value, text));
        return text;
    }

    // The view is a copy, so callers can pass literals and are not affected by whatever read does
    // to it.
    template <class IO, class T>
    static bool readInto(IO& io, T& value, StringView text)
    {
        return io.read(&value, text);
    }

    const Track kick{7, "Kick", 0.5};
};

TEST_F(ItemForms, CSVWritesTheFieldsJoined)
{
    ItemCSVIO csv = bound(ItemCSVIO(), "FormTest::Track");
    EXPECT_EQ("7,Kick,0.5", written(csv, kick));
    // Empty values still keep their places: the text has two commas even when the name is empty,
    // because the pieces are told apart by position only.
    EXPECT_EQ("0,,0", written(csv, Track{}));
    ItemCSVIO tabbed = bound(ItemCSVIO('\t'), "FormTest::Track");
    EXPECT_EQ("7\tKick\t0.5", written(tabbed, kick));
}

TEST_F(ItemForms, CSVReadTakesPieceByPiece)
{
    ItemCSVIO csv = bound(ItemCSVIO(), "FormTest::Track");
    // Each case starts from {1, "Old", 9}, so a 1, "Old" or 9 in the expected value marks a field
    // that the text left alone.
    const struct
    {
        StringView text;
        Track expected;
    } cases[] = {
        {"7,,0.5", {7, "Old", 0.5}},            // an empty piece keeps its field
        {"7", {7, "Old", 9}},                   // missing pieces too
        {"7,Kick,0.5,extra", {7, "Kick", 0.5}}, // extra pieces are ignored
        {"a,", {0, "Old", 9}},                  // a failed number reads as 0
        {",,", {1, "Old", 9}},                  //
    };
    for (const auto& c : cases)
    {
        Track track{1, "Old", 9};
        EXPECT_TRUE(readInto(csv, track, c.text)) << c.text;
        EXPECT_EQ(c.expected, track) << c.text;
    }
    Track untouched{1, "Old", 9};
    // Empty text is a failure, while ",," above succeeds although it also changes nothing.
    EXPECT_FALSE(readInto(csv, untouched, ""));
    EXPECT_EQ((Track{1, "Old", 9}), untouched);
}

TEST_F(ItemForms, CSVHasNoEscaping)
{
    ItemCSVIO csv = bound(ItemCSVIO(), "FormTest::Track");
    // The line splits into 7, a, b and 0.5. The name takes only "a", the gain gets "b", and the
    // real gain is left over as an extra piece.
    const Track commas{7, "a,b", 0.5};
    const String line = written(csv, commas);
    EXPECT_EQ("7,a,b,0.5", line);
    Track back;
    readInto(csv, back, line);
    EXPECT_EQ("a", back.name);

    // A nested composite is its own comma-joined text, which does not read back in place.
    ItemCSVIO playlistCSV = bound(ItemCSVIO(), "FormTest::Playlist");
    Playlist playlist{kick, 3};
    EXPECT_EQ("7,Kick,0.5,3", written(playlistCSV, playlist));
    Playlist playlistBack;
    readInto(playlistCSV, playlistBack, "7,Kick,0.5,3");
    // The outer reader splits at the same commas, so the count is given the second piece, "Kick",
    // instead of the 3 at the end.
    EXPECT_NE(3, playlistBack.count);
}

TEST_F(ItemForms, KeyValueWritesFieldsThatDifferFromTheDefault)
{
    ItemKeyValueIO keyValue = bound(ItemKeyValueIO(), "FormTest::Track");
    EXPECT_EQ("id:7;name:Kick;gain:0.5", written(keyValue, kick));
    // An id and a gain of 0 equal the default instance and are left out. The reader therefore has
    // to start from a default object to get the same value back.
    EXPECT_EQ("name:Kick", written(keyValue, Track{0, "Kick", 0}));
    // A value equal to the default gives empty text, which read refuses, as the next test shows.
    EXPECT_EQ("", written(keyValue, Track{}));

    // Without a default instance every field is written.
    ItemKeyValueIO custom = bound(ItemKeyValueIO(',', '='), "FormTest::BareTrack");
    EXPECT_EQ("id=7,name=Kick,gain=0.5", written(custom, kick));
    EXPECT_EQ("id=0,name=,gain=0", written(custom, Track{}));
}

TEST_F(ItemForms, KeyValueReadSetsTheNamedFields)
{
    ItemKeyValueIO keyValue = bound(ItemKeyValueIO(), "FormTest::Track");
    // Pieces are matched by name, so their order is free and a repeated name simply sets the field
    // again. Unlike in the comma form, an empty value is a value: "name:" clears the name.
    const struct
    {
        StringView text;
        Track expected;
    } cases[] = {
        {"id:7;name:Kick;gain:0.5", {7, "Kick", 0.5}},
        {"gain:1;bogus:2;;", {1, "Old", 1}},
        {"name:", {1, "", 9}},
        {"name:a;name:b", {1, "b", 9}},
        {"name:a:b", {1, "a", 9}},    // text after a second separator is dropped
        {"name;id:4", {4, "Old", 9}}, // a piece without a separator is skipped
        {":5;Name:x", {1, "Old", 9}}, // empty and differently cased names are unknown
    };
    for (const auto& c : cases)
    {
        Track track{1, "Old", 9};
        EXPECT_TRUE(readInto(keyValue, track, c.text)) << c.text;
        EXPECT_EQ(c.expected, track) << c.text;
    }
    Track untouched{1, "Old", 9};
    EXPECT_FALSE(readInto(keyValue, untouched, ""));
    EXPECT_EQ((Track{1, "Old", 9}), untouched);

    ItemKeyValueIO twice = bound(ItemKeyValueIO(), "FormTest::Twice");
    Twice value;
    readInto(twice, value, "x:abc");
    EXPECT_EQ(0, value.number);
    EXPECT_EQ("abc", value.text);
}

TEST_F(ItemForms, DataFormIsTheFieldsOneAfterAnother)
{
    ItemDataIO data = bound(ItemDataIO(), "FormTest::Tagged");
    auto memory = createMemoryStream(4);
    BinaryCoder coder{memory->stream()};
    const Tagged tagged{0x7F, "hey"};
    ASSERT_TRUE(data.write(&tagged, coder));
    // One byte for the tag, the length 3 as four little-endian bytes, then the characters. Neither
    // field names nor the type name are written, so reader and writer must agree on the fields and
    // their order.
    const std::vector<uint8> expected{0x7F, 0x03, 0x00, 0x00, 0x00, 'h', 'e', 'y'};
    std::vector<uint8> bytes(memory->size());
    memory->rewind();
    memory->stream()->read(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(expected, bytes);

    memory->rewind();
    Tagged back;
    ASSERT_TRUE(data.read(&back, coder));
    EXPECT_EQ(0x7F, back.tag);
    EXPECT_EQ("hey", back.text);

    // A short stream: the first field is read, the failing one stops the read.
    const std::vector<uint8> cut{0x05, 0x09, 0x00};
    IBStream* stream = createReadOnlyStream(cut.data(), cut.size());
    BinaryCoder shortCoder{stream};
    Tagged partial{1, "keep"};
    EXPECT_FALSE(data.read(&partial, shortCoder));
    // A failed read is not undone: the tag has already changed from 1 to 5. Callers that need all
    // or nothing should read into a temporary object.
    EXPECT_EQ(0x05, partial.tag);
    // The test holds this stream by plain pointer and so has to give up its reference itself,
    // after the last use through the coder.
    stream->release();
}

TEST_F(ItemForms, UnboundIOsRefuse)
{
    Track track;
    String text;
    StringView input = "1";
    // Neither serializer has been bound, so there are no fields to walk and each call reports
    // false. Binding to a name that is not registered fails in the same way.
    ItemCSVIO csv;
    ItemKeyValueIO keyValue;
    EXPECT_FALSE(csv.write(&track, text));
    EXPECT_FALSE(csv.read(&track, input));
    EXPECT_FALSE(keyValue.write(&track, text));
    EXPECT_FALSE(keyValue.bind("FormTest::Missing"));
    EXPECT_FALSE(csv.bind("FormTest::Missing"));
}

} // namespace
} // namespace Quelmarsh::Core
