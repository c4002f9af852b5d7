/*
 * Pins down the byte form in which containers are stored and what restoring makes of it. Most
 * containers write the ownership flag, the element count and then a record per element; an array
 * puts its growth step in front. Some tests send a container through an archive and back, others
 * write the bytes by hand to present odd flags, counts, growth steps or unknown classes. A
 * recurring rule is that elements created while reading must be released by the container that
 * received them, also when the read fails halfway.
 */
#include "base/iptr.h"
#include "cm/cmarray.h"
#include "cm/cmhashtable.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmorderedarray.h"
#include "cm/cmstring.h"
#include "cm/cmstringstream.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using Bytes = std::vector<uint8>;
using Testing::ByteVectorStream;
using Testing::TestArchive;

// The elements are cast without a check, so the container may hold CmString objects only. The
// texts are copied and stay valid after the container is gone.
std::vector<std::string> textsOf(const CmContainer& container)
{
    std::vector<std::string> texts;
    std::unique_ptr<CmIterator> iterator(container.newIterator());
    while (!iterator->atEnd())
        texts.emplace_back(static_cast<CmString*>(iterator->next())->getText8());
    return texts;
}

void fill(CmContainer& container, std::initializer_list<const char*> texts)
{
    // Owning is set before the first add, so that the container takes over the single reference of
    // each new string.
    container.setOwnership(CmContainer::kOwned);
    for (const char* text : texts)
        container.add(new CmString(text));
}

// Stores the container and restores it into a fresh one of its class.
template <class Container>
IPtr<Container> roundTrip(Container& container, ByteVectorStream& stream)
{
    TestArchive writer(&stream, 1, nullptr);
    EXPECT_TRUE(writer.writeObject(&container));
    stream.rewind();
    TestArchive reader(&stream, 0, nullptr);
    // The class name comes from the container itself, so the object read has the same class and
    // the cast below holds.
    CmObject* read = reader.readObject(container.isA());
    EXPECT_NE(read, nullptr);
    EXPECT_EQ(reader.getStatus(), 0);
    return owned(static_cast<Container*>(read));
}

TEST(ContainerForm, WritesFlagCountAndElementRecords)
{
    auto list = owned(new CmLinkedList);
    fill(*list, {"a"});
    ByteVectorStream stream;
    TestArchive writer(&stream, 1, nullptr);
    // store() writes the container's form without the class record that writeObject puts in front.
    EXPECT_TRUE(list->store(&writer));
    // flag 1, count 1, then the test archive's record: the class name, the string.
    EXPECT_EQ(stream.bytes, (Bytes{1,   0,   1,   0,   0,   0, 9, 0, 0, 0, 'C', 'm', 'S',
                                   't', 'r', 'i', 'n', 'g', 0, 2, 0, 0, 0, 'a', 0}));
}

