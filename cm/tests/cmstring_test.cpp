/*
 * Checks CmString as an object, as a string interface and as the product of splitting a text.
 * Queries and clones hand out references that the caller gives back, reading in the other width
 * converts the string in place, and splitting fills a container with new CmStrings. partsOf turns
 * such a container into plain std::strings, so that whole results can be compared at once.
 */
#include "base/classfactory.h"
#include "base/iptr.h"
#include "cm/cmarray.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmstring.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

TEST(CmString, EqualityAndOrderFollowTheTextAcrossWidths)
{
    auto narrow = owned(new CmString("a"));
    auto wide = owned(new CmString(u"a"));
    auto upper = owned(new CmString("A"));
    EXPECT_TRUE(narrow->isEqual(wide));
    EXPECT_TRUE(wide->isEqual(narrow));
    EXPECT_FALSE(narrow->isEqual(upper));
    EXPECT_GT(narrow->compare(upper), 0);
    EXPECT_EQ(wide->compare(narrow), 0);

    auto other = CmTest::makeValue(1);
    EXPECT_FALSE(narrow->isEqual(other)); // another class: identity
    EXPECT_TRUE(narrow->isEqual(narrow));
}

TEST(CmString, HashTakesBytesAsSignedAndUnitsAsUnsigned)
{
    struct Case
    {
        CmString* text;
        uint32 buckets;
        int32 hash;
    };
    // As a signed byte 0xE9 is -23, which wraps to 4294967273 and leaves 273 modulo 1000, while
    // the UTF-16 unit stays 233. A bucket count of 0 has to give 0 rather than divide.
    const Case cases[] = {
        {new CmString("ab"), 1000, 306},      {new CmString("\xE9"), 1000, 273},
        {new CmString(u"\u00e9"), 1000, 233}, {new CmString("ab"), 1, 0},
        {new CmString(""), 1000, 0},          {new CmString("ab"), 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text->hash(c.buckets), c.hash) << c.buckets;
        c.text->release();
    }
}

TEST(CmString, CloneIsEqualButDistinct)
{
    auto original = owned(new CmString(u"text"));
    auto copy = owned(original->clone());
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(copy->isEqual(original));
    // A change to the copy must not show in the original, even if the two were to share their text
    // at first.
    copy->setText8("other");
    EXPECT_STREQ(original->getText8(), "text");
}

TEST(CmString, AnswersItsInterfacesAndConvertsOnReading)
{
    auto text = owned(new CmString("abc"));
    IString* string = queryInterfaceOf<IString>(static_cast<IStringResult*>(text.get()));
    ASSERT_NE(string, nullptr);
    EXPECT_FALSE(string->isWideString());
    EXPECT_EQ(std::u16string(string->getText16()), u"abc");
    EXPECT_TRUE(string->isWideString()); // converted in place
    string->release();

    IStringResult* result = queryInterfaceOf<IStringResult>(static_cast<IString*>(text.get()));
    ASSERT_NE(result, nullptr);
    result->setText("set");
    result->release();
    EXPECT_STREQ(text->getText8(), "set");
    // Both queries added a reference and both were released, so only the owning pointer's is left.
    EXPECT_EQ(text->getRefCount(), 1);
}

TEST(CmString, TheStringInterfaceIdCreatesAFreshString)
{
    FUnknown* unknown = ClassFactory::instance()->createObject(&IString::iid);
    ASSERT_NE(unknown, nullptr);
    auto* string = static_cast<IString*>(unknown);
    EXPECT_STREQ(string->getText8(), "");
    string->setText16(u"x");
    EXPECT_STREQ(string->getText8(), "x");
    CmString* object = castToObject<CmString>(unknown);
    ASSERT_NE(object, nullptr);
    // castToObject adds no reference, so the one release through string below ends the object for
    // all three pointers.
    EXPECT_EQ(object->getRefCount(), 1);
    string->release();

    FUnknown* byName = ClassFactory::instance()->createObject("CmString");
    ASSERT_NE(castToObject<CmString>(byName), nullptr);
    byName->release();
}

// The cast is unchecked: the container may hold nothing but CmStrings.
std::vector<std::string> partsOf(const CmContainer& container)
{
    std::vector<std::string> parts;
    for (CmObject* element : CmTest::elementsOf(container))
        parts.emplace_back(static_cast<CmString*>(element)->getText8());
    return parts;
}

TEST(CmString, SplitTextKeepsEmptyPartsAndMayDropAnEmptyLastOne)
{
    struct Case
    {
        const char16* text;
        bool trim;
        bool skipEmptyLast;
        std::vector<std::string> parts;
    };
    // Trimming comes before the test for an empty last part: with both flags u" a , " leaves "a"
    // and an empty rest, which is dropped. An empty text is one empty part, or none when that may
    // be dropped.
    const Case cases[] = {
        {u"a,,b", false, false, {"a", "", "b"}},
        {u"a,", false, false, {"a", ""}},
        {u"a,", false, true, {"a"}},
        {u" a , b ", true, false, {"a", "b"}},
        {u" a , ", true, true, {"a"}},
        {u"", false, false, {""}},
        {u"", false, true, {}},
    };
    for (const Case& c : cases)
    {
        CmArray array;
        EXPECT_EQ(splitText(c.text, array, u',', c.trim, c.skipEmptyLast), int32(c.parts.size()));
        EXPECT_EQ(partsOf(array), c.parts);
        EXPECT_EQ(array.getOwnership(), CmContainer::kOwned);
    }
}

TEST(CmString, SplitText8AddsToAnyContainerAndLeavesItsFlag)
{
    auto list = owned(new CmLinkedList);
    // Set by the caller here, since splitText8 leaves the flag alone and the new strings need an
    // owner.
    list->setOwnership(CmContainer::kOwned);
    EXPECT_EQ(splitText8("x|y|", *list, '|', false, true), 2);
    EXPECT_EQ(partsOf(*list), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(list->getOwnership(), CmContainer::kOwned);
}

TEST(CmString, TheEmptyStringIsEmpty)
{
    EXPECT_TRUE(emptyFString.isEmpty());
}

} // namespace
} // namespace Quelmarsh
