/*
 * Checks a counted text object on three paths: text set through its queried interface, copying,
 * and takeFrom. Each test reads the reference count beside the text, because a copy starts at 1
 * while takeFrom brings the source's count along.
 */
#include "media/model/encodedstring.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome
{
namespace
{

TEST(EncodedString, TakesTextsThroughItsResultFace)
{
    auto* text = new EncodedString;
    void* face = nullptr;
    ASSERT_EQ(text->queryInterface(IStringResult::iid, &face), kResultOk);
    EXPECT_EQ(text->referenceCount(), 2);
    static_cast<IStringResult*>(face)->setText("Gain \xC3\xA9");
    EXPECT_EQ(text->raw, "Gain \xC3\xA9");
    static_cast<IStringResult*>(face)->setText(nullptr);
    EXPECT_EQ(text->raw, "");
    EXPECT_EQ(static_cast<IStringResult*>(face)->release(), 1u);

    EXPECT_EQ(text->queryInterface(IStringResult::iid, nullptr), kInvalidArgument);
    // The refused query must also overwrite face, which still holds the pointer from the first
    // query.
    EXPECT_EQ(text->queryInterface(IString::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(text->addRef(), 2);
    EXPECT_EQ(text->release(), 1);
    text->release();
}

TEST(EncodedString, CopiesCarryTheTextOnly)
{
    EncodedString original("Mood");
    original.addRef();
    EncodedString copy(original);
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.referenceCount(), 1);
    copy.raw = "Other";
    EXPECT_FALSE(copy == original);
    // Brings the count from 2 back to 1. The object is on the stack, so its scope destroys it, not
    // a release.
    original.release();
}

TEST(EncodedString, TakeFromCarriesTheCountAndMarksTheSource)
{
    auto* source = new EncodedString("Mood");
    source->addRef();
    EncodedString target("Old");
    target.takeFrom(*source);
    EXPECT_EQ(target.raw, "Mood");
    EXPECT_EQ(target.referenceCount(), 2);
    EXPECT_EQ(source->raw, "");
    EXPECT_EQ(source->referenceCount(), -1000);
    delete source; // a marked object is still destroyed cleanly
    // Taking from itself must not clear the text or mark the count.
    target.takeFrom(target);
    EXPECT_EQ(target.raw, "Mood");
    EXPECT_EQ(target.referenceCount(), 2);
}

} // namespace
} // namespace Quelmarsh::Zentrome
