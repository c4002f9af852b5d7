/*
 * Checks the binary object stream in both directions: objects are written and compared byte for
 * byte, and the same bytes are read back and compared with a freshly built object. The golden
 * table feeds both the write test and the read test, so a row pins the two sides to one format. In
 * its rows a record is a type header, a count byte if the type has plain fields, the written
 * fields with a tag byte before each value, the child records, and the byte 0x21. The remaining
 * tests cover write flags, child slots, type prefixes and stream ownership.
 */
#include "core/objectreader.h"
#include "core/objectwriter.h"

#include "core/memorystream.h"
#include "core/tests/objectstream_fixtures.h"
#include "core/typeregistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Quelmarsh::Core
{
namespace
{

using namespace Fixtures;

// The type is looked up by name while T is picked by the caller, so the two must mean the same
// class: fill receives the object made by create() through as<T>().
template <class T>
Owned make(const char* typeName, std::function<void(T&)> fill)
{
    Owned owned;
    owned.type = fixtureType(typeName);
    owned.value = owned.type->create();
    fill(owned.as<T>());
    return owned;
}

// A row keeps a function instead of a finished object, so the object is built inside the running
// test and each test works on its own.
struct GoldenCase
{
    const char* what;
    std::function<Owned()> make;
    Bytes bytes;
};

// The tag before a value is 0x30 plus the field's place among the plain fields: in Gadget, id has
// 0x30, gain 0x32 and curve 0x36. Numbers are little-endian, and strings and lists start with a
// 32-bit length, so the name "Kick" is 31, then 04 00 00 00, then four letters. A field that holds
// its default is left out and not counted.
const GoldenCase kGoldenCases[] = {
    {"every field at its default: count 00", [] { return make<Gadget>("Fx::Gadget", [](Gadget&) {}); },
     kGadget + Bytes{0x00} + kEnd},
    {"only f1 differs", [] { return make<Gadget>("Fx::Gadget", [](Gadget& g) { g.name = "Kick"; }); },
     kGadget + Bytes{0x01, 0x31, 0x04, 0x00, 0x00, 0x00} + "Kick" + kEnd},
    {"several field types, the skippable one included",
     []
     {
         // Five fields differ, so the count is 5, and name and level do not appear. The trim of -2
         // becomes the two bytes FE FF. The curve is a length of 2, then 0.25f as 00 00 80 3E and
         // 1.5f as 00 00 C0 3F.
         return make<Gadget>("Fx::Gadget",
                             [](Gadget& g)
                             {
                                 g.id = 7;
                                 g.gain = 0.5;
                                 g.on = true;
                                 g.trim = -2;
                                 g.curve = {0.25f, 1.5f};
                             });
     },
     kGadget + Bytes{0x05, 0x30, 0x07, 0x00, 0x00, 0x00,                         // id
                     0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,       // gain
                     0x34, 0x01,                                                 // on
                     0x35, 0xFE, 0xFF,                                           // trim
                     0x36, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E, 0x00, // curve
                     0x00, 0xC0, 0x3F} +
         kEnd},
    {"values within the equality tolerance of a zero default",
     []
     {
         // A value this close to zero must still be written, or it would come back as a plain
         // zero. The list with a single 0.0f counts as different from its default too: a length of
         // 1 and four zero bytes.
         return make<Gadget>("Fx::Gadget",
                             [](Gadget& g)
                             {
                                 g.gain = 1e-17;
                                 g.level = 1e-9f;
                                 g.curve = {0.0f};
                             });
     },
     kGadget + Bytes{0x03, 0x32, 0x97, 0xD4, 0x46, 0x46, 0xF5, 0x0E, 0x67, 0x3C, // gain
                     0x33, 0x5F, 0x70, 0x89, 0x30,                               // level
                     0x36, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00} +     // curve
         kEnd},
    {"lists within the equality tolerance of their defaults",
     []
     {
         return make<Curve>("Fx::Curve",
                            [](Curve& c)
                            {
                                // The same holds for list elements: both lists go out with a
                                // length of 1 and the element at full width, 4 bytes for the float
                                // and 8 for the double.
                                c.points = {1e-9f};
                                c.weights = {1e-17};
                            });
     },
     Bytes{0x0A, 0x05} + "Curve" +
         Bytes{0x02, 0x30, 0x01, 0x00, 0x00, 0x00, 0x5F, 0x70, 0x89, 0x30,                     // points
               0x31, 0x01, 0x00, 0x00, 0x00, 0x97, 0xD4, 0x46, 0x46, 0xF5, 0x0E, 0x67, 0x3C} + // weights
         kEnd},
    {"a type without plain fields has no count byte", [] { return make<Twig>("Fx::Twig", [](Twig&) {}); },
     kTwig + kEnd},
    {"single slot first, then the list slot, each child under the wire alias",
     []
     {
         // The label stays at its default, so the count byte 0x00 stands before the children.
         // Leaf(0) also has a count of 0 but still gets its own record; without it the list would
         // come back one element short.
         return make<Holder>("Fx::Holder",
                             [](Holder& h)
                             {
                                 h.single.held = std::make_unique<Leaf>(1);
                                 h.leaves.items.push_back(std::make_unique<Leaf>(2));
                                 h.leaves.items.push_back(std::make_unique<Leaf>(0));
                             });
     },
     kHolder + Bytes{0x00} +                                        //
         kLeaf + Bytes{0x01, 0x30, 0x01, 0x00, 0x00, 0x00} + kEnd + //
         kLeaf + Bytes{0x01, 0x30, 0x02, 0x00, 0x00, 0x00} + kEnd + //
         kLeaf + Bytes{0x00} + kEnd +                               //
         kEnd},
    {"children of two slot types",
     []
     {
         // Mixed writes no count byte, so the first child's header follows its own header
         // directly.
         return make<Mixed>("Fx::Mixed",
                            [](Mixed& m)
                            {
                                m.leaf.held = std::make_unique<Leaf>(5);
                                m.twigs.items.push_back(std::make_unique<Twig>());
                                m.twigs.items.push_back(std::make_unique<Twig>());
                            });
     },
     kMixed + kLeaf + Bytes{0x01, 0x30, 0x05, 0x00, 0x00, 0x00} + kEnd + kTwig + kEnd + kTwig + kEnd + kEnd},
    {"a nested tree",
     []
     {
         // The middle node keeps its default value and has a count of 0, yet it carries the child
         // with value 3. The last two end markers close the middle node and then the root.
         return make<Node>("Fx::Node",
                           [](Node& n)
                           {
                               n.value = 1;
                               auto child = std::make_unique<Node>();
                               child->children.items.push_back(std::make_unique<Node>());
                               child->children.items.back()->value = 3;
                               n.children.items.push_back(std::move(child));
                           });
     },
     kNode + Bytes{0x01, 0x30, 0x01, 0x00, 0x00, 0x00} +            //
         kNode + Bytes{0x00} +                                      //
         kNode + Bytes{0x01, 0x30, 0x03, 0x00, 0x00, 0x00} + kEnd + //
         kEnd + kEnd},
};

TEST(ObjectStreamGolden, WritesTheExactBytes)
{
    for (const GoldenCase& c : kGoldenCases)
    {
        const Owned object = c.make();
        EXPECT_EQ(c.bytes, writeObjects({object.any()})) << c.what;
    }
}

TEST(ObjectStreamGolden, ReadsTheBytesBackToTheSameObject)
{
    for (const GoldenCase& c : kGoldenCases)
    {
        const Owned expected = c.make();
        const std::vector<Owned> roots = readObjects(c.bytes);
        // A wrong count has to end the test here, because roots[0] is used next.
        ASSERT_EQ(1u, roots.size()) << c.what;
        EXPECT_EQ(expected.type, roots[0].type) << c.what;
        EXPECT_TRUE(expected.type->equals(expected.value, roots[0].value)) << c.what;
    }
}

TEST(ObjectStream, AStringValueIsItsHeaderAlone)
{
    String text = "whatever it holds";
    const TypeInfo* stringType = TypeRegistry::instance().lookup("Core::String");
    // Header byte, length 6, the letters of "String" and the end marker; the characters of the
    // value are not in the record. When reading, the prefix "Core" completes the name to
    // Core::String.
    const Bytes bytes{0x0A, 0x06, 0x53, 0x74, 0x72, 0x69, 0x6E, 0x67, 0x21};
    EXPECT_EQ(bytes, writeObjects({Any(stringType, &text)}));

    const std::vector<Owned> roots = readObjects(bytes, 0, "Core");
    ASSERT_EQ(1u, roots.size());
    EXPECT_EQ(stringType, roots[0].type);
    EXPECT_EQ("", roots[0].as<String>());
}

TEST(ObjectStream, TheNullObjectIsTheEndMarkerAlone)
{
    EXPECT_EQ(Bytes{0x21}, writeObjects({Any()}));
    // A complete Gadget follows the first byte, so an empty result shows that the reader gives up
    // at once and does not search ahead for a header. The neighbours of 0x0A and 0x21 are among
    // the values tried.
    for (uint8 first : {0x21, 0x00, 0x09, 0x0B, 0x20, 0x22, 0x30, 0xFF})
        EXPECT_TRUE(readObjects(Bytes{first} + kGadget + Bytes{0x00} + kEnd).empty()) << int(first);
}

TEST(ObjectStream, SkipFlagLeavesOutSkippableFieldsEvenWhenTheyDiffer)
{
    Owned gadget = make<Gadget>("Fx::Gadget",
                                [](Gadget& g)
                                {
                                    g.id = 7;
                                    g.trim = -2;
                                });
    const Bytes id{0x30, 0x07, 0x00, 0x00, 0x00};
    const Bytes trim{0x35, 0xFE, 0xFF};
    // trim is the skippable field. The count drops from 2 to 1 together with its bytes, since a
    // count that disagreed with the fields behind it would mislead the reader.
    EXPECT_EQ(kGadget + Bytes{0x01} + id + kEnd,
              writeObjects({gadget.any()}, ObjectWriter::kSkipFlaggedFields));
    for (uint32 flags : {0u, 4u})
        EXPECT_EQ(kGadget + Bytes{0x02} + id + trim + kEnd, writeObjects({gadget.any()}, flags)) << flags;
}

TEST(ObjectStream, WithoutADefaultInstanceEveryPlainFieldIsWritten)
{
    Loose loose;
    const TypeInfo* type = fixtureType("Fx::Loose");
    // Guards the premise: with a default instance to compare against, the untouched object would
    // give a count of 0 instead of two written zeros.
    ASSERT_EQ(nullptr, type->defaultInstance.load());
    const Bytes expected =
        Bytes{0x0A, 0x05} + "Loose" + Bytes{0x02, 0x30, 0x00, 0x00, 0x00, 0x00, 0x31, 0x00} + kEnd;
    EXPECT_EQ(expected, writeObjects({Any(type, &loose)}));
}

TEST(ObjectStream, ShallowWriteLeavesOutTheChildren)
{
    Owned holder = make<Holder>("Fx::Holder",
                                [](Holder& h)
                                {
                                    h.label = "x";
                                    h.single.held = std::make_unique<Leaf>(1);
                                });
    auto memory = createMemoryStream(4);
    ObjectWriter writer;
    EXPECT_FALSE(writer.isOpen());
    writer.open(memory->stream(), 0);
    EXPECT_TRUE(writer.isOpen());
    writer.writeShallow(holder.any());
    Bytes bytes(memory->size());
    // Writing leaves the position behind the last byte, so without the rewind the read would start
    // at the end.
    memory->rewind();
    memory->stream()->read(bytes.data(), int32(bytes.size()));
    // The label gives one field with a length of 1, and the end marker follows it directly
    // although the single slot holds a Leaf.
    const Bytes expected = kHolder + Bytes{0x01, 0x30, 0x01, 0x00, 0x00, 0x00, 'x'} + kEnd;
    EXPECT_EQ(expected, bytes);
}

TEST(ObjectStream, TwoRootsComeBackFromTwoReadsInOrder)
{
    Owned first = make<Gadget>("Fx::Gadget", [](Gadget& g) { g.id = 1; });
    Owned second = make<Holder>("Fx::Holder", [](Holder& h) { h.single.held = std::make_unique<Leaf>(9); });
    const std::vector<Owned> roots = readObjects(writeObjects({first.any(), second.any()}));
    ASSERT_EQ(2u, roots.size());
    // The type is asserted before as<Gadget>(), which makes sense only for an object of that
    // class.
    ASSERT_EQ(first.type, roots[0].type);
    EXPECT_EQ(first.as<Gadget>(), roots[0].as<Gadget>());
    ASSERT_EQ(second.type, roots[1].type);
    EXPECT_EQ(second.as<Holder>(), roots[1].as<Holder>());
}

TEST(ObjectStream, ChildSearchStaysOnTheSlotThatFitted)
{
    // Single slot of Leaf, then a list of Twig; the Twig comes first.
    const Bytes twigFirst = kMixed + kTwig + kEnd + kLeaf + Bytes{0x00} + kEnd + kEnd;
    // The Twig moves the search on to the list slot. The Leaf after it is matched from there, fits
    // nowhere, and the whole root is given up instead of being returned in part.
    EXPECT_TRUE(readObjects(twigFirst).empty());
    const std::vector<Owned> restarted = readObjects(twigFirst, ObjectReader::kRestartChildSearch);
    ASSERT_EQ(1u, restarted.size());
    const Mixed& mixed = restarted[0].as<Mixed>();
    ASSERT_TRUE(mixed.leaf.held);
    EXPECT_EQ(1u, mixed.twigs.items.size());

    // A second Leaf finds the single slot full, with a restart or without.
    const Bytes twoLeaves = kMixed + kLeaf + Bytes{0x00} + kEnd + kLeaf + Bytes{0x00} + kEnd + kEnd;
    EXPECT_TRUE(readObjects(twoLeaves).empty());
    EXPECT_TRUE(readObjects(twoLeaves, ObjectReader::kRestartChildSearch).empty());
}

TEST(ObjectStream, ReaderPrefixBelongsToTheOpenState)
{
    registerFixtureTypes(); // the types read must be known even when this case runs first
    const Bytes bytes = kGadget + Bytes{0x00} + kEnd + kGadget + Bytes{0x00} + kEnd;
    IBStream* stream = createReadOnlyStream(bytes.data(), bytes.size());
    ObjectReader reader;
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.read().isEmpty()); // not open
    reader.open(stream, 0);
    EXPECT_TRUE(reader.isOpen());
    reader.setTypePrefix("Fx");
    Owned first(reader.read());
    ASSERT_TRUE(first);
    // Goes back to the Gadget that was just read successfully, so the missing prefix is the one
    // thing that differs in the second attempt.
    stream->seek(0, IBStream::kSeekSet);
    reader.open(stream, 0); // the prefix is gone
    EXPECT_TRUE(reader.read().isEmpty());
    stream->release();
}

TEST(ObjectStream, WriterAndReaderHoldTheirOwnStreamReference)
{
    registerFixtureTypes(); // the twig must be known even when this case runs first
    const Bytes bytes = kTwig + kEnd;
    IBStream* stream = createReadOnlyStream(bytes.data(), bytes.size());
    auto* reader = new ObjectReader();
    reader->open(stream, 0);
    stream->release(); // the reader's reference keeps the stream
    reader->setTypePrefix("Fx");
    Owned twig(reader->read());
    EXPECT_TRUE(twig);
    // The twig is written further down, after its reader is gone, so an object that was read must
    // not depend on the reader.
    reader->destroy();

    auto memory = createMemoryStream(4);
    auto* writer = new ObjectWriter();
    writer->open(memory->stream(), 0);
    writer->write(twig.any());
    writer->destroy();
    // The memory is still usable after destroy(), because the writer gives up its own reference
    // and not the one held here.
    EXPECT_EQ(bytes.size(), memory->size());
}

} // namespace
} // namespace Quelmarsh::Core
