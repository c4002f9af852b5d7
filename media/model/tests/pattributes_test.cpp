/*
 * Pins down PAttributes, a set of values held under text ids, each with a word of flags. Most
 * tests fill a set through set or setInt and look at the result through get, getFlags, idsOf or
 * the attribute list the set stores itself into. The flags given to newSet apply to the whole set
 * and decide what an empty value does, whether objects are shared and whether transient entries
 * are stored. Later tests send sets through a stream and two archives, and check that a refused
 * read leaves the old entries in place.
 */
#include "media/model/pattributes.h"

#include "base/classfactory.h"
#include "base/iptr.h"
#include "cm/cmstring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"
#include "media/model/pstringidmediaattribute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Set = IPtr<PAttributes>;

Set newSet(uint32 setFlags = 0)
{
    Set set = owned(new PAttributes);
    set->setSetFlags(setFlags);
    return set;
}

void setInt(IAttributes& set, const char8* id, int64 number, uint32 flags = 0)
{
    FVariant value(number);
    // ASSERT_EQ leaves only this helper, so after a failure the calling test goes on.
    ASSERT_EQ(kResultOk, set.set(id, value, flags));
}

int64 intOf(IAttributes& set, const char8* id)
{
    FVariant value;
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed get is reported
    // with its id and the test continues.
    EXPECT_EQ(kResultOk, set.get(id, value)) << id;
    return value.getInt();
}

std::vector<std::string> idsOf(IAttributes& set)
{
    std::vector<std::string> ids;
    // count and nameAt include entries marked as removed, so their ids appear here too.
    for (int32 i = 0; i < set.count(); ++i)
        ids.emplace_back(set.nameAt(i));
    return ids;
}

// The keys an entry of the set writes into an attribute list, in their order.
std::vector<std::string> storedKeysOf(PAttributes& set, int32 entryIndex)
{
    IPtr<FAttributes> list = owned(new FAttributes);
    set.storeAttributes(list);
    IPtr<CmObject> entry = owned(list->getNextListObject("PAttr"));
    // Each getNextListObject call moves one entry on. If the list ends before entryIndex is
    // reached, entry is null and the returned keys are empty.
    for (int32 i = 0; entry && i < entryIndex; ++i)
        entry = owned(list->getNextListObject("PAttr"));
    IPtr<FAttributes> stored = owned(new FAttributes);
    if (entry) entry->storeAttributes(stored);
    std::vector<std::string> keys;
    for (int32 i = 0; i < stored->count(); ++i)
        keys.emplace_back(stored->nameAt(i));
    return keys;
}

