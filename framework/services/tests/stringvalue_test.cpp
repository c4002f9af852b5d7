/*
 * Checks three text values: one that holds a string, a list whose integer value is the index of
 * the chosen entry, and a recent list that keeps each text once with the newest first. Many tests
 * change a value and then look at two observers: RecordingTarget counts how often it was told, and
 * RecordingDependent is read after tick(). The storage tests write a value to a byte stream or an
 * attribute list and restore it into a second value, rewinding the stream in between. The last
 * test covers class records, interfaces and clones.
 */
#include "framework/services/stringvalue.h"

#include "base/classfactory.h"
#include "base/iptr.h"
#include "cm/cmarray.h"
#include "cm/cmstring.h"
#include "framework/services/recentstringlistvalue.h"
#include "framework/services/stringlistvalue.h"
#include "framework/services/tests/valuetestsupport.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fnewarchive.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Binding::IntValue;
using Binding::RecentStringListValue;
using Binding::StringListValue;
using Binding::StringValue;
using Binding::Value;
using Testing::ByteVectorStream;
using Testing::RecordingDependent;
using Testing::RecordingTarget;
using Testing::tick;
using Testing::utf8Of;

using Texts = std::vector<std::string>;

Texts entriesOf(StringListValue& list)
{
    Texts result;
    for (int32 i = 0; i < list.getStringCount(); ++i)
        result.push_back(utf8Of(String(list.getStringAt(i))));
    return result;
}

// The UTF-16 texts of a test as a null-terminated array.
class TextArray
{
public:
    // The array is passed on without a length, so the closing null marks where a list stops
    // reading.
    TextArray(std::initializer_list<const char16*> texts) : pointers(texts) { pointers.push_back(nullptr); }
    const char16* const* get() const { return pointers.data(); }

private:
    std::vector<const char16*> pointers;
};

//------------------------------------------------------------------------------
// Lists

TEST(StringListValue, KeepsItsRangeOverTheEntriesAndItsChoiceOnTheSameEntry)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char16*> start;
        // Index set before the operation; a negative one leaves the choice the list starts with.
        int32 chosen;
        std::function<void(StringListValue&)> operation;
        Texts entries;
        int32 minimum, maximum, value;
    };
    // In each case the range runs from 0 to the last index, and an empty list has -1 for minimum,
    // maximum and value. The choice follows its entry: with "b" chosen at 1, a new first entry
    // moves the value to 2. If the chosen last entry of three goes, the value drops from 2 to the
    // new maximum 1. An index equal to the count is valid for inserting, but not for removing.
    const Case cases[] = {
        {"appended in order",
         {},
         -1,
         [](StringListValue& l)
         {
             // The first entry takes the value from -1 to 0, and the second leaves it there.
             l.addString(u"b");
             l.addString(u"a");
         },
         {"b", "a"},
         0,
         1,
         0},
        {"sorted between",
         {u"a", u"c"},
         0,
         [](StringListValue& l) { l.addStringSorted(u"b"); },
         {"a", "b", "c"},
         0,
         2,
         0},
        {"sorted last",
         {u"a", u"c"},
         0,
         [](StringListValue& l) { l.addStringSorted(u"d"); },
         {"a", "c", "d"},
         0,
         2,
         0},
        {"sorted into nothing", {}, -1, [](StringListValue& l) { l.addStringSorted(u"q"); }, {"q"}, 0, 0, 0},
        {"first keeps the choice",
         {u"a", u"b", u"c"},
         1,
         [](StringListValue& l) { l.addStringFirst(u"x"); },
         {"x", "a", "b", "c"},
         0,
         3,
         2},
        {"first into nothing", {}, -1, [](StringListValue& l) { l.addStringFirst(u"x"); }, {"x"}, 0, 0, 0},
        {"remove all", {u"a", u"b"}, 1, [](StringListValue& l) { l.removeAllStrings(); }, {}, -1, -1, -1},
        {"remove the chosen last",
         {u"a", u"b", u"c"},
         2,
         [](StringListValue& l) { l.removeStringAt(2); },
         {"a", "b"},
         0,
         1,
         1},
        {"remove outside",
         {u"a"},
         0,
         [](StringListValue& l) { EXPECT_FALSE(l.removeStringAt(1)); },
         {"a"},
         0,
         0,
         0},
        {"insert at the end",
         {u"a"},
         0,
         [](StringListValue& l) { EXPECT_TRUE(l.insertStringAt(1, u"z")); },
         {"a", "z"},
         0,
         1,
         0},
        {"insert outside",
         {u"a"},
         0,
         [](StringListValue& l) { EXPECT_FALSE(l.insertStringAt(3, u"z")); },
         {"a"},
         0,
         0,
         0},
        {"replace",
         {u"a", u"b"},
         0,
         [](StringListValue& l) { EXPECT_TRUE(l.setStringAt(1, u"B")); },
         {"a", "B"},
         0,
         1,
         0},
        {"replace outside",
         {u"a"},
         0,
         [](StringListValue& l) { EXPECT_FALSE(l.setStringAt(-1, u"B")); },
         {"a"},
         0,
         0,
         0},
        {"choose by text",
         {u"a", u"b"},
         0,
         [](StringListValue& l) { l.fromString(u"b"); },
         {"a", "b"},
         0,
         1,
         1},
        {"no case folding",
         {u"a", u"b"},
         0,
         [](StringListValue& l) { l.fromString(u"B"); },
         {"a", "b"},
         0,
         1,
         0},
        {"select", {u"a", u"b"}, 0, [](StringListValue& l) { l.selectString(u"b"); }, {"a", "b"}, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextArray start(c.start);
        StringListValue list(start.get());
        if (c.chosen >= 0) list.setValue(c.chosen);
        c.operation(list);
        EXPECT_EQ(entriesOf(list), c.entries);
        EXPECT_EQ(list.getMin(), c.minimum);
        EXPECT_EQ(list.getMax(), c.maximum);
        EXPECT_EQ(list.getValue(), c.value);
    }
}

