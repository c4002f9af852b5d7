/*
 * Checks an object archive both ways: graphs go through FNewArchive into a ByteVectorStream, and
 * the bytes or the objects read back are compared. Small classes that store a number, a child or
 * nothing readable supply the graphs, and goldenTree holds a byte image built by hand that the
 * writing, reading and cut-short tests share. Records refer to earlier records by their offset
 * from the archive's start, so a reader must begin where the writer began. Objects are counted by
 * reference: a test releases what it made and what readObject handed it, while the archive holds
 * references of its own until it is destroyed.
 */
#include "framework/streams/fnewarchive.h"

#include "cm/cmarray.h"
#include "cm/cmstring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::codesOf;

// A node with a number and one child object reference; its class has version 3.
class ArchNode : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(ArchNode, CmObject)

    ~ArchNode() override
    {
        // A node owns one reference to its child, so a test that also keeps the child needs a
        // second one.
        if (child) child->release();
    }
    bool store(FArchive* archive) override
    {
        // A null child is stored too, as an id of zero; those are the last four bytes of a leaf's
        // data in goldenTree.
        return archive->getStream()->writeInt32(value) && archive->writeObject(child);
    }
    bool restore(FArchive* archive) override
    {
        // The version belongs to the class of the object being restored: 3 for an ArchNode but 1
        // for an ArchLeaf, although both run this method. It is noted before the child, which has
        // a version of its own, is read.
        readVersion = archive->getVersion();
        if (!archive->getStream()->readInt32(value)) return false;
        child = archive->readObject(nullptr);
        // A null from readObject may be a stored null or a failure, so only the status tells
        // whether the restore worked.
        return archive->getStatus() == 0;
    }

    int32 value = 0;
    CmObject* child = nullptr;
    int32 readVersion = -1;
};
// The last argument is the class version, which goes into the class record as two bytes, 03 00.
MetaClass ArchNode::metaClassRecord("ArchNode", &createCmObject<ArchNode>, nullptr,
                                    &CmObject::metaClassRecord, 0, 3);

class ArchLeaf : public ArchNode
{
public:
    QM_DECLARE_CM_CLASS(ArchLeaf, ArchNode)
};
MetaClass ArchLeaf::metaClassRecord("ArchLeaf", &createCmObject<ArchLeaf>, nullptr,
                                    &ArchNode::metaClassRecord, 0, 1);

// Stored under a class this process does not register.
class ArchGhost : public ArchNode
{
public:
    QM_DECLARE_CM_CLASS(ArchGhost, ArchNode)
};
// With no creating function and no parent, the class can be written by name, but a reader has no
// means of making the object.
MetaClass ArchGhost::metaClassRecord("ArchGhost", nullptr);

// Writes two numbers, then refuses to read them back (or, when told, to store).
class ArchRefuser : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(ArchRefuser, CmObject)

    bool store(FArchive* archive) override
    {
        return !refuseStore && archive->getStream()->writeInt32(1) && archive->getStream()->writeInt32(2);
    }
    // Returns without taking any of the eight stored bytes, so the reader can reach the next
    // object only through the size written ahead of the data.
    bool restore(FArchive*) override { return false; }

    bool refuseStore = false;
};
MetaClass ArchRefuser::metaClassRecord("ArchRefuser", &createCmObject<ArchRefuser>, nullptr,
                                       &CmObject::metaClassRecord);

// The new leaf takes over the caller's reference to child, and the caller owns the one reference
// to the leaf.
ArchLeaf* makeLeaf(int32 value, CmObject* child = nullptr)
{
    auto* leaf = new ArchLeaf;
    leaf->value = value;
    leaf->child = child;
    return leaf;
}

// Discards what it is given and seeks anywhere: an archive far into a huge stream.
class SinkStream : public ByteVectorStream
{
public:
    int64 writeRaw(const void*, int32 size) override
    {
        position += size;
        return size;
    }
    // The seek mode is ignored and the target is taken as an absolute position.
    int64 seek(int64 to, int32) override { return position = to; }
    int64 tell() override { return position; }

private:
    int64 position = 0;
};