TEST(ContainerForm, EveryContainerComesBackWithItsFlagAndElements)
{
    auto list = owned(new CmLinkedList);
    fill(*list, {"x", "y", "z"});
    ByteVectorStream listStream;
    auto listCopy = roundTrip(*list, listStream);
    EXPECT_EQ(textsOf(*listCopy), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(listCopy->getOwnership(), CmContainer::kOwned);

    auto ordered = owned(new CmOrderedArray);
    ordered->setOwnership(CmContainer::kOwned);
    for (const char* text : {"c", "a", "b"})
        ordered->add(new CmString(text));
    ByteVectorStream orderedStream;
    auto orderedCopy = roundTrip(*ordered, orderedStream);
    // The strings went in as c, a, b; they come back sorted because the ordered array had already
    // placed them.
    EXPECT_EQ(textsOf(*orderedCopy), (std::vector<std::string>{"a", "b", "c"}));

    auto table = owned(new CmHashTable);
    fill(*table, {"one", "two", "three"});
    ByteVectorStream tableStream;
    auto tableCopy = roundTrip(*table, tableStream);
    EXPECT_EQ(tableCopy->getOwnership(), CmContainer::kOwned);
    EXPECT_EQ(tableCopy->getCount(), 3);
    for (const char* text : {"one", "two", "three"})
    {
        auto key = owned(new CmString(text));
        // The order in a hash table is not fixed by insertion, so the elements are looked up
        // instead of listed.
        EXPECT_TRUE(tableCopy->containsEqual(key)) << text;
    }
}

TEST(ContainerForm, ArraysKeepTheirGrowthAndStoreDoublingAsTen)
{
    struct Case
    {
        int32 growth;
        uint8 stored;
        int32 restored;
    };
    // A step of 7 survives as it is. Doubling, -1, is stored as 10, and since 10 is read back as
    // doubling, a real step of 10 comes back as -1.
    for (const Case& c : {Case{7, 7, 7}, Case{-1, 10, -1}, Case{10, 10, -1}})
    {
        auto array = owned(new CmArray(0, c.growth));
        fill(*array, {"p", "q"});
        ByteVectorStream stream;
        auto copy = roundTrip(*array, stream);
        // The class record takes 4 bytes of length, 7 letters of CmArray and a zero, so index 12
        // is the low byte of the growth step.
        EXPECT_EQ(stream.bytes[4 + 7 + 1], c.stored) << c.growth; // behind the class record
        EXPECT_EQ(copy->getGrowth(), c.restored);
        EXPECT_EQ(textsOf(*copy), (std::vector<std::string>{"p", "q"}));
    }
}

TEST(ContainerForm, AFixedArrayGetsBackEveryElementItStored)
{
    // Three places and a growth of 0: the restored array has to get room for three elements before
    // it becomes fixed, or it would refuse them.
    auto array = owned(new CmArray(3, 0));
    fill(*array, {"a", "b", "c"});
    ByteVectorStream stream;
    auto copy = roundTrip(*array, stream);
    EXPECT_EQ(textsOf(*copy), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(copy->getGrowth(), 0);
    auto extra = owned(new CmString("d"));
    EXPECT_FALSE(copy->add(extra)); // still fixed, and full
}

TEST(ContainerForm, AnArrayReadsAbsurdGrowthStepsAsDoubling)
{
    for (int32 growth : {-5, 1 << 30})
    {
        ByteVectorStream stream;
        // Growth step, flag and count, in the order an array reads them; with a count of 0 only
        // the growth is of interest.
        stream.writeInt32(growth);
        stream.writeInt16(0);
        stream.writeInt32(0);
        stream.rewind();
        TestArchive reader(&stream, 0, nullptr);
        auto array = owned(new CmArray);
        EXPECT_TRUE(array->restore(&reader));
        // Both the negative step and 1 << 30 are replaced by doubling, and the restore still
        // succeeds.
        EXPECT_EQ(array->getGrowth(), -1) << growth;
    }
}

TEST(ContainerForm, ReadingStopsAtTheFirstObjectThatFails)
{
    ByteVectorStream stream;
    stream.writeInt16(CmContainer::kOwned);
    // Three elements are announced, but the second names an unknown class.
    stream.writeInt32(3);
    stream.writeStr8("CmString");
    writeCString(stream, "first");
    stream.writeStr8("NoSuchClass");
    stream.writeStr8("CmString");
    writeCString(stream, "third");
    stream.rewind();

    TestArchive reader(&stream, 0, nullptr);
    auto list = owned(new CmLinkedList);
    EXPECT_FALSE(list->restore(&reader));
    // The third record is well formed but is not reached, as the reader does not skip past a
    // failure. The first element stays in the list.
    EXPECT_EQ(textsOf(*list), (std::vector<std::string>{"first"}));
    // The flag is in effect despite the failure, so the list will release the string it did read.
    EXPECT_EQ(list->getOwnership(), CmContainer::kOwned);
    EXPECT_EQ(reader.getStatus(), FArchive::kUnknownClass);
}

// A stream holding a container's form: the flag, the count and one string per text,
// then the name of a class no one knows (counted too) when the read is to fail after them.
void writeStringContainer(ByteVectorStream& stream, int16 flag, std::initializer_list<const char*> texts,
                          bool failAfter)
{
    stream.writeInt16(flag);
    // The unknown class has to be included in the count, or reading would end successfully before
    // reaching it.
    stream.writeInt32(int32(texts.size()) + (failAfter ? 1 : 0));
    for (const char* text : texts)
    {
        stream.writeStr8("CmString");
        writeCString(stream, text);
    }
    if (failAfter) stream.writeStr8("NoSuchClass");
    stream.rewind();
}

TEST(ContainerForm, WhatARestoreReadIsReleasedWhateverTheStoredFlag)
{
    struct Case
    {
        int16 stored;
        bool failAfter;
        int16 expected; // a flag that would never release the elements read becomes shared
    };
    // The flags 0, -1 and 7 would not release elements, so they become kShared; 1 and 2 stay. The
    // last two cases show the same change when the read fails.
    for (const Case& c : {Case{CmContainer::kOwned, false, CmContainer::kOwned},
                          Case{CmContainer::kShared, false, CmContainer::kShared},
                          Case{CmContainer::kNotOwned, false, CmContainer::kShared},
                          Case{-1, false, CmContainer::kShared}, Case{7, false, CmContainer::kShared},
                          Case{CmContainer::kNotOwned, true, CmContainer::kShared},
                          Case{-1, true, CmContainer::kShared}})
    {
        ByteVectorStream stream;
        writeStringContainer(stream, c.stored, {"first", "second"}, c.failAfter);
        TestArchive reader(&stream, 0, nullptr);
        auto list = owned(new CmLinkedList);
        EXPECT_EQ(list->restore(&reader), !c.failAfter) << c.stored;
        EXPECT_EQ(list->getOwnership(), c.expected) << c.stored;
        ASSERT_EQ(textsOf(*list), (std::vector<std::string>{"first", "second"}));

        // The container holds the only reference and gives it up on removal; the other
        // element goes with the container (the leak check of the test run sees it).
        CmObject* first = list->at(0);
        EXPECT_EQ(first->getRefCount(), 1) << c.stored;
        // The test's own reference keeps the element alive through the removal: 1 becomes 2 here,
        // and remove brings it back to 1.
        first->addRef();
        EXPECT_TRUE(list->remove(first));
        EXPECT_EQ(first->getRefCount(), 1) << c.stored;
        first->release();
    }
}

TEST(ContainerForm, AnEmptyRestoreKeepsTheFlagItRead)
{
    ByteVectorStream stream;
    // Nothing is read that would need releasing, so the flag 0 can stay, unlike in the cases with
    // elements above.
    writeStringContainer(stream, CmContainer::kNotOwned, {}, false);
    TestArchive reader(&stream, 0, nullptr);
    auto list = owned(new CmLinkedList);
    EXPECT_TRUE(list->restore(&reader));
    EXPECT_EQ(list->getOwnership(), CmContainer::kNotOwned);
}

TEST(ContainerForm, ATruncatedHeaderFailsTheRead)
{
    // The flag is complete with two bytes, but only one of the four count bytes follows.
    ByteVectorStream stream({1, 0, 2});
    TestArchive reader(&stream, 0, nullptr);
    auto list = owned(new CmLinkedList);
    EXPECT_FALSE(list->restore(&reader));
    EXPECT_TRUE(list->isEmpty());
}

TEST(ContainerForm, ACountOfZeroOrLessReadsNothing)
{
    // A negative count is treated like an empty container and not as an error; the flag before it
    // still takes effect.
    for (int32 count : {0, -4})
    {
        ByteVectorStream stream;
        stream.writeInt16(CmContainer::kShared);
        stream.writeInt32(count);
        stream.rewind();
        TestArchive reader(&stream, 0, nullptr);
        auto list = owned(new CmLinkedList);
        EXPECT_TRUE(list->restore(&reader));
        EXPECT_TRUE(list->isEmpty());
        EXPECT_EQ(list->getOwnership(), CmContainer::kShared);
    }
}

TEST(ContainerForm, CmStringStoresTheStringForm)
{
    auto text = owned(new CmString(u"\u00e9"));
    ByteVectorStream stream;
    auto copy = roundTrip(*text, stream);
    // The string must come back as a wide one and not be narrowed on the way; the text is checked
    // separately by isEqual.
    EXPECT_TRUE(copy->isWideString());
    EXPECT_TRUE(copy->isEqual(text));
}

} // namespace
} // namespace Quelmarsh