TEST(StringListValue, TellsTheTargetOfAChoiceAndNothingOfAMiss)
{
    TextArray texts{u"a", u"b"};
    StringListValue list(texts.get());
    RecordingTarget target;
    list.setTarget(&target, 0, false);
    RecordingDependent dependent(list);

    // None of these three calls changes anything: "B" matches no entry because case counts, "a" is
    // already chosen, and entry 0 is replaced by the text it has.
    list.fromString(u"B");
    list.selectString(u"a");
    list.setStringAt(0, u"a");
    tick();
    EXPECT_EQ(target.told, 0);
    EXPECT_TRUE(dependent.updates.empty()) << "nothing changed";

    list.fromString(u"b");
    EXPECT_EQ(target.told, 1);
    EXPECT_EQ(list.toUtf8(), "b");
    list.removeAllStrings();
    EXPECT_EQ(list.toUtf8(), "");
    tick();
    // The choice of "b" and the emptying both came before this tick, yet one message arrives.
    EXPECT_EQ(dependent.messages(), std::vector<int32>{1});

    StringListValue empty;
    // Without entries there is nothing to match, so the index stays at -1.
    empty.fromString(u"");
    EXPECT_EQ(empty.getValue(), -1);
    EXPECT_EQ(empty.getType(), 3);
    EXPECT_EQ(empty.getKind(), 1);
    // A null array is accepted and adds nothing.
    empty.addStrings(nullptr);
    EXPECT_EQ(empty.getStringCount(), 0);
}

TEST(RecentStringListValue, KeepsEachTextOnceNewestFirstUpToItsMaximum)
{
    RecentStringListValue recent;
    EXPECT_EQ(recent.getMaxRecent(), 5);
    recent.setMaxRecent(3);
    TextArray texts{u"a", u"b", u"c"};
    // The texts go in one by one, each at the front, so the array order comes out reversed.
    recent.addStrings(texts.get());
    EXPECT_EQ(entriesOf(recent), (Texts{"c", "b", "a"}));
    // A fourth text exceeds the maximum of 3 and pushes out the oldest, "a".
    recent.addString(u"d");
    EXPECT_EQ(entriesOf(recent), (Texts{"d", "c", "b"}));
    // A text already in the list moves to the front, so the count stays 3 and nothing is pushed
    // out.
    recent.addString(u"b");
    EXPECT_EQ(entriesOf(recent), (Texts{"b", "d", "c"}));

    // Through the list interface the recent rules hold too.
    auto* face = queryInterfaceOf<IStringList>(recent.asIValue2());
    ASSERT_NE(face, nullptr);
    face->addString(u"c");
    EXPECT_EQ(entriesOf(recent), (Texts{"c", "b", "d"}));
    EXPECT_TRUE(face->containsString(u"d"));
    // Index 3 equals the count, one past the last entry, and answers null.
    EXPECT_EQ(face->getStringAt(3), nullptr);
    // Gives back the reference that came with the queried interface.
    face->release();

    // Chooses the last entry, which the smaller maximum then removes, so the index 2 has to come
    // down to 1.
    recent.setValue(2);
    recent.setMaxRecent(2);
    EXPECT_EQ(entriesOf(recent), (Texts{"c", "b"}));
    EXPECT_EQ(recent.getValue(), 1) << "clamped to the new end";
    // A larger maximum brings back nothing: the removed entry is gone.
    recent.setMaxRecent(5);
    EXPECT_EQ(entriesOf(recent), (Texts{"c", "b"}));
    recent.setMaxRecent(-1);
    EXPECT_EQ(recent.getStringCount(), 0) << "a negative maximum empties the list and ends";
}

