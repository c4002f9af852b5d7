/*
 * Fixes the binary form of FAttributes byte for byte and checks what the reader makes of good, old
 * and broken input. Many tests build the expected bytes with ByteBuilder, compare them with what
 * binaryOf writes, and feed the same bytes to readBinary, so both directions are held to one form.
 * Others hand the reader bytes built by hand, for documents that the writer is not asked to
 * produce. An entry is a name, a 16-bit type code and a payload; objects add a second code that
 * selects the form of the payload. The last tests cover root objects and lists carried inside an
 * object archive.
 */
#include "framework/streams/archives/fbinarchive.h"

#include "base/fvariant.h"
#include "cm/cmbuffer.h"
#include "cm/cmstring.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/tests/attributestestsupport.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using AttributesTesting::ArchiveNode;
using AttributesTesting::binaryOf;
using AttributesTesting::ErrorRecorder;
using AttributesTesting::readBinary;
using Bytes = std::vector<uint8>;

// Builds expected bytes piece by piece, little-endian.
struct ByteBuilder
{
    // Every other method ends up here or in bytes directly, and all return the builder so that
    // calls can be chained.
    ByteBuilder& u8(std::initializer_list<int> values)
    {
        for (int v : values)
            bytes.push_back(uint8(v));
        return *this;
    }
    // Low byte first: 0x100 becomes 00 01.
    ByteBuilder& i16(uint16 v) { return u8({v & 0xFF, v >> 8}); }
    ByteBuilder& i32(uint32 v)
    {
        return u8({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
    }
    ByteBuilder& i64(uint64 v) { return i32(uint32(v)).i32(uint32(v >> 32)); }
    // A name or 8-bit text: count with the NUL, the bytes, the NUL.
    ByteBuilder& text(const std::string& t)
    {
        // "a" becomes 02 00 00 00 61 00, the count of 2 covering the letter and its NUL.
        i32(uint32(t.size() + 1));
        bytes.insert(bytes.end(), t.begin(), t.end());
        return u8({0});
    }
    Bytes bytes;
};

// Records carry the object's address as their identifier, so expected bytes can only be built once
// the object exists and differ from run to run.
uint64 identifierOf(const void* object)
{
    return uint64(reinterpret_cast<uintptr_t>(object));
}

TEST(FBinArchive, WritesTheGoldenFormsAndReadsThemBack)
{
    FAttributes empty;
    EXPECT_EQ(binaryOf(empty), (Bytes{0, 0, 0, 0}));

    FAttributes one;
    one.setInt("a", 5);
    // One entry; a name of two bytes, "a" and its NUL; type code 1 for an integer; then 5 in eight
    // bytes.
    EXPECT_EQ(binaryOf(one), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0x61, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0}));

    FAttributes wide;
    wide.setUnicode("t", u"\u00E9");
    // The length 6 counts the two UTF-8 bytes of the letter, the NUL and the three bytes EF BB BF
    // behind it. Reading must drop those three again.
    Bytes wideBytes =
        ByteBuilder().i32(1).text("t").i16(8).i32(6).u8({0xC3, 0xA9, 0, 0xEF, 0xBB, 0xBF}).bytes;
    EXPECT_EQ(binaryOf(wide), wideBytes);
    FAttributes wideRead;
    ASSERT_TRUE(readBinary(wideBytes, wideRead));
    std::u16string text;
    EXPECT_TRUE(wideRead.getString("t", text));
    EXPECT_EQ(text, u"\u00E9");

    FAttributes floats;
    floats.setFloat("f", 1.5);
    // The payload is the IEEE double: 1.5 has the bit pattern 0x3FF8000000000000.
    EXPECT_EQ(binaryOf(floats), ByteBuilder().i32(1).text("f").i16(4).i64(0x3FF8000000000000ull).bytes);
}