// Text record bytes: the 32-bit length with the NUL, the text, the NUL.
void appendName(std::vector<uint8>& bytes, const char* name)
{
    // The length includes the NUL and must fit one byte, since the other three are written as
    // zeros. "CmObject" gives 9, 0, 0, 0 and then nine bytes, 13 in all.
    const auto length = uint8(std::strlen(name) + 1);
    bytes.insert(bytes.end(), {length, 0, 0, 0});
    bytes.insert(bytes.end(), name, name + length);
}

// The offsets add up by hand: an ancestor or class record with an eight-letter name takes 4 + 4 +
// 9 + 2 = 19 bytes. The node's data runs from 42 to 77, child included, which gives its size of
// 35. A change to any record moves the offsets that later references name.
std::vector<uint8> goldenTree()
{
    std::vector<uint8> bytes;
    bytes.insert(bytes.end(), {0xFE, 0xFF, 0xFF, 0xFF}); //  0: ancestor record
    appendName(bytes, "CmObject");
    bytes.insert(bytes.end(), {0x00, 0x00});
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF}); // 19: new class
    appendName(bytes, "ArchNode");
    bytes.insert(bytes.end(), {0x03, 0x00});
    bytes.insert(bytes.end(), {0x23, 0x00, 0x00, 0x00}); // 38: the node's size, 35
    bytes.insert(bytes.end(), {0x01, 0x00, 0x00, 0x00}); // 42: value 1
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF}); // 46: child: new class, parent known
    appendName(bytes, "ArchLeaf");
    bytes.insert(bytes.end(), {0x01, 0x00});
    bytes.insert(bytes.end(), {0x08, 0x00, 0x00, 0x00}); // 65: the leaf's size
    bytes.insert(bytes.end(), {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    // An object is named by the offset of its size field, 65 = 0x41 for the leaf, and not by that
    // of its class record at 46.
    bytes.insert(bytes.end(), {0x41, 0x00, 0x00, 0x00});                         // 77: the leaf again
    // The top bit marks a class reference: 0x8000002E is the class record at offset 46. The size
    // of 8 follows it.
    bytes.insert(bytes.end(), {0x2E, 0x00, 0x00, 0x80, 0x08, 0x00, 0x00, 0x00}); // 81: class at 46
    bytes.insert(bytes.end(), {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return bytes;
}

TEST(FNewArchive, WritesTheGoldenBytesOfASmallClassTree)
{
    ByteVectorStream stream;
    ArchLeaf* leaf = makeLeaf(2);
    // One reference is for the node, whose destructor releases it, and one stays with the test for
    // the release at the end.
    leaf->addRef();
    ArchNode node;
    node.value = 1;
    node.child = leaf;
    ArchLeaf* other = makeLeaf(5);
    {
        FNewArchive archive(&stream, 1, nullptr);
        EXPECT_TRUE(archive.writeObject(&node));
        EXPECT_TRUE(archive.writeObject(leaf));
        EXPECT_TRUE(archive.writeObject(other));
        EXPECT_EQ(archive.getStatus(), 0);
    }
    // The leaf written a second time takes only four bytes, while the other leaf repeats its data
    // but not its class record.
    EXPECT_EQ(stream.bytes, goldenTree());
    leaf->release();
    other->release();
}

TEST(FNewArchive, ReadsTheGoldenBytesBackAsOneGraph)
{
    ByteVectorStream stream(goldenTree());
    FNewArchive archive(&stream, 0, nullptr);
    // The cast is unchecked; the requested class name makes the archive turn down an object of
    // another class.
    auto* node = static_cast<ArchNode*>(archive.readObject("ArchNode"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 1);
    EXPECT_EQ(node->readVersion, 3);
    CmObject* leaf = archive.readObject("ArchLeaf");
    EXPECT_EQ(leaf, node->child); // one object, a reference for each holder
    auto* other = static_cast<ArchLeaf*>(archive.readObject(nullptr));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, leaf);
    EXPECT_EQ(other->value, 5);
    EXPECT_EQ(other->readVersion, 1);
    EXPECT_EQ(archive.getVersion(), 0); // put back after each object
    // The versions stay known by class name after reading, and a class that did not occur in the
    // stream gives 0.
    EXPECT_EQ(archive.getClassVersion("ArchNode"), 3);
    EXPECT_EQ(archive.getClassVersion("ArchGhost"), 0);
    // The whole image of 97 bytes has been used: 81 up to the last class reference, then 8 for
    // reference and size and 8 of data.
    EXPECT_EQ(stream.tell(), int64(goldenTree().size()));
    EXPECT_EQ(leaf->getRefCount(), 3); // node, caller, archive
    leaf->release();
    other->release();
    node->release();
}

TEST(FNewArchive, WithoutTrackingAnObjectIsWrittenAndReadTwice)
{
    ByteVectorStream stream;
    ArchLeaf* leaf = makeLeaf(9);
    {
        FNewArchive writer(&stream, 1, nullptr);
        // With false the archive does not remember the leaf, so the second call writes its data
        // again instead of a reference, and the reader makes two separate objects.
        EXPECT_TRUE(writer.writeObjectAs(leaf, false));
        EXPECT_TRUE(writer.writeObjectAs(leaf, false));
    }
    leaf->release();
    stream.rewind();
    FNewArchive reader(&stream, 0, nullptr);
    CmObject* first = reader.readObject(nullptr);
    CmObject* second = reader.readObject(nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<ArchLeaf*>(second)->value, 9);
    first->release();
    second->release();
}

TEST(FNewArchive, WideReferencesCarryTheTopBitOfSixtyFourBits)
{
    ByteVectorStream stream;
    stream.bytes = {0xAA, 0xBB}; // the archive starts inside a larger stream
    stream.seek(2, 0);
    ArchLeaf* a = makeLeaf(1);
    ArchLeaf* b = makeLeaf(2);
    int64 second = 0;
    {
        // The last argument selects 64-bit ids, and the reader below has to be given the same one.
        FNewArchive writer(&stream, 1, nullptr, 1);
        EXPECT_EQ(writer.idSize(), 8);
        writer.writeObject(a);
        // This is a position in the stream and so includes the two leading bytes, unlike the
        // offsets stored in the archive.
        second = stream.tell();
        writer.writeObject(b);
        writer.writeObject(a);
    }
    // b's class reference points at a's class record, after two 23-byte ancestor records.
    const std::vector<uint8> expected{0x2E, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(std::vector<uint8>(stream.bytes.begin() + second, stream.bytes.begin() + second + 8), expected);
    stream.seek(2, 0);
    FNewArchive reader(&stream, 0, nullptr, 1);
    CmObject* readA = reader.readObject(nullptr);
    CmObject* readB = reader.readObject(nullptr);
    CmObject* again = reader.readObject(nullptr);
    ASSERT_TRUE(readA && readB);
    EXPECT_EQ(static_cast<ArchLeaf*>(readB)->value, 2);
    EXPECT_EQ(again, readA);
    // Each read gave the caller a reference, so the object that is both readA and again is
    // released twice here.
    for (CmObject* object : {readA, readB, again})
        object->release();
    a->release();
    b->release();
}

TEST(FNewArchive, ThirtyTwoBitIdsAreSignExtendedOnTheWayBack)
{
    ByteVectorStream stream;
    {
        FNewArchive writer(&stream, 1, nullptr);
        EXPECT_TRUE(writer.writeId(-5));
        // The same four bytes can mean two numbers: readId extends the sign, so FB FF FF FF is -5,
        // while readValidId takes F0 FF FF FF as the positive 0xFFFFFFF0. Only -1 counts as
        // invalid, and nothing is written for it.
        EXPECT_TRUE(writer.writeIdIfValid(0xFFFFFFF0));
        EXPECT_FALSE(writer.writeIdIfValid(-1));
    }
    EXPECT_EQ(stream.bytes, (std::vector<uint8>{0xFB, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}));
    stream.rewind();
    FNewArchive reader(&stream, 0, nullptr);
    int64 value = 0;
    EXPECT_TRUE(reader.readId(value));
    EXPECT_EQ(value, -5);
    EXPECT_TRUE(reader.readValidId(value));
    EXPECT_EQ(value, 0xFFFFFFF0);
}

// Each row: what the stream holds, the class asked for, and what the read reports.
TEST(FNewArchive, ABadObjectIsPassedAndTheNextOneReads)
{
    struct Case
    {
        const char* name;
        CmObject* bad;
        const char8* requested;
        int32 code;
    };
    auto* ghost = new ArchGhost;
    ghost->value = 4;
    // The next leaf is then written with a class reference into the ghost's data, so the reader
    // must still find a class record in bytes it has skipped.
    ghost->child = makeLeaf(6); // its class record lies inside the skipped data
    const Case cases[] = {
        {"unregistered class", ghost, nullptr, FArchive::kUnknownClass},
        {"class not the one asked for", makeLeaf(3), "CmString", FArchive::kBadObject},
        {"object that cannot restore", new ArchRefuser, nullptr, FArchive::kBadObject},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteVectorStream stream;
        ArchLeaf* next = makeLeaf(8);
        {
            FNewArchive writer(&stream, 1, nullptr);
            EXPECT_TRUE(writer.writeObject(c.bad));
            // Read back correctly only if the reader ends exactly behind the bad object, whatever
            // part of it was consumed.
            EXPECT_TRUE(writer.writeObject(next));
        }
        stream.rewind();
        FNewArchive reader(&stream, 0, nullptr);
        EXPECT_EQ(reader.readObject(c.requested), nullptr);
        EXPECT_EQ(reader.getStatus(), c.code);
        auto* read = static_cast<ArchLeaf*>(reader.readObject(nullptr));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->value, 8);
        EXPECT_EQ(reader.getStatus(), 0);
        // A good read sets the status back to 0, but the failure stays in the archive's list of
        // codes, and just once.
        EXPECT_EQ(codesOf(reader), std::vector<int32>{c.code});
        read->release();
        next->release();
        c.bad->release();
    }
}

TEST(FNewArchive, AClassReferenceToItselfEndsWithNullAndAnError)
{
    // Marker at offset 0 naming offset 0, a size of 4, four bytes of data, then a null.
    ByteVectorStream stream({0x00, 0x00, 0x00, 0x80, 0x04, 0x00, 0x00, 0x00, 1, 2, 3, 4, 0, 0, 0, 0});
    FNewArchive reader(&stream, 0, nullptr);
    EXPECT_EQ(reader.readObject(nullptr), nullptr);
    EXPECT_EQ(reader.getStatus(), FArchive::kUnknownClass);
    // The bad object is still passed by its size: 4 for the marker, 4 for the size and 4 of data
    // make 12, where the null object starts.
    EXPECT_EQ(stream.tell(), 12);
    EXPECT_EQ(reader.readObject(nullptr), nullptr);
    EXPECT_EQ(reader.getStatus(), 0);
}

TEST(FNewArchive, ReadsAreRefusedWhenTheBytesRunOut)
{
    // Cut inside an ancestor record the stream failed; cut inside the class record
    // itself, or pointing at no object read so far, the object is bad.
    const std::pair<size_t, int32> cuts[] = {{10, FArchive::kStreamFailed}, {30, FArchive::kBadObject}};
    for (auto [length, code] : cuts)
    {
        std::vector<uint8> cut = goldenTree();
        cut.resize(length);
        ByteVectorStream stream(cut);
        FNewArchive reader(&stream, 0, nullptr);
        EXPECT_EQ(reader.readObject(nullptr), nullptr);
        EXPECT_EQ(reader.getStatus(), code) << length;
    }
    // Without the top bit 0x10 is an object reference, here to offset 16, where no object has been
    // read.
    ByteVectorStream dangling({0x10, 0x00, 0x00, 0x00});
    FNewArchive reader(&dangling, 0, nullptr);
    EXPECT_EQ(reader.readObject("ArchLeaf"), nullptr);
    EXPECT_EQ(reader.getStatus(), FArchive::kBadObject);
}

TEST(FNewArchive, AnOffsetBeyondThirtyTwoBitsCannotBeRecorded)
{
    SinkStream stream;
    FNewArchive writer(&stream, 1, nullptr);
    // The seek follows the archive's construction, so the start stays at 0 and the next record
    // would lie at 2147483648. That needs bit 31, which marks class references, leaving 31 bits
    // for an offset.
    stream.seek(int64(1) << 31, 0);
    ArchLeaf* leaf = makeLeaf(1);
    EXPECT_FALSE(writer.writeObject(leaf));
    EXPECT_EQ(writer.getStatus(), FArchive::kReferenceTooWide);
    EXPECT_FALSE(writer.writeObject(nullptr)); // the status stops every later write
    leaf->release();
}

TEST(FNewArchive, AnObjectThatRefusesToStoreStopsTheWriting)
{
    ByteVectorStream stream;
    auto* refuser = new ArchRefuser;
    refuser->refuseStore = true;
    FNewArchive writer(&stream, 1, nullptr);
    EXPECT_FALSE(writer.writeObject(refuser));
    // The stream itself works here; a store that returns false is reported with the same code as a
    // failing stream.
    EXPECT_EQ(writer.getStatus(), FArchive::kStreamFailed);
    refuser->release();
}

TEST(FNewArchive, RetainedObjectsAreReleasedOnceMoreWhenTheArchiveDies)
{
    ByteVectorStream stream;
    ArchLeaf* leaf = makeLeaf(1);
    {
        FNewArchive writer(&stream, 1, nullptr);
        writer.writeObject(leaf);
    }
    leaf->release();
    stream.rewind();
    CmObject* read = nullptr;
    // A live object the reader never read (the written leaf is gone: its address may be reused).
    ArchLeaf* stranger = makeLeaf(2);
    {
        FNewArchive reader(&stream, 0, nullptr);
        read = reader.readObject(nullptr);
        ASSERT_NE(read, nullptr);
        // The count goes from 2 (caller and archive) to 3 with the addRef below. On destruction
        // the archive gives up its own reference and the retained one, which leaves the caller's.
        EXPECT_TRUE(reader.retainObject(read));
        read->addRef(); // the reference that retainObject promises to give up
        // Only an object that this archive has handled can be retained, so the call for the
        // stranger fails and its count is left alone.
        EXPECT_FALSE(reader.retainObject(stranger));
        EXPECT_EQ(read->getRefCount(), 3);
    }
    EXPECT_EQ(read->getRefCount(), 1);
    read->release();
    stranger->release();
}

TEST(FNewArchive, ClassRecordsAloneTravelWithAZeroSize)
{
    ByteVectorStream stream;
    {
        FNewArchive writer(&stream, 1, nullptr);
        EXPECT_TRUE(writer.writeClass(&ArchLeaf::metaClassRecord));
        EXPECT_TRUE(writer.writeClass(&ArchLeaf::metaClassRecord));
    }
    stream.rewind();
    FNewArchive reader(&stream, 0, nullptr);
    EXPECT_EQ(reader.readClass(), &ArchLeaf::metaClassRecord);
    // The version stays set after readClass, whereas readObject puts the old one back.
    EXPECT_EQ(reader.getVersion(), 1);
    EXPECT_EQ(reader.readClass(), &ArchLeaf::metaClassRecord);
    // Both zero sizes have been consumed along with the class records, or the position would fall
    // short of the end.
    EXPECT_EQ(stream.tell(), int64(stream.bytes.size()));
}

TEST(FNewArchive, AContainerOfStringsAndAnAttributeListComeBackWhole)
{
    CmArray array;
    // The array owns its elements, so the test does not release the strings or the list it adds.
    array.setOwnership(CmContainer::kOwned);
    array.add(new CmString(u"one"));
    array.add(new CmString(u"two"));
    auto* list = new FAttributes;
    list->setInt("count", 42);
    list->setString("title", std::string("Take"));
    auto* inner = new FAttributes;
    inner->setInt("depth", 2);
    list->setObject("inner", inner, 1);
    array.add(list);

    ByteVectorStream stream;
    {
        FNewArchive writer(&stream, 1, nullptr);
        ASSERT_TRUE(writer.writeObject(&array));
    }
    stream.rewind();
    FNewArchive reader(&stream, 0, nullptr);
    auto* read = static_cast<CmArray*>(reader.readObject("CmArray"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getCount(), 3);
    EXPECT_TRUE(read->at(0)->isEqual(array.at(0)));
    EXPECT_TRUE(read->at(1)->isEqual(array.at(1)));
    auto* readList = static_cast<FAttributes*>(read->at(2));
    // The cast above checks nothing, so the class is confirmed before the attributes are read.
    ASSERT_TRUE(readList->isTypeOf("FAttributes"));
    int64 count = 0;
    std::string title;
    int64 depth = 0;
    EXPECT_TRUE(readList->getInt("count", count));
    EXPECT_TRUE(readList->getString("title", title));
    FAttributes* readInner = readList->getAttributes("inner");
    ASSERT_NE(readInner, nullptr);
    EXPECT_TRUE(readInner->getInt("depth", depth));
    EXPECT_EQ(count, 42);
    EXPECT_EQ(title, "Take");
    EXPECT_EQ(depth, 2);
    read->release();
}

} // namespace
} // namespace Quelmarsh