//------------------------------------------------------------------------------
// Text value

TEST(StringValue, ReadingItsOwnTextSendsNothingButTellsTheTarget)
{
    StringValue value(u"abc");
    RecordingTarget target;
    value.setTarget(&target, 0, false);
    RecordingDependent dependent(value);

    value.fromString(u"abc");
    tick();
    EXPECT_TRUE(dependent.updates.empty());
    EXPECT_EQ(target.told, 1);

    value.fromString(u"xyz");
    tick();
    EXPECT_EQ(dependent.messages(), std::vector<int32>{1});
    EXPECT_EQ(target.told, 2);
    EXPECT_EQ(value.toUtf8(), "xyz");
    EXPECT_EQ(value.getValue(), 1);

    value.setValue(0);
    EXPECT_EQ(value.toUtf8(), "xyz") << "setValue never touches the text";
    // Going from "xyz" to the empty text is a change and answers true; the null pointer after it
    // answers false.
    EXPECT_TRUE(value.changeText(u""));
    EXPECT_FALSE(value.changeText(nullptr));
    EXPECT_EQ(value.getValue(), 0);
    EXPECT_EQ(value.getKind(), 3);
    EXPECT_EQ(value.getType(), 1);

    value.assignTextAndNotify(u"");
    // The count was 2 before setValue, both changeText calls and assignTextAndNotify, so just one
    // of these told the target.
    EXPECT_EQ(target.told, 3);
    StringValue source(u"from");
    value.assignFrom(&source);
    EXPECT_EQ(value.toUtf8(), "from");
    EXPECT_EQ(target.told, 4);
    IntValue number(0, 9);
    // An integer value is no source of text: the call is ignored and the target hears nothing.
    value.assignFrom(&number);
    EXPECT_EQ(target.told, 4);
}

//------------------------------------------------------------------------------
// Stored forms

TEST(StringValue, TheBinaryFormIsTheStringForm)
{
    ByteVectorStream stream;
    StringValue value(u"ab");
    {
        // The second argument is 1 for writing and 0 for reading. The inner scope ends the writer
        // before the bytes are compared.
        FNewArchive writer(&stream, 1, nullptr);
        EXPECT_TRUE(value.store(&writer));
    }
    // A four-byte length, low byte first, comes before the text. It counts 2 letters, the closing
    // zero and the 3 bytes of the UTF-8 mark, which makes 6.
    EXPECT_EQ(stream.bytes, (std::vector<uint8>{6, 0, 0, 0, 'a', 'b', 0, 0xEF, 0xBB, 0xBF}));

    stream.rewind();
    StringValue restored;
    RecordingTarget target;
    restored.setTarget(&target, 0, false);
    RecordingDependent dependent(restored);
    FNewArchive reader(&stream, 0, nullptr);
    EXPECT_TRUE(restored.restore(&reader));
    EXPECT_EQ(restored.toUtf8(), "ab");
    // Restoring tells the target just as reading a text with fromString does.
    EXPECT_EQ(target.told, 1);
    tick();
    EXPECT_EQ(dependent.messages(), std::vector<int32>{1});
    // The first restore used up all ten bytes, so no length is left to read.
    EXPECT_FALSE(restored.restore(&reader)) << "past the end";
}

TEST(StringValue, TheAttributeFormLendsTheText)
{
    auto attributes = owned(new FAttributes);
    StringValue value(u"lent");
    EXPECT_TRUE(value.storeAttributes(attributes));
    // Compares addresses, not letters. The attributes hold no copy, so the value has to stay alive
    // and unchanged as long as they are read.
    EXPECT_EQ(attributes->getUnicode("String"), value.getString().text16()) << "the list points at the text";

    StringValue restored;
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.toUtf8(), "lent");
    auto empty = owned(new FAttributes);
    // Without a "String" attribute the restore answers false and the former text stays.
    EXPECT_FALSE(restored.restoreAttributes(empty));
    EXPECT_EQ(restored.toUtf8(), "lent");
}