TEST(FBinArchive, LeavesOutEmptyTextsAndValuesWithoutAPayloadOnReading)
{
    AttributesTesting::ArchiveNode foreign;
    FAttributes list;
    list.setText8("e", "");
    list.setInt("i", 1);
    // Replaces the integer with an interface pointer, which has no stored form. foreign is
    // declared before the list and so outlives it.
    list.findValue("i")->setInterface(&foreign, 0);
    list.setInt("k", 2);
    // The empty text has length 0 and not even a NUL. The interface entry ends after its type
    // code, so the name "k" follows at once. The count still says 3, although reading keeps only
    // "k".
    Bytes expected =
        ByteBuilder().i32(3).text("e").i16(8).i32(0).text("i").i16(0x100).text("k").i16(1).i64(2).bytes;
    ASSERT_EQ(binaryOf(list), expected);

    FAttributes read;
    ASSERT_TRUE(readBinary(expected, read));
    EXPECT_EQ(read.count(), 1);
    EXPECT_EQ(read.getIntValue("k"), 2);
}

TEST(FBinArchive, EveryTextWrittenReadsBackAndLongerOnesFailTheWrite)
{
    // With the NUL this makes 50000 bytes, the most that is accepted for a name or a value. One
    // character more makes 50001 and fails the write.
    std::string longest(49999, 'x');
    FAttributes fits;
    fits.setText8(longest.c_str(), longest.c_str());
    FAttributes read;
    ASSERT_TRUE(readBinary(binaryOf(fits), read));
    EXPECT_STREQ(read.getText8(longest.c_str()), longest.c_str());

    std::string tooLong(50000, 'x');
    bool written = true;
    FAttributes asValue;
    asValue.setText8("v", tooLong.c_str());
    binaryOf(asValue, &written);
    EXPECT_FALSE(written);

    FAttributes asName;
    asName.setInt(tooLong.c_str(), 1);
    binaryOf(asName, &written);
    EXPECT_FALSE(written);

    // UTF-16 text counts its UTF-8 bytes and four more.
    std::u16string wideLongest(49996, u'y');
    FAttributes wideFits;
    wideFits.setUnicode("w", wideLongest.c_str());
    binaryOf(wideFits, &written);
    EXPECT_TRUE(written);
    wideLongest += u'y';
    FAttributes wideTooLong;
    wideTooLong.appendToStringList("w", wideLongest.c_str());
    binaryOf(wideTooLong, &written);
    EXPECT_FALSE(written);
}

TEST(FBinArchive, ReadingRefusesLongTextsAsTheFormSays)
{
    // A name too long is left empty; a value too long fails the read.
    Bytes longName = ByteBuilder().i32(1).i32(50001).bytes;
    // The filler is as long as the announced count. The reader has to pass over all of it, or the
    // type code and the value 4 behind it would be read from the wrong place.
    longName.resize(longName.size() + 50001, 'n');
    ByteBuilder tail;
    tail.i16(1).i64(4);
    longName.insert(longName.end(), tail.bytes.begin(), tail.bytes.end());
    FAttributes read;
    ASSERT_TRUE(readBinary(longName, read));
    EXPECT_EQ(read.getIntValue(""), 4);

    Bytes longValue = ByteBuilder().i32(1).text("v").i16(8).i32(50001).bytes;
    longValue.resize(longValue.size() + 50001, 'v');
    FAttributes failed;
    EXPECT_FALSE(readBinary(longValue, failed));
}