// Expected bytes of the binary attribute-list form, little-endian.
struct Bytes
{
    // The bytes are copied as they lie in memory, so the result is little-endian only on a
    // little-endian machine.
    Bytes& u16(uint16 v) { return raw(&v, 2); }
    Bytes& i32(uint32 v) { return raw(&v, 4); }
    Bytes& i64(uint64 v) { return raw(&v, 8); }
    // An 8-bit text or name: the count with the NUL, the bytes, the NUL.
    Bytes& text(const std::string& t)
    {
        // For ID the count is 3: two letters and the NUL.
        i32(uint32(t.size() + 1));
        return raw(t.c_str(), t.size() + 1);
    }
    // Returns the object itself, as the other methods do through it, so that a whole expected
    // stream can be written as one chain.
    Bytes& raw(const void* p, size_t n)
    {
        auto* b = static_cast<const uint8*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    std::vector<uint8> data;
};

// The binary form contains object addresses, which differ from run to run, so the expected bytes
// must be built from the live objects.
uint64 identifierOf(const void* object)
{
    return uint64(reinterpret_cast<uintptr_t>(object));
}

int32 storedEntryCount(PAttributes& set)
{
    IPtr<FAttributes> list = owned(new FAttributes);
    set.storeAttributes(list);
    return int32(list->listCount("PAttr"));
}

TEST(PAttributes, AnEmptyValueRemovesMarksOrKeepsTheEntryBySetFlags)
{
    // The entry starts with flags 0x2 and the empty value arrives with 0x4. By default the entry
    // stays with its old flags plus the removed mark 0x20, and the 0x4 is ignored. With
    // kRemoveForReal it disappears, and getFlags fails too. With kKeepEmptyValues it remains a
    // full entry and takes the new flags, but get still finds no value to return.
    const struct
    {
        uint32 setFlags;
        int32 count;
        bool contains;
        tresult get;
        tresult getFlags;
        uint32 flags;
    } cases[] = {
        {0, 1, false, kResultFalse, kResultOk, 0x20 | 0x2},
        {PAttributes::kRemoveForReal, 0, false, kResultFalse, kResultFalse, 0},
        {PAttributes::kKeepEmptyValues, 1, true, kResultFalse, kResultOk, 0x4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setFlags);
        Set set = newSet(c.setFlags);
        setInt(*set, "Rating", 3, 0x2);
        FVariant empty;
        EXPECT_EQ(kResultOk, set->set("Rating", empty, 0x4));
        EXPECT_EQ(c.count, set->count());
        EXPECT_EQ(c.contains, set->contains("Rating"));
        FVariant value;
        EXPECT_EQ(c.get, set->get("Rating", value));
        uint32 flags = 0;
        EXPECT_EQ(c.getFlags, set->getFlags("Rating", flags));
        EXPECT_EQ(c.flags, flags);
    }
}

TEST(PAttributes, ARemovedEntryKeepsItsPlaceIsStoredBareAndGivesWayToAFreshOne)
{
    Set set = newSet();
    setInt(*set, "Tempo", 120, 0x2);
    setInt(*set, "Rating", 4);
    EXPECT_EQ(kResultOk, set->remove("Tempo"));
    EXPECT_EQ(kResultFalse, set->remove("Missing"));
    EXPECT_EQ(kResultFalse, set->remove(nullptr));

    EXPECT_FALSE(set->contains("Tempo"));
    // The removed entry still counts, so a loop over count and nameAt meets it. Only contains and
    // get treat it as absent.
    EXPECT_EQ(2, set->count());
    uint32 flags = 0;
    ASSERT_EQ(kResultOk, set->getFlags("Tempo", flags));
    EXPECT_EQ(0x22u, flags);
    uint32 atFlags = 0;
    FVariant value;
    // Rating sorts before Tempo, so index 1 is the removed entry. Asking for its value makes getAt
    // return null, while passing no variant still gives the id and the flags.
    EXPECT_EQ(nullptr, set->getAt(1, atFlags, &value)) << "a removed entry has no value to hand out";
    EXPECT_STREQ("Tempo", set->getAt(1, atFlags, nullptr));
    EXPECT_EQ(0x22u, atFlags);

    EXPECT_EQ(2, storedEntryCount(*set));
    // Without a value there is no key for one: the removed entry stores its id, type and flags,
    // and the live one adds Long.
    EXPECT_EQ((std::vector<std::string>{"ID", "Type", "Flags"}), storedKeysOf(*set, 1));
    EXPECT_EQ((std::vector<std::string>{"ID", "Type", "Flags", "Long"}), storedKeysOf(*set, 0));

    // Setting the id again uses the same place. The new flags replace the old word completely, so
    // both the removed mark and the earlier 0x2 are gone.
    setInt(*set, "Tempo", 90, 0x8);
    EXPECT_TRUE(set->contains("Tempo"));
    EXPECT_EQ(90, intOf(*set, "Tempo"));
    ASSERT_EQ(kResultOk, set->getFlags("Tempo", flags));
    EXPECT_EQ(0x8u, flags);
    EXPECT_EQ(2, set->count());
}

TEST(PAttributes, TheOwnedCopyRequestBitIsNeverStored)
{
    Set set = newSet();
    // kStoreOwnedCopy is an instruction for this one call. It is taken out before the flags are
    // kept, leaving 0x5.
    setInt(*set, "Tempo", 1, IAttributes::kStoreOwnedCopy | 0x5);
    uint32 flags = 0;
    set->getFlags("Tempo", flags);
    EXPECT_EQ(0x5u, flags);
    EXPECT_EQ(kResultOk, set->setFlags("Tempo", IAttributes::kStoreOwnedCopy | 0x20));
    set->getFlags("Tempo", flags);
    EXPECT_EQ(0x20u, flags);
    EXPECT_FALSE(set->contains("Tempo")) << "the removed mark may be set by hand";
    EXPECT_EQ(kResultFalse, set->setFlags("Missing", 1));
}

TEST(PAttributes, IdsOrderAndMatchByTheirBytes)
{
    Set set = newSet();
    setInt(*set, "filename", 3);
    setInt(*set, "FilePath", 2);
    EXPECT_EQ(kResultFalse,
              [&]
              {
                  FVariant v;
                  return set->get("FILEPATH", v);
              }());
    setInt(*set, "FileName", 1);
    // Capitals come first by byte value, F (0x46) before f (0x66), and N before P puts FileName
    // ahead of FilePath. FileName and filename are separate entries.
    EXPECT_EQ((std::vector<std::string>{"FileName", "FilePath", "filename"}), idsOf(*set));

    // Enough entries for the binary search, inserted out of order.
    const char8* more[] = {"Zeta", "Alpha", "Mu", "Beta", "Omega", "Kappa", "Delta", "Tau"};
    for (int32 i = 0; i < 8; ++i)
        setInt(*set, more[i], 100 + i);
    for (int32 i = 0; i < 8; ++i)
        EXPECT_EQ(100 + i, intOf(*set, more[i]));
    EXPECT_EQ(1, intOf(*set, "FileName"));
    EXPECT_EQ(3, intOf(*set, "filename"));
    EXPECT_FALSE(set->contains("Gamma"));
    EXPECT_FALSE(set->contains(nullptr));
    // Three ids from above and eight more make 11 entries, so index 11 is the first one past the
    // end.
    EXPECT_EQ(nullptr, set->nameAt(11));
    EXPECT_EQ(nullptr, set->nameAt(-1));
}

TEST(PAttributes, TextsAreCopiedInAndLentOut)
{
    Set set = newSet();
    std::u16string wide = u"Drum Loop";
    FVariant value(wide.c_str());
    set->set("FileName", value, 0);
    // Changing the caller's buffer after the call shows that the set copied the text and did not
    // keep the pointer.
    wide[0] = u'X';
    FVariant narrow("Loop");
    set->set("MediaType", narrow, 0);

    FVariant first;
    FVariant second;
    ASSERT_EQ(kResultOk, set->get("FileName", first));
    ASSERT_EQ(kResultOk, set->get("FileName", second));
    // The variant only borrows the text from the entry, so a caller must copy it if it has to
    // outlive the entry's value.
    EXPECT_EQ(FVariant::kString16, first.getType()) << "not owned";
    EXPECT_EQ(std::u16string(u"Drum Loop"), first.getString16());
    EXPECT_EQ(first.getString16(), second.getString16()) << "both point into the entry";

    ASSERT_EQ(kResultOk, set->get("MediaType", first));
    EXPECT_EQ(FVariant::kString8, first.getType());
    EXPECT_STREQ("Loop", first.getString8());
}

TEST(PAttributes, ObjectsAreTakenOverAsCopiesOrSharedBySetFlagsAndCall)
{
    IPtr<CmString> object = owned(new CmString(u"x"));
    ASSERT_EQ(1, object->getRefCount());

    {
        // Owned copy, the variant lending the object: the caller's reference passes on.
        Set set = newSet();
        // This extra reference is the one the set takes over. Without it, the set would later give
        // up the reference held by the IPtr.
        object->addRef();
        FVariant lent(static_cast<FUnknown*>(static_cast<FObject*>(object.get())), false);
        set->set("Object", lent, 0);
        EXPECT_EQ(2, object->getRefCount());

        // The variant owning it: the set takes one of its own.
        FVariant owning;
        object->addRef();
        owning.setObject(static_cast<FObject*>(object.get()), true);
        set->set("Other", owning, 0);
        // The four references belong to the IPtr, the entry Object, the variant and the entry
        // Other. Clearing the variant gives back its own and leaves three.
        EXPECT_EQ(4, object->getRefCount());
        owning.clear();
        EXPECT_EQ(3, object->getRefCount());

        FVariant out;
        ASSERT_EQ(kResultOk, set->get("Object", out));
        // An object comes out with a reference of its own, unlike a text, so it stays alive in the
        // variant even if the entry changes.
        EXPECT_EQ(FVariant::kObject | FVariant::kOwner, out.getType());
        EXPECT_EQ(4, object->getRefCount());
    }
    EXPECT_EQ(1, object->getRefCount());

    {
        // Shared: the set adds its own reference and the caller keeps its.
        Set set = newSet(PAttributes::kShareObjects);
        // No addRef precedes this call, because a sharing set takes its own reference.
        FVariant lent(static_cast<FUnknown*>(static_cast<FObject*>(object.get())), false);
        set->set("Object", lent, 0);
        EXPECT_EQ(2, object->getRefCount());
        set->set("Object", lent, 0);
        EXPECT_EQ(2, object->getRefCount()) << "setting the held object again takes no second reference";
    }
    EXPECT_EQ(1, object->getRefCount());
}

TEST(PAttributes, ClonesCopyOwnedObjectsAndShareSharedOnes)
{
    IPtr<CmString> copied = owned(new CmString(u"copied"));
    IPtr<CmString> shared = owned(new CmString(u"shared"));
    Set set = newSet(PAttributes::kShareObjects);
    FVariant ownedValue;
    copied->addRef();
    ownedValue.setObject(static_cast<FObject*>(copied.get()), true);
    // kStoreOwnedCopy overrides the set's kShareObjects for this entry, so a clone has to copy the
    // object instead of sharing it.
    set->set("Copied", ownedValue, IAttributes::kStoreOwnedCopy);
    FVariant sharedValue(static_cast<FUnknown*>(static_cast<FObject*>(shared.get())), false);
    set->set("Shared", sharedValue, 0x40);
    setInt(*set, "Tempo", 7, 0x8);

    Set clone = owned(set->clone());
    EXPECT_EQ(PAttributes::kShareObjects, clone->getSetFlags());
    EXPECT_EQ(idsOf(*set), idsOf(*clone));
    FVariant out;
    ASSERT_EQ(kResultOk, clone->get("Copied", out));
    CmString* copy = castToObject<CmString>(out.getObject());
    ASSERT_NE(nullptr, copy);
    // A different address with the same text proves a real copy, whereas the shared entry below
    // must return the very same object.
    EXPECT_NE(copied.get(), copy);
    EXPECT_EQ(std::u16string(u"copied"), copy->text16());
    ASSERT_EQ(kResultOk, clone->get("Shared", out));
    EXPECT_EQ(shared.get(), castToObject<CmString>(out.getObject()));
    uint32 flags = 0;
    clone->getFlags("Tempo", flags);
    EXPECT_EQ(0x8u, flags);
    // The two Copied objects are different instances, yet the sets compare equal, so the
    // comparison goes by content.
    EXPECT_EQ(0, set->compare(clone));
}

TEST(PAttributes, EqualValuesCompareEqualWhateverTheirFlagsOtherwiseByAddress)
{
    Set a = newSet();
    Set b = newSet();
    setInt(*a, "Tempo", 120, 0x2);
    setInt(*b, "Tempo", 120, 0x8);
    setInt(*a, "Gone", 1);
    // A removed entry does not take part in the comparison, so a still equals b although a holds
    // one more id.
    a->remove("Gone");
    EXPECT_EQ(0, a->compare(b));
    EXPECT_EQ(0, b->compare(a));
    EXPECT_EQ(0, a->compare(a));

    setInt(*b, "Rating", 2);
    // Unequal sets are ordered by address, the lower one giving 1. Which set lies lower is decided
    // at run time, so the test sorts them first and then expects opposite signs.
    PAttributes* lower = a.get() < b.get() ? a.get() : b.get();
    PAttributes* higher = lower == a.get() ? b.get() : a.get();
    EXPECT_EQ(1, lower->compare(higher));
    EXPECT_EQ(-1, higher->compare(lower));

    IPtr<CmString> other = owned(new CmString(u"x"));
    EXPECT_EQ(1, a->compare(other));
}

TEST(PAttributes, TransientEntriesAreStoredOnlyWhenAskedButAlwaysStreamed)
{
    Set set = newSet();
    setInt(*set, "Tempo", 120, IAttributes::kTransient);
    setInt(*set, "Hidden", 1, IAttributes::kNeverStored);
    setInt(*set, "Rating", 4);
    EXPECT_EQ(1, storedEntryCount(*set));
    set->setSetFlags(PAttributes::kWriteTransient);
    // kWriteTransient lets Tempo in, but Hidden stays out because kNeverStored is not affected by
    // it.
    EXPECT_EQ(2, storedEntryCount(*set));
    set->setSetFlags(0);

    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    // write includes the transient entry although the set flags are 0, and the set flags are still
    // 0 afterwards.
    ASSERT_EQ(kResultOk, set->write(stream));
    EXPECT_EQ(0u, set->getSetFlags());

    Set read = newSet(PAttributes::kKeepEmptyValues);
    setInt(*read, "Old", 1);
    stream->rewind();
    ASSERT_EQ(kResultOk, read->read(stream));
    EXPECT_EQ(PAttributes::kKeepEmptyValues, read->getSetFlags());
    // Reading replaces the entries, so Old is gone, but the set flags of the reading set stay as
    // they were. The transient flag travels with its entry.
    EXPECT_EQ((std::vector<std::string>{"Rating", "Tempo"}), idsOf(*read));
    EXPECT_EQ(120, intOf(*read, "Tempo"));
    uint32 flags = 0;
    read->getFlags("Tempo", flags);
    EXPECT_EQ(uint32(IAttributes::kTransient), flags);
}

TEST(PAttributes, WritesABinaryListHoldingTheSetAndItsEntries)
{
    Set set = newSet();
    setInt(*set, "Tempo", 120, 0x2);
    IPtr<FAttributes> list = owned(new FAttributes);
    set->storeAttributes(list);
    // The entry is fetched to learn its address, which write puts into the stream. This works
    // because the list hands out the set's own entry object and not a copy.
    IPtr<CmObject> entry = owned(list->getNextListObject("PAttr"));

    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    ASSERT_EQ(kResultOk, set->write(stream));
    // The outer list has one element, PAttributes, which holds the set's class name and address.
    // Inside it a list with one PAttr element holds the entry in the same way. The count 4 then
    // announces the entry's values: ID with the text, Type, Flags with the 0x2 given above, and
    // Long with 120. Each name is preceded by its length including the NUL, so PAttributes gets
    // 12.
    const std::vector<uint8> expected = Bytes()
                                            .i32(1)
                                            .text("PAttributes")
                                            .u16(2)
                                            .u16(201)
                                            .i32(1)
                                            .u16(20)
                                            .text("QmMedia::PAttributes")
                                            .i64(identifierOf(set.get()))
                                            .i32(1)
                                            .text("PAttr")
                                            .u16(2)
                                            .u16(201)
                                            .i32(1)
                                            .u16(20)
                                            .text("QmMedia::PStringIDMediaAttribute")
                                            .i64(identifierOf(entry.get()))
                                            .i32(4)
                                            .text("ID")
                                            .u16(8)
                                            .text("Tempo")
                                            .text("Type")
                                            .u16(1)
                                            .i64(1)
                                            .text("Flags")
                                            .u16(1)
                                            .i64(2)
                                            .text("Long")
                                            .u16(1)
                                            .i64(120)
                                            .data;
    EXPECT_EQ(expected, std::vector<uint8>(stream->getData(), stream->getData() + stream->getSize()));
}

TEST(PAttributes, EveryKindOfValueSurvivesTheStream)
{
    Set set = newSet();
    // This number does not fit into 32 bits, so a narrower step on the way would change it.
    setInt(*set, "Long", -5000000000LL);
    FVariant real(2.5);
    set->set("Real", real, 0);
    FVariant wide(u"Br\u00fccke");
    set->set("Wide", wide, 0);
    FVariant narrow("plain");
    set->set("Narrow", narrow, 0);
    FVariant object;
    // The new string's first reference goes to the variant, which owns it; the set takes another
    // for its entry.
    object.setObject(static_cast<FObject*>(new CmString(u"obj")), true);
    set->set("Object", object, 0);

    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    ASSERT_EQ(kResultOk, set->write(stream));
    stream->rewind();
    Set read = newSet();
    ASSERT_EQ(kResultOk, read->read(stream));
    EXPECT_EQ(-5000000000LL, intOf(*read, "Long"));
    FVariant out;
    ASSERT_EQ(kResultOk, read->get("Real", out));
    EXPECT_EQ(2.5, out.getFloat());
    ASSERT_EQ(kResultOk, read->get("Wide", out));
    EXPECT_EQ(std::u16string(u"Br\u00fccke"), out.getString16());
    ASSERT_EQ(kResultOk, read->get("Narrow", out));
    EXPECT_EQ(std::u16string(u"plain"), out.getString16()) << "texts are stored as UTF-16";
    ASSERT_EQ(kResultOk, read->get("Object", out));
    CmString* text = castToObject<CmString>(out.getObject());
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::u16string(u"obj"), text->text16());
}

