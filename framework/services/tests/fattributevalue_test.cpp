/*
 * Checks how an attribute value holds, converts, copies and archives its content. Flag words drive
 * the tests: kind bits say what is held, ownership bits decide whether a reference is added,
 * adopted or left alone, and lasting bits survive a change of content. Reference counts and
 * instance counters on the test objects are read again once the values are gone. The storage tests
 * compare bytes with those recordOf and objectRecord build, and the restore tests feed such
 * records to a TestArchive opened with 0 for reading instead of 1 for writing.
 */
#include "framework/services/fattributevalue.h"

#include "framework/services/fidattribute.h"
#include "framework/services/tests/attributetestobjects.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using AttributeTest::Counted;
using AttributeTest::CountedString;
using AttributeTest::Foreign;
using Testing::ByteVectorStream;
using Testing::TestArchive;
using V = FAttributeValue;

TEST(FAttributeValue, GettersConvertBetweenNumbersAndTexts)
{
    V value;
    // Parsing skips leading characters that belong to no number, keeps a minus sign, takes a comma
    // as the decimal point and gives 0 when there is no digit.
    value.setString8("abc42");
    EXPECT_EQ(value.getInt64(), 42);
    value.setString8("3,5");
    EXPECT_DOUBLE_EQ(value.getFloat(), 3.5);
    value.setString16(u"x-17");
    EXPECT_EQ(value.getInt64(), -17);
    value.setString8("no digits");
    EXPECT_EQ(value.getInt64(), 0);

    // A number is converted neither to the other number type nor to text: the int 12 reads as 0
    // through getFloat, and getString8 gives null.
    value.setInt(12);
    EXPECT_EQ(value.getFloat(), 0);
    EXPECT_EQ(value.getString8(), nullptr);
    value.setFloat(2.5);
    EXPECT_EQ(value.getInt64(), 0);
    EXPECT_DOUBLE_EQ(value.getFloat(), 2.5);

    // With flags of 0 the value takes no reference, so these stack objects have to outlive their
    // use through it. A CmString is read like a text, while a Counted yields null and 0.
    CmString text("7 days");
    value.setObject(&text, 0);
    EXPECT_EQ(value.getInt64(), 7);
    EXPECT_EQ(std::u16string(value.getString16()), u"7 days");
    Counted other;
    value.setObject(&other, 0);
    EXPECT_EQ(value.getString16(), nullptr);
    EXPECT_EQ(value.getInt64(), 0);

    int target = 0;
    value.setPointer(&target);
    EXPECT_EQ(value.getPointer(), &target);
    EXPECT_EQ(value.getObject(), nullptr);
}

TEST(FAttributeValue, LentTextsStayTheCallersUntilAConversionNeedsACopy)
{
    char8 text8[] = "12 apples";
    V narrow;
    // For a text the kCounted bit means lent: the value keeps the caller's pointer, so getString8
    // returns the very address of text8.
    narrow.setString8(text8, true);
    EXPECT_EQ(narrow.getFlags(), V::kText | V::kCounted);
    EXPECT_EQ(narrow.getString8(), text8);
    EXPECT_EQ(narrow.getInt64(), 12); // parsing makes it owned
    EXPECT_FALSE(narrow.isLentText());
    text8[0] = '9';
    EXPECT_STREQ(narrow.getString8(), "12 apples");

    char16 text16[] = u"wide";
    V wide;
    wide.setString16(text16, true);
    EXPECT_TRUE(wide.isWideString());
    EXPECT_EQ(wide.getString16(), text16);
    EXPECT_STREQ(wide.getString8(), "wide");
    EXPECT_FALSE(wide.isLentText());
    EXPECT_FALSE(wide.isWideString()); // the owned copy was turned 8-bit in place
    EXPECT_NE(wide.getString16(), text16);
}