TEST(FBinArchive, OneObjectInTwoEntriesIsOneRecordAndOneReference)
{
    auto* node = new ArchiveNode(7);
    FAttributes list;
    // kOwned hands over the reference that came from new, while kShared adds one of the list's
    // own, so the test has none left to release.
    list.setObject("x", node, FAttributes::kOwned);
    list.setObject("y", node, FAttributes::kShared);
    uint64 id = identifierOf(node);
    // Code 20 opens a full record: class name, identifier and the object's own list. Code 21 is a
    // bare reference, with only the identifier of a record already written.
    Bytes expected = ByteBuilder()
                         .i32(2)
                         .text("x")
                         .i16(2)
                         .i16(20)
                         .text("ArchiveNode")
                         .i64(id)
                         .i32(1)
                         .text("value")
                         .i16(1)
                         .i64(7)
                         .text("y")
                         .i16(2)
                         .i16(21)
                         .i64(id)
                         .bytes;
    ASSERT_EQ(binaryOf(list), expected);

    int before = ArchiveNode::alive;
    {
        FAttributes read;
        ASSERT_TRUE(readBinary(expected, read));
        CmObject* x = read.getObject("x", "ArchiveNode");
        CmObject* y = read.getObject("y", "ArchiveNode");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x, y);
        EXPECT_NE(x, node);
        EXPECT_EQ(static_cast<ArchiveNode*>(x)->value, 7);
        // Two entries, yet one object more than before: the reference leads to the object made for
        // the record.
        EXPECT_EQ(ArchiveNode::alive, before + 1);
        x->release();
        y->release();
    }
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST(FBinArchive, AnObjectHoldingItselfIsOneRecordReferringToItsOwnIdentifier)
{
    int before = ArchiveNode::alive;
    auto* node = new ArchiveNode(3);
    // While the node's own list is being written its record is still open, so the link has to
    // become a reference to that unfinished record instead of a second one.
    node->setLink(node);
    FAttributes list;
    list.setObject("n", node, FAttributes::kOwned);
    uint64 id = identifierOf(node);
    Bytes expected = ByteBuilder()
                         .i32(1)
                         .text("n")
                         .i16(2)
                         .i16(20)
                         .text("ArchiveNode")
                         .i64(id)
                         .i32(2)
                         .text("value")
                         .i16(1)
                         .i64(3)
                         .text("link")
                         .i16(2)
                         .i16(21)
                         .i64(id)
                         .bytes;
    ASSERT_EQ(binaryOf(list), expected);
    {
        FAttributes read;
        ASSERT_TRUE(readBinary(expected, read));
        auto* copy = static_cast<ArchiveNode*>(read.getObject("n", "ArchiveNode"));
        ASSERT_NE(copy, nullptr);
        // The link must lead to the copy itself, not to another object made from the same record.
        EXPECT_EQ(copy->link, copy);
        EXPECT_EQ(copy->value, 3);
        copy->release();
    }
    // The test never clears the link of the node or of its copy, and the count must return to its
    // start all the same.
    list.removeAll();
    // Nothing of the cycle outlives its lists.
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST(FBinArchive, EmptyNumberListsAreWrittenButNotReadWhileOtherEmptyListsStay)
{
    FAttributes list;
    list.storeObjectValue("i", new FIntList, FAttributes::kOwned);
    list.storeObjectValue("f", new FFloatList, FAttributes::kOwned);
    list.storeObjectValue("s", new FStringList(true), FAttributes::kOwned);
    list.storeObjectValue("u", new FSubList, FAttributes::kOwned);
    list.storeObjectValue("o", new FObjectList(true), FAttributes::kOwned);
    Bytes bytes = binaryOf(list);
    // Behind type code 2 the second code names the kind of list: 2 integers, 3 floats, 4 texts, 5
    // sub-lists, 201 objects. Each is followed by a count of 0.
    Bytes expected = ByteBuilder()
                         .i32(5)
                         .text("i")
                         .i16(2)
                         .i16(2)
                         .i32(0)
                         .text("f")
                         .i16(2)
                         .i16(3)
                         .i32(0)
                         .text("s")
                         .i16(2)
                         .i16(4)
                         .i32(0)
                         .text("u")
                         .i16(2)
                         .i16(5)
                         .i32(0)
                         .text("o")
                         .i16(2)
                         .i16(201)
                         .i32(0)
                         .bytes;
    ASSERT_EQ(bytes, expected);

    FAttributes read;
    ASSERT_TRUE(readBinary(bytes, read));
    // The two number lists vanish on reading, so a document with empty ones does not survive a
    // round trip unchanged. The other three come back as lists without items.
    EXPECT_FALSE(read.contains("i"));
    EXPECT_FALSE(read.contains("f"));
    for (const char8* name : {"s", "u", "o"})
    {
        EXPECT_TRUE(read.contains(name)) << name;
        EXPECT_EQ(read.listCount(name), 0u) << name;
    }
}

TEST(FBinArchive, ListValuesAndBlocksRoundTrip)
{
    FAttributes list;
    list.appendToIntList("ints", -1);
    // Needs more than 32 bits, so a value cut short on the way would show.
    list.appendToIntList("ints", 1LL << 40);
    // 0.25 is exact in binary, which allows the plain comparison after reading.
    list.appendToFloatList("floats", 0.25);
    list.appendToStringList("texts", u"\u00FCber");
    list.appendText8("texts", "plain");
    auto* nested = new FAttributes;
    nested->setInt("inner", 9);
    list.addToSubList("subs", nested);
    list.addToObjectList("objects", new ArchiveNode(11), true);
    uint8 raw[3] = {1, 2, 3};
    // One block is lent and one copied; the stored form does not tell them apart, and both come
    // back with their sizes, 3 and 2.
    list.setBinary("lent", raw, 3, false);
    list.setBinary("copied", raw, 2, true);

    FAttributes read;
    ASSERT_TRUE(readBinary(binaryOf(list), read));
    int64 value = 0;
    // Reads follow the order of the appends, because each call moves the list's cursor on by one.
    ASSERT_TRUE(read.getNextListInt("ints", value));
    EXPECT_EQ(value, -1);
    ASSERT_TRUE(read.getNextListInt("ints", value));
    EXPECT_EQ(value, 1LL << 40);
    double number = 0;
    ASSERT_TRUE(read.getNextListFloat("floats", number));
    EXPECT_EQ(number, 0.25);
    std::u16string text;
    ASSERT_TRUE(read.getNextListString("texts", text));
    EXPECT_EQ(text, u"\u00FCber");
    ASSERT_TRUE(read.getNextListString("texts", text));
    EXPECT_EQ(text, u"plain");
    FAttributes* sub = read.getNextSubList("subs");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getIntValue("inner"), 9);
    sub->release();
    CmObject* object = read.getNextListObject("objects", "ArchiveNode");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<ArchiveNode*>(object)->value, 11);
    object->release();
    ASSERT_EQ(read.getBinarySize("lent"), 3u);
    EXPECT_EQ(std::memcmp(read.getBinaryData("lent"), raw, 3), 0);
    EXPECT_EQ(read.getBinarySize("copied"), 2u);
}