TEST(PAttributes, TravelsThroughTheObjectArchiveAsItsList)
{
    Set set = newSet();
    setInt(*set, "Tempo", 120, 0x2);
    setInt(*set, "Scratch", 1, IAttributes::kTransient);
    FVariant name(u"Loop");
    set->set("FileName", name, 0x8 | 0x1);
    // The object archive goes through storeAttributes, so the set flag is needed here for Scratch
    // to be written. Without it the ids of the copy would differ from those of the original.
    set->setSetFlags(PAttributes::kWriteTransient);

    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    {
        FNewArchive writer(stream, 1, nullptr);
        // The inner block ends the writer before the stream is rewound and read.
        ASSERT_TRUE(writer.writeObject(set));
    }
    stream->rewind();
    FNewArchive reader(stream, 0, nullptr);
    IPtr<CmObject> read = owned(reader.readObject("QmMedia::PAttributes"));
    ASSERT_NE(nullptr, read);
    auto* copy = static_cast<PAttributes*>(read.get());
    EXPECT_EQ(idsOf(*set), idsOf(*copy));
    EXPECT_EQ(0, set->compare(copy));
    EXPECT_EQ(0u, copy->getSetFlags()) << "set flags are not part of the stored form";
}

TEST(PAttributes, TravelsThroughTheXmlArchive)
{
    Set set = newSet();
    setInt(*set, "Tempo", 120, 0x2);
    FVariant name(u"Br\u00fccke");
    set->set("FileName", name, 0x1);
    FVariant real(0.25);
    set->set("Gain", real, 0);
    IPtr<FAttributes> list = owned(new FAttributes);
    // The XML archive writes an attribute list, so the set travels inside one under the key Set,
    // and the reader asks for the same key.
    list->addToObjectList("Set", set, false);

    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    {
        FXmlArchive writer(stream, FXmlArchive::kWriting);
        ASSERT_TRUE(writer.write("Media", *list));
    }
    stream->rewind();
    IPtr<FAttributes> readList = owned(new FAttributes);
    FXmlArchive reader(stream, FXmlArchive::kReading);
    ASSERT_TRUE(reader.read("Media", *readList));
    IPtr<CmObject> read = owned(readList->getNextListObject("Set", "QmMedia::PAttributes"));
    ASSERT_NE(nullptr, read);
    auto* copy = static_cast<PAttributes*>(read.get());
    // The comparison covers a non-ASCII text and 0.25, which binary floating point holds exactly,
    // so no rounding can excuse a difference.
    EXPECT_EQ(0, set->compare(copy));
    uint32 flags = 0;
    copy->getFlags("Tempo", flags);
    EXPECT_EQ(0x2u, flags);
}