TEST(StringListValue, TheBinaryFormIsTheCountAndTheEntries)
{
    TextArray texts{u"a", u"bc"};
    StringListValue list(texts.get());
    // Set so that the comparison below would show a stored choice.
    list.setValue(1);
    ByteVectorStream stream;
    {
        FNewArchive writer(&stream, 1, nullptr);
        EXPECT_TRUE(list.store(&writer));
    }
    // Each entry has the form of a single text value, so its length again includes the zero and
    // the mark: 1 + 1 + 3 = 5 and 2 + 1 + 3 = 6. With the count that makes 4 + 9 + 10 = 23 bytes.
    const std::vector<uint8> expected{2, 0, 0, 0,                                    // count
                                      5, 0, 0, 0, 'a', 0,   0xEF, 0xBB, 0xBF,        // "a"
                                      6, 0, 0, 0, 'b', 'c', 0,    0xEF, 0xBB, 0xBF}; // "bc"
    EXPECT_EQ(stream.bytes, expected);

    stream.rewind();
    StringListValue restored;
    RecordingTarget target;
    restored.setTarget(&target, 0, false);
    FNewArchive reader(&stream, 0, nullptr);
    EXPECT_TRUE(restored.restore(&reader));
    EXPECT_EQ(entriesOf(restored), (Texts{"a", "bc"}));
    EXPECT_EQ(restored.getValue(), -1) << "the choice is not stored";
    // The range follows the two restored entries although the value stays at -1; addString on an
    // empty list would have chosen entry 0.
    EXPECT_EQ(restored.getMax(), 1);
    // Told once for the whole list, not once for each entry.
    EXPECT_EQ(target.told, 1);
}

TEST(StringListValue, ADamagedCountCreatesOnlyTheEntriesThatAreThere)
{
    std::vector<uint8> bytes{0xE8, 0x03, 0, 0}; // 1000 entries announced
    // These entries have a length of 2, for one letter and the zero. They carry no UTF-8 mark, and
    // reading does not require one.
    for (const char* text : {"x", "y"})
        bytes.insert(bytes.end(), {2, 0, 0, 0, uint8(text[0]), 0});
    ByteVectorStream stream(bytes);
    FNewArchive reader(&stream, 0, nullptr);
    TextArray before{u"kept"};
    StringListValue list(before.get());
    // Restoring appends to what the list holds. The third read meets the end of the stream and
    // makes the result false, but "x" and "y" stay, and the range grows to cover all three
    // entries.
    EXPECT_FALSE(list.restore(&reader));
    EXPECT_EQ(entriesOf(list), (Texts{"kept", "x", "y"}));
    EXPECT_EQ(list.getMax(), 2);
}

TEST(StringListValue, TheAttributeFormHoldsValueRangeAndEntries)
{
    TextArray texts{u"one", u"two", u"three"};
    RecentStringListValue list;
    list.addStrings(texts.get());
    // The recent list holds "three", "two", "one", so index 2 chooses "one".
    list.setValue(2);
    list.setMaxRecent(4);
    auto attributes = owned(new FAttributes);
    EXPECT_TRUE(list.storeAttributes(attributes));
    EXPECT_EQ(attributes->getIntValue("Value"), 2);
    EXPECT_EQ(attributes->getIntValue("Min"), 0);
    // The last index of three entries, independent of the limit of 4 stored under "Max Recent".
    EXPECT_EQ(attributes->getIntValue("Max"), 2);
    EXPECT_EQ(attributes->getIntValue("Max Recent"), 4);
    EXPECT_EQ(attributes->listCount("Strings"), 3u);

    RecentStringListValue restored;
    restored.addString(u"old");
    // Unlike the binary form, this replaces the entries, so "old" disappears. The stored order is
    // kept: adding the texts one by one as recent ones would have reversed it.
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(entriesOf(restored), (Texts{"three", "two", "one"}));
    EXPECT_EQ(restored.getValue(), 2);
    EXPECT_EQ(restored.getMaxRecent(), 4);
    EXPECT_EQ(restored.toUtf8(), "one");

    auto smaller = owned(new FAttributes);
    smaller->setInt("Max Recent", 1);
    // Succeeds with one attribute present, but missing entries count as none, so the former three
    // are dropped.
    EXPECT_TRUE(restored.restoreAttributes(smaller));
    EXPECT_EQ(restored.getMaxRecent(), 1);
    EXPECT_EQ(restored.getStringCount(), 0) << "the list empties: no \"Strings\"";
}