TEST(FBinArchive, AnUnknownClassIsReportedOnceAndNeverMade)
{
    Bytes bytes = ByteBuilder().i32(1).text("x").i16(2).i16(20).text("NoSuchClass").i64(16).i32(0).bytes;
    ErrorRecorder recorder;
    // Declared after the recorder, so that the scope ends first and never points to a recorder
    // already gone.
    AttributeErrorScope scope(&recorder);
    FAttributes read;
    // A class that cannot be made does not fail the read. The object is missing when asked for,
    // and asking twice must leave a single report with the class name.
    ASSERT_TRUE(readBinary(bytes, read));
    EXPECT_EQ(read.getObject("x"), nullptr);
    EXPECT_EQ(read.getObject("x"), nullptr);
    EXPECT_EQ(recorder.codes, (std::vector<int32>{-98}));
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"NoSuchClass"}));
}

TEST(FBinArchive, ReadsTheNamedObjectsOfOlderDocuments)
{
    // Code 108 is the older record: a class name followed directly by the object's list, with no
    // identifier, so no reference can point to it.
    Bytes bytes = ByteBuilder()
                      .i32(2)
                      .text("one")
                      .i16(2)
                      .i16(108)
                      .text("ArchiveNode")
                      .i32(1)
                      .text("value")
                      .i16(1)
                      .i64(5)
                      .text("gone")
                      .i16(2)
                      .i16(108)
                      .text("Unheard")
                      .i32(0)
                      .bytes;
    ErrorRecorder recorder;
    AttributeErrorScope scope(&recorder);
    FAttributes read;
    ASSERT_TRUE(readBinary(bytes, read));
    CmObject* object = read.getObject("one", "ArchiveNode");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<ArchiveNode*>(object)->value, 5);
    object->release();
    // With this code the entry itself is dropped when its class is unknown, and the read carries
    // on.
    EXPECT_FALSE(read.contains("gone"));
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"Unheard"}));
}