TEST(PAttributes, ReadRefusesStreamsWithoutASetAndKeepsTheEntries)
{
    Set set = newSet();
    setInt(*set, "Tempo", 120);

    IPtr<FMemoryStream> other = owned(new FMemoryStream);
    {
        IPtr<FAttributes> list = owned(new FAttributes);
        // A valid list, but with no PAttributes element in it.
        list->setInt("Something", 1);
        FBinArchive writer(other, FBinArchive::kWriting);
        ASSERT_TRUE(writer.write(*list));
    }
    other->rewind();
    EXPECT_EQ(kResultFalse, set->read(other));

    IPtr<FMemoryStream> foreign = owned(new FMemoryStream);
    {
        IPtr<FAttributes> list = owned(new FAttributes);
        IPtr<CmString> text = owned(new CmString(u"x"));
        // The key is the right one, but the object under it is a string, so finding the key is not
        // enough for a successful read.
        list->addToObjectList("PAttributes", text, false);
        FBinArchive writer(foreign, FBinArchive::kWriting);
        ASSERT_TRUE(writer.write(*list));
    }
    foreign->rewind();
    EXPECT_EQ(kResultFalse, set->read(foreign));

    const uint8 garbage[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    IPtr<FMemoryStream> broken = owned(new FMemoryStream);
    broken->writeRaw(garbage, sizeof garbage);
    broken->rewind();
    EXPECT_EQ(kResultFalse, set->read(broken));
    EXPECT_EQ(kResultFalse, set->read(nullptr));

    // None of the four refused reads may clear or change the set, so the old entry has to be
    // replaced only once a set has been found.
    EXPECT_EQ((std::vector<std::string>{"Tempo"}), idsOf(*set));
    EXPECT_EQ(120, intOf(*set, "Tempo"));
}

TEST(PAttributes, RestoringStopsAtTheFirstForeignObject)
{
    // The entries go into the list as B, string, A. Restoring takes B, stops at the string and
    // never reaches A, so the order in the list decides what survives.
    IPtr<PStringIDMediaAttribute> first = owned(new PStringIDMediaAttribute("B", 0));
    first->setInt(1);
    IPtr<PStringIDMediaAttribute> last = owned(new PStringIDMediaAttribute("A", 0));
    last->setInt(2);
    IPtr<CmString> foreign = owned(new CmString(u"x"));
    IPtr<FAttributes> list = owned(new FAttributes);
    list->addToObjectList("PAttr", first, false);
    list->addToObjectList("PAttr", foreign, false);
    list->addToObjectList("PAttr", last, false);

    Set set = newSet();
    setInt(*set, "Old", 1);
    // Stopping early still counts as success, and the entry Old is gone as well: restoring starts
    // from an empty set.
    EXPECT_TRUE(set->restoreAttributes(list));
    EXPECT_EQ((std::vector<std::string>{"B"}), idsOf(*set));
}

TEST(PAttributes, TheClassFactoryMakesSetsAndEntriesByNameAndAnEmptySetForTheInterfaceId)
{
    ClassFactory* factory = ClassFactory::instance();
    IPtr<FUnknown> byName = owned(factory->createObject("QmMedia::PAttributes"));
    EXPECT_NE(nullptr, castToObject<PAttributes>(byName));
    IPtr<FUnknown> entry = owned(factory->createObject("QmMedia::PStringIDMediaAttribute"));
    EXPECT_NE(nullptr, castToObject<PStringIDMediaAttribute>(entry));

    IPtr<FUnknown> made = owned(factory->createObject(&IAttributes::iid));
    ASSERT_NE(nullptr, made);
    // The cast relies on the object having been asked for by the id of IAttributes, so the pointer
    // already stands for that interface.
    auto* set = static_cast<IAttributes*>(made.get());
    EXPECT_EQ(0, set->count());
    setInt(*set, "Tempo", 1);
    EXPECT_TRUE(set->contains("Tempo"));

    PAttributes plain;
    EXPECT_TRUE(plain.isTypeOf("CmObject"));
    EXPECT_TRUE(plain.isTypeOf("FObject"));
    // With false, isTypeOf checks only the object's own class and ignores the base classes that
    // matched above.
    EXPECT_FALSE(plain.isTypeOf("CmObject", false));
    PStringIDMediaAttribute attribute;
    // The names of the base classes, which isTypeOf also accepts for an entry.
    for (const char8* name : {"FStringIDAttribute", "FAttributeValue", "CmObject", "FObject"})
        EXPECT_TRUE(attribute.isTypeOf(name)) << name;
    EXPECT_STREQ("QmMedia::PStringIDMediaAttribute", attribute.isA());
}

} // namespace
} // namespace Quelmarsh::QmMedia