TEST(FAttributeValue, SettersKeepTheLastingFlagsAndReplaceTheRest)
{
    FStringIDAttribute attribute("name", FStringIDAttribute::kCreateTransient |
                                             FStringIDAttribute::kCreateNotCloned |
                                             FStringIDAttribute::kCreateFullObject);
    // 0x08C0 is 0x40, 0x80 and 0x800 together, the lasting bits. The setters below exchange the
    // kind and ownership bits around them.
    EXPECT_EQ(attribute.getFlags(), 0x08C0);
    attribute.setString16(u"text", true);
    EXPECT_EQ(attribute.getFlags(), 0x08C0 | V::kText | V::kWide | V::kCounted);
    Counted object;
    attribute.setObject(&object, V::kCounted);
    EXPECT_EQ(attribute.getFlags(), 0x08C0 | V::kObject | V::kCounted);
    EXPECT_EQ(object.getRefCount(), 2);
    attribute.setObject(&object, V::kCounted); // the object already held: nothing changes
    EXPECT_EQ(object.getRefCount(), 2);
    // Switching to a number gives the reference back. The attribute is declared before the object
    // and so destroyed after it; still holding the object then would mean releasing one that is
    // gone.
    attribute.setInt(1);
    EXPECT_EQ(attribute.getFlags(), 0x08C0 | V::kInt);
    EXPECT_EQ(object.getRefCount(), 1);

    struct Case
    {
        int32 creation;
        uint16 flags;
    };
    // The creation value 4 sets no flag, so 15, which is 1, 2, 4 and 8 together, gives just 0x40,
    // 0x80 and 0x800, or 0x8C0.
    for (Case c : {Case{1, 0x40}, Case{2, 0x80}, Case{4, 0}, Case{8, 0x800}, Case{15, 0x8C0}})
        EXPECT_EQ(FStringIDAttribute("n", c.creation).getFlags(), c.flags) << c.creation;
}

TEST(FAttributeValue, ObjectsFollowTheirOwnershipBits)
{
    auto* adopted = new Counted(1);
    {
        V value;
        // kOwned adopts the caller's reference instead of adding one, so the count stays 1.
        // detachObject hands that reference back and leaves no kind; setting the object again lets
        // the end of the scope free it.
        value.setObject(adopted, V::kOwned);
        EXPECT_EQ(adopted->getRefCount(), 1);
        CmObject* detached = value.detachObject();
        EXPECT_EQ(detached, adopted);
        EXPECT_EQ(value.kind(), 0);
        value.setObject(detached, V::kOwned);
    }
    EXPECT_EQ(Counted::alive, 0);

    Counted uncounted;
    {
        V value;
        value.setObject(&uncounted, 0);
        value.clear();
        EXPECT_EQ(value.getFlags(), V::kObject); // the flags stay
    }
    EXPECT_EQ(uncounted.getRefCount(), 1);
}

TEST(FAttributeValue, CopiesCloneOwnedValuesAndShareTheRest)
{
    {
        V source;
        source.setObject(new Counted(5), V::kOwned);
        // The owned object is cloned, tag included, so that each value frees its own. Adopting the
        // same reference in both would release it twice.
        V copy(source);
        ASSERT_NE(copy.getObject(), source.getObject());
        EXPECT_EQ(static_cast<Counted*>(copy.getObject())->tag, 5);
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 0);

    Counted shared;
    {
        V source;
        source.setObject(&shared, V::kCounted);
        V copy(source);
        EXPECT_EQ(copy.getObject(), &shared);
        EXPECT_EQ(shared.getRefCount(), 3);
    }
    EXPECT_EQ(shared.getRefCount(), 1);

    Foreign copyable(true);
    Foreign plain(false);
    {
        V withCopy;
        // kOwned will consume a reference at the end of the scope, and the stack object has to
        // keep its first one, so a second is added beforehand.
        copyable.addRef();
        withCopy.setInterface(&copyable, V::kOwned);
        V copied(withCopy);
        EXPECT_NE(copied.getInterface(), &copyable);
        EXPECT_EQ(copied.getFlags(), V::kInterface | V::kOwned);
        EXPECT_EQ(copyable.copies, 1);

        V withoutCopy;
        plain.addRef();
        withoutCopy.setInterface(&plain, V::kOwned);
        // An interface that cannot be copied is shared instead, and the copy carries kCounted
        // where the source has kOwned. The count of 3 is the object's own, the one added above and
        // the copy's.
        V sharing(withoutCopy);
        EXPECT_EQ(sharing.getInterface(), &plain);
        EXPECT_EQ(sharing.getFlags(), V::kInterface | V::kCounted);
        EXPECT_EQ(plain.references, 3);
    }
    EXPECT_EQ(copyable.references, 1);
    EXPECT_EQ(plain.references, 1);

    FStringIDAttribute text("t", FStringIDAttribute::kCreateNotCloned);
    text.setString8("hello");
    FStringIDAttribute* copy = text.clone();
    EXPECT_STREQ(copy->getName(), "t");
    EXPECT_EQ(copy->getFlags(), text.getFlags());
    EXPECT_NE(copy->getString8(), text.getString8());
    EXPECT_STREQ(copy->getString8(), "hello");
    copy->release();
}