TEST(FBinArchive, AReferenceAheadOfItsRecordLeadsNowhere)
{
    // Writers name only records written before; this one names a record that follows.
    Bytes bytes = ByteBuilder()
                      .i32(2)
                      .text("ahead")
                      .i16(2)
                      .i16(21)
                      .i64(9)
                      .text("node")
                      .i16(2)
                      .i16(20)
                      .text("ArchiveNode")
                      .i64(9)
                      .i32(1)
                      .text("value")
                      .i16(1)
                      .i64(4)
                      .bytes;
    const int before = ArchiveNode::alive;
    {
        FAttributes read;
        ASSERT_TRUE(readBinary(bytes, read));
        CmObject* node = read.getObject("node", "ArchiveNode");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(static_cast<ArchiveNode*>(node)->value, 4);
        node->release();
        // The reference stays as an entry without a target, even though record 9 was read right
        // after it. Targets are not filled in later.
        EXPECT_TRUE(read.contains("ahead"));
        EXPECT_EQ(read.getObject("ahead"), nullptr);
        // Written again, the reference names no record.
        bool written = false;
        const Bytes again = binaryOf(read, &written);
        EXPECT_TRUE(written);
        // The identifier 9 is not kept; a reference without a target is written as 0. Only the
        // opening bytes are compared, which leaves the record behind them out.
        const Bytes reference = ByteBuilder().i32(2).text("ahead").i16(2).i16(21).i64(0).bytes;
        ASSERT_GE(again.size(), reference.size());
        EXPECT_EQ(Bytes(again.begin(), again.begin() + Bytes::difference_type(reference.size())), reference);
    }
    EXPECT_EQ(ArchiveNode::alive, before);
}

TEST(FBinArchive, AWayBackIntoARecordThatOnlyTheReadHeldLeadsNowhere)
{
    // The outer record lives in the list of an object that cannot be made, so it ends
    // with the read; the inner record stays, held by the last entry, and its way back
    // must not lead to the freed outer record.
    Bytes bytes = ByteBuilder()
                      .i32(2)
                      .text("gone")
                      .i16(2)
                      .i16(108)
                      .text("Unheard")
                      .i32(1)
                      .text("outer")
                      .i16(2)
                      .i16(20)
                      .text("ArchiveNode")
                      .i64(1)
                      .i32(1)
                      .text("inner")
                      .i16(2)
                      .i16(20)
                      .text("ArchiveNode")
                      .i64(2)
                      .i32(1)
                      .text("link")
                      .i16(2)
                      .i16(21)
                      .i64(1)
                      .text("kept")
                      .i16(2)
                      .i16(21)
                      .i64(2)
                      .bytes;
    ErrorRecorder recorder;
    AttributeErrorScope scope(&recorder);
    FAttributes read;
    ASSERT_TRUE(readBinary(bytes, read));
    EXPECT_FALSE(read.contains("gone"));
    CmObject* kept = read.getObject("kept", "ArchiveNode");
    ASSERT_NE(kept, nullptr);
    // The inner object is made, but its link finds no target once record 1 is gone.
    EXPECT_EQ(static_cast<ArchiveNode*>(kept)->link, nullptr);
    kept->release();
    bool written = false;
    // Writing walks the same link again, so it too must cope with the lost target.
    binaryOf(read, &written);
    EXPECT_TRUE(written);
}