TEST(StringValues, TravelThroughTheObjectArchiveUnderTheirRecords)
{
    ByteVectorStream stream;
    {
        // The originals are released at the end of this scope, so what is read below are new
        // objects.
        auto text = owned(new StringValue(u"message"));
        TextArray texts{u"p", u"q"};
        auto list = owned(new StringListValue(texts.get()));
        auto recent = owned(new RecentStringListValue);
        recent->addString(u"r");
        FNewArchive writer(&stream, 1, nullptr);
        EXPECT_TRUE(writer.writeObject(text));
        EXPECT_TRUE(writer.writeObject(list));
        EXPECT_TRUE(writer.writeObject(recent));
    }
    stream.rewind();
    FNewArchive reader(&stream, 0, nullptr);
    // Objects come back in the order in which they were written, so these three reads must keep
    // that order.
    auto text = owned(reader.readObject(nullptr));
    auto list = owned(reader.readObject(nullptr));
    auto recent = owned(reader.readObject(nullptr));
    // The casts below dereference all three, so a null one has to end the test here.
    ASSERT_TRUE(text && list && recent);
    EXPECT_EQ(static_cast<StringValue*>(text.get())->toUtf8(), "message");
    EXPECT_EQ(entriesOf(*static_cast<StringListValue*>(list.get())), (Texts{"p", "q"}));
    EXPECT_EQ(entriesOf(*static_cast<StringListValue*>(recent.get())), Texts{"r"});
}

TEST(StringValues, RecordsClonesAndFaces)
{
    // The class factory finds a class by name, while isA answers className. The two differ for
    // each record, and the one for the recent list has no "Binding::" in front.
    struct Record
    {
        const char* name;
        const char* className;
        const char* parent;
    };
    for (const Record& record :
         {Record{"UStringValue", "Binding::StringValue", "UValue"},
          Record{"UStringListValue", "Binding::StringListValue", "UIntDefValue"},
          Record{"URecentStringListValue", "RecentStringListValue", "UStringListValue"}})
    {
        const MetaClass* found = ClassFactory::instance()->findClass(record.name);
        ASSERT_NE(found, nullptr) << record.name;
        EXPECT_STREQ(found->getParent()->getName(), record.parent);
        auto* created = castToObject<Value>(ClassFactory::instance()->createObject(record.name));
        ASSERT_NE(created, nullptr);
        EXPECT_STREQ(created->isA(), record.className);
        EXPECT_EQ(created->getMetaClass(), found);
        // The cast leaves the reference from createObject with the same object, so one release is
        // enough.
        created->release();
    }
    RecentStringListValue recent;
    // With true the parent classes count as well; with false just the object's own class does, so
    // even its direct parent is a miss.
    EXPECT_TRUE(recent.isTypeOf("Binding::IntDefValue", true));
    EXPECT_FALSE(recent.isTypeOf("Binding::StringListValue", false));

    for (const FUID* id : {&StringValue::kClassId, &StringListValue::kClassId})
    {
        FUnknown* face = ClassFactory::instance()->createObject(id);
        void* valueFace = nullptr;
        ASSERT_NE(face, nullptr);
        // The query adds a second reference to the one from createObject, hence the two releases
        // below.
        EXPECT_EQ(face->queryInterface(IValue2::iid, &valueFace), kResultOk);
        EXPECT_EQ(valueFace, static_cast<void*>(face));
        static_cast<IValue2*>(valueFace)->release();
        face->release();
    }

    recent.setMaxRecent(2);
    recent.addString(u"a");
    recent.addString(u"b");
    RecentStringListValue* copy = recent.clone();
    EXPECT_EQ(copy->getMaxRecent(), 2);
    // The clone keeps the order; adding "b" and then "a" again as recent texts would have turned
    // it round.
    EXPECT_EQ(entriesOf(*copy), (Texts{"b", "a"}));
    EXPECT_NE(copy->getEntryAt(0), recent.getEntryAt(0)) << "entries are cloned";
    copy->release();

    CmArray copies;
    // Set before the entries arrive, so the array owns the copies and the test releases none of
    // them.
    copies.setOwnership(CmContainer::kOwned);
    recent.copyEntriesTo(copies);
    ASSERT_EQ(copies.getCount(), 2);
    EXPECT_NE(copies.at(0), recent.getEntryAt(0));

    StringValue text(u"t");
    StringValue* textCopy = text.clone();
    EXPECT_EQ(textCopy->toUtf8(), "t");
    textCopy->release();
}

} // namespace
} // namespace Quelmarsh