TEST(FAttributeValue, IdAttributesCompareByTheirKeys)
{
    FIntIDAttribute five(5);
    // Ids compare unsigned: uint32(-1) is 4294967295 and so greater than 5, where a signed
    // comparison would put it first.
    FIntIDAttribute minusOne(uint32(-1));
    EXPECT_EQ(five.compare(&minusOne), -1);
    EXPECT_EQ(minusOne.compare(&five), 1);
    EXPECT_FALSE(five.isEqual(&minusOne));
    EXPECT_TRUE(five.isEqual(&five));

    FStringIDAttribute upper("Name");
    FStringIDAttribute lower("name");
    EXPECT_EQ(upper.compare(&lower), -1);
    EXPECT_FALSE(upper.isEqual(&lower));
    EXPECT_TRUE(lower.isEqual(&lower));
    EXPECT_FALSE(lower.isEqual(&five));
}

// What an archive holds for a value: flags, then what the kind writes.
std::vector<uint8> recordOf(uint16 flags, const std::vector<uint8>& rest)
{
    std::vector<uint8> bytes{uint8(flags), uint8(flags >> 8)};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// An object record of the test archive: the class name, then the object's bytes.
std::vector<uint8> objectRecord(const std::string& className, const std::vector<uint8>& body)
{
    // The length counts the closing zero, so "CmString" gives 9. Just the lowest of the four
    // length bytes is filled, which limits names to 254 characters.
    std::vector<uint8> bytes{uint8(className.size() + 1), 0, 0, 0};
    bytes.insert(bytes.end(), className.begin(), className.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

const std::vector<uint8> kHiString{3, 0, 0, 0, 'h', 'i', 0};

TEST(FAttributeValue, StoresNumbersAndObjectsByteForByte)
{
    struct Case
    {
        const char* name;
        void (*set)(V&);
        std::vector<uint8> bytes;
    };
    // Static, because the setters are lambdas turned into plain function pointers and cannot
    // capture a local.
    static CmString hi("hi");
    // Numbers take eight bytes, lowest first; 1.0 is 0x3FF0000000000000 and so ends in F0 3F. A
    // text is written as a CmString object, so its bytes differ from the object case in the flags
    // alone.
    const Case cases[] = {
        {"int", [](V& v) { v.setInt(0x0102030405060708); }, recordOf(1, {8, 7, 6, 5, 4, 3, 2, 1})},
        {"float", [](V& v) { v.setFloat(1.0); }, recordOf(4, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"text", [](V& v) { v.setString8("hi"); }, recordOf(8, objectRecord("CmString", kHiString))},
        {"object", [](V& v) { v.setObject(&hi, 0); }, recordOf(2, objectRecord("CmString", kHiString))},
    };
    for (const Case& c : cases)
    {
        V value;
        c.set(value);
        ByteVectorStream out;
        TestArchive writer(&out, 1, nullptr);
        EXPECT_TRUE(value.store(&writer)) << c.name;
        EXPECT_EQ(out.bytes, c.bytes) << c.name;
    }

    // The name goes ahead of the value: 4 length bytes, 3 for "ab" and its zero, 2 for the flags
    // and 8 for the number make 17.
    FStringIDAttribute named("ab");
    named.setInt(1);
    ByteVectorStream out;
    TestArchive writer(&out, 1, nullptr);
    EXPECT_TRUE(named.store(&writer));
    EXPECT_EQ(out.bytes, (std::vector<uint8>{3, 0, 0, 0, 'a', 'b', 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FAttributeValue, RefusesToStoreWhatHasNoStoredForm)
{
    char8 text[] = "lent";
    int target = 0;
    Foreign foreign;
    V lent;
    lent.setString8(text, true);
    V pointer;
    pointer.setPointer(&target);
    V interface;
    interface.setInterface(&foreign, 0);
    V empty;
    for (V* value : {&lent, &pointer, &interface, &empty})
    {
        ByteVectorStream out;
        TestArchive writer(&out, 1, nullptr);
        EXPECT_FALSE(value->store(&writer)) << value->getFlags();
    }
}

TEST(FAttributeValue, RestoredObjectsAndTextsHoldTheReferenceTheReadMade)
{
    struct Case
    {
        const char* name;
        uint16 storedFlags;
        uint16 restoredFlags;
    };
    // Reading makes an object with one reference, which the value takes over: 0x0002 comes back as
    // 0x0022, and 0x0032 drops the counted bit. A text read from an archive belongs to the value,
    // so 0x0018 loses the lent bit, and the wide bit follows the string actually read.
    const Case cases[] = {
        {"owned object", 0x0022, 0x0022},      {"counted object", 0x0012, 0x0012},
        {"uncounted object", 0x0002, 0x0022},  {"both bits", 0x0032, 0x0022},
        {"lasting bits kept", 0x08C2, 0x08E2}, {"owned text", 0x0008, 0x0008},
        {"lent text", 0x0018, 0x0008},         {"wide flag of a narrow text", 0x0408, 0x0008},
    };
    for (const Case& c : cases)
    {
        {
            ByteVectorStream in(recordOf(c.storedFlags, objectRecord("CountedString", kHiString)));
            TestArchive reader(&in, 0, nullptr);
            V value;
            ASSERT_TRUE(value.restore(&reader)) << c.name;
            EXPECT_EQ(value.getFlags(), c.restoredFlags) << c.name;
            EXPECT_STREQ(value.getString8(), "hi") << c.name;
            EXPECT_EQ(CountedString::alive, 1) << c.name;
        }
        // A second reference taken during the restore would keep the string alive here.
        EXPECT_EQ(CountedString::alive, 0) << c.name;
    }
}

TEST(FAttributeValue, RestoreReportsFlagsThatNameNoSingleKind)
{
    // 0x0003 names two kinds at once, and 0x0040 is a lasting bit without a kind. Eight bytes
    // follow the flags, enough for a number, so the failure does not come from a short stream.
    for (uint16 flags : {0x0000, 0x0003, 0x0200, 0x0108, 0x0040})
    {
        ByteVectorStream in(recordOf(flags, {1, 2, 3, 4, 5, 6, 7, 8}));
        TestArchive reader(&in, 0, nullptr);
        V value;
        EXPECT_FALSE(value.restore(&reader)) << flags;
        EXPECT_EQ(reader.getStatus(), FArchive::kBadClassSize) << flags;
        EXPECT_EQ(value.kind(), 0) << flags;
    }
    ByteVectorStream in(std::vector<uint8>{1});
    TestArchive reader(&in, 0, nullptr);
    V value;
    EXPECT_FALSE(value.restore(&reader));
    EXPECT_EQ(reader.getStatus(), FArchive::kBadClassSize);
}

TEST(FAttributeValue, NamedAndNumberedAttributesRoundTrip)
{
    FStringIDAttribute text("greeting", FStringIDAttribute::kCreateNotCloned);
    text.setString16(u"Grüße");
    FIntIDAttribute number(0xFFFFFFF0);
    number.setFloat(-0.25);
    auto* object = new Counted(3);
    FStringIDAttribute holder("held");
    holder.setObject(new CmString("inside"), V::kOwned);

    ByteVectorStream stream;
    TestArchive writer(&stream, 1, nullptr);
    ASSERT_TRUE(writer.writeObject(&text));
    ASSERT_TRUE(writer.writeObject(&number));
    ASSERT_TRUE(writer.writeObject(&holder));
    object->release();

    stream.rewind();
    TestArchive reader(&stream, 0, nullptr);
    // The objects come back in the order they were written, so the class names asked for have to
    // follow it. The static casts below are unchecked and lean on these names.
    CmObject* readText = reader.readObject("FStringIDAttribute");
    CmObject* readNumber = reader.readObject("FIntIDAttribute");
    CmObject* readHolder = reader.readObject("FStringIDAttribute");
    ASSERT_NE(readText, nullptr);
    ASSERT_NE(readNumber, nullptr);
    ASSERT_NE(readHolder, nullptr);

    auto* t = static_cast<FStringIDAttribute*>(readText);
    EXPECT_STREQ(t->getName(), "greeting");
    EXPECT_EQ(t->getFlags(), V::kNotCloned | V::kText | V::kWide);
    EXPECT_EQ(std::u16string(t->getString16()), u"Grüße");
    auto* n = static_cast<FIntIDAttribute*>(readNumber);
    EXPECT_EQ(n->getId(), 0xFFFFFFF0u);
    EXPECT_DOUBLE_EQ(n->getFloat(), -0.25);
    auto* h = static_cast<FStringIDAttribute*>(readHolder);
    ASSERT_NE(h->getObject(), nullptr);
    EXPECT_STREQ(h->getString8(), "inside");
    EXPECT_EQ(h->getFlags(), V::kObject | V::kOwned);

    readText->release();
    readNumber->release();
    readHolder->release();
}

} // namespace
} // namespace Quelmarsh