TEST(FBinArchive, BadInputEndsTheReadWithoutTrustingCountsOrDepth)
{
    // Each round adds a list with one entry, "d", that holds one sub-list, which the next round
    // fills. The empty list at the end closes the innermost level, so the bytes are complete and
    // depth alone can fail the read.
    ByteBuilder deep;
    for (int i = 0; i < FBinArchive::kMaxNesting + 5; ++i)
        deep.i32(1).text("d").i16(2).i16(5).i32(1);
    deep.i32(0);

    // The huge cases announce 0x7FFFFFFF items or bytes and then stop, so the reader has to notice
    // that the data is missing and not rely on the count. Code 8 fails here because its object is
    // in the form of an object archive, and none is attached.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"short count", {1, 0}},
        {"missing type code", ByteBuilder().i32(1).text("a").bytes},
        {"huge integer list", ByteBuilder().i32(1).text("a").i16(2).i16(2).i32(0x7FFFFFFF).bytes},
        {"huge block", ByteBuilder().i32(1).text("a").i16(2).i16(7).i32(0x7FFFFFFF).bytes},
        {"huge sub-list", ByteBuilder().i32(1).text("a").i16(2).i16(5).i32(0x7FFFFFFF).bytes},
        {"huge text list", ByteBuilder().i32(1).text("a").i16(2).i16(4).i32(0x7FFFFFFF).bytes},
        {"old objects without an object archive", ByteBuilder().i32(1).text("a").i16(2).i16(8).bytes},
        {"nesting too deep", deep.bytes},
    };
    for (const auto& [what, bytes] : cases)
    {
        FAttributes read;
        EXPECT_FALSE(readBinary(bytes, read)) << what;
    }
}

TEST(FBinArchive, RootsWrittenAreReadBackWithOneRecordPerObject)
{
    auto* shared = new ArchiveNode(21);
    auto* plain = new ArchiveNode(22);
    FMemoryStream stream;
    {
        FBinArchive writer(&stream, FBinArchive::kWriting);
        // The same object goes in under two names. Both must lead to one object after reading, as
        // with two entries of a list.
        writer.addRootReference("first", shared);
        writer.addRootReference("second", shared);
        // Added by its state, to be read into an object that the caller already has; see
        // restoreRootObject below.
        writer.addRootObject("state", plain);
        ASSERT_TRUE(writer.writeRoots());
    }
    stream.rewind();
    FBinArchive reader(&stream, FBinArchive::kReading);
    ASSERT_TRUE(reader.readRoots());
    // The roots must use up the stream exactly; anything left over would mean that writer and
    // reader disagree on the form.
    EXPECT_EQ(stream.tell(), stream.getSize());
    CmObject* first = reader.getRootReference("first", "ArchiveNode");
    CmObject* second = reader.getRootReference("second", "ArchiveNode");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<ArchiveNode*>(first)->value, 21);
    ArchiveNode restored;
    EXPECT_TRUE(reader.restoreRootObject("state", &restored));
    EXPECT_EQ(restored.value, 22);
    first->release();
    second->release();
    // The writer did not take over these references, so the test still has to release both.
    shared->release();
    plain->release();
}

TEST(FBinArchive, TravelsInsideAnObjectArchiveAndReadsItsOlderObjects)
{
    FMemoryStream stream;
    {
        Testing::TestArchive writer(&stream, 1, nullptr);
        auto* list = new FAttributes;
        list->setInt("n", 3);
        ASSERT_TRUE(writer.writeObject(list));
        list->release();
        // An older document: one object in the object archive's own form.
        ByteBuilder header;
        // Written by hand up to code 8, where the object archive's own form takes over. The
        // writeObject call below supplies the rest of this entry, so nothing may be written in
        // between.
        header.i32(1).text("old").i16(2).i16(8);
        stream.writeRaw(header.bytes.data(), int32(header.bytes.size()));
        CmString old("kept");
        ASSERT_TRUE(writer.writeObject(&old));
    }
    stream.rewind();
    Testing::TestArchive reader(&stream, 0, nullptr);
    // The reader goes through the stream in the order of writing: it must finish the first list
    // for the older document to start at the right place.
    CmObject* read = reader.readObject("FAttributes");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<FAttributes*>(read)->getIntValue("n"), 3);
    read->release();

    FAttributes older;
    // Passing the object archive is what makes code 8 readable, since it reads the embedded
    // CmString.
    ASSERT_TRUE(older.loadBinary(&reader));
    CmObject* kept = older.getObject("old", "CmString");
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(static_cast<CmString*>(kept)->text8(), "kept");
    kept->release();
}

} // namespace
} // namespace Quelmarsh
