/*
 * Checks a reference-counted string object through each of its faces: its interfaces, its text in
 * 8-bit and UTF-16 form, and its class names. One object holds one text, so what is written
 * through one interface is read back through another, and reading in the other width converts the
 * object itself.
 */
#include "base/iptr.h"
#include "base/stringobject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Quelmarsh
{
namespace
{

TEST(StringObject, AnswersItsInterfaces)
{
    auto* object = new StringObject;
    EXPECT_TRUE(object->isWideString());
    EXPECT_EQ(1, object->getRefCount());

    IStringResult* result = queryInterfaceOf<IStringResult>(static_cast<FObject*>(object));
    ASSERT_NE(nullptr, result);
    // Each successful query adds a reference: 1 from new, then 2 and 3.
    EXPECT_EQ(2, object->getRefCount());
    IString* string = queryInterfaceOf<IString>(result);
    ASSERT_NE(nullptr, string);
    EXPECT_EQ(3, object->getRefCount());
    EXPECT_EQ(static_cast<IString*>(object), string);
    EXPECT_EQ(object, castToObject<StringObject>(string));

    // Starts as a non-null value so that the check below proves the failed query cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(kNoInterface, string->queryInterface(FUID(1, 2, 3, 4), &other));
    EXPECT_EQ(nullptr, other);

    // Three releases match the reference from new and the two from the queries; castToObject is
    // not paired with one.
    string->release();
    result->release();
    object->release();
}

TEST(StringObject, TextThroughTheInterfaces)
{
    IPtr<StringObject> object = owned(new StringObject);
    IString& string = *object;
    string.setText8("abc");
    EXPECT_FALSE(string.isWideString());
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(string.getText16()));
    // getText16 changed the object from 8-bit to wide, though it looks like a plain read.
    EXPECT_TRUE(string.isWideString());

    static_cast<IStringResult&>(*object).setText(nullptr);
    EXPECT_FALSE(string.isWideString());
    EXPECT_EQ(0, object->length());

    // Allocated with malloc and not freed here, because take hands the block to the string. Four
    // units hold three characters and the terminator, so the length is 3.
    auto* block = static_cast<char16*>(std::malloc(4 * sizeof(char16)));
    std::memcpy(block, u"xyz", 4 * sizeof(char16));
    string.take(block, true);
    EXPECT_EQ(3, object->length());
    EXPECT_STREQ("xyz", string.getText8());

    // The string side passes text to any receiver.
    String source(u"wide");
    source.copyTo(static_cast<IStringResult*>(object.get()));
    EXPECT_TRUE(string.isWideString());
    String back(static_cast<IString*>(object.get()));
    EXPECT_EQ(std::u16string(u"wide"), std::u16string(back.text16()));
}

TEST(StringObject, ClassIdentity)
{
    IPtr<StringObject> object = owned(new StringObject);
    EXPECT_STREQ("StringObject", object->isA());
    EXPECT_TRUE(object->isA("StringObject"));
    // With false only the object's own class is compared; with true the base classes count as
    // well. A null name matches neither.
    EXPECT_FALSE(object->isTypeOf("FObject", false));
    EXPECT_TRUE(object->isTypeOf("FObject", true));
    EXPECT_FALSE(object->isTypeOf(nullptr, true));
}

} // namespace
} // namespace Quelmarsh
