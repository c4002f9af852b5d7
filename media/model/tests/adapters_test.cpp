/*
 * These tests drive the two layers that put the attribute converter interface over the raw
 * converters: an adapter that carries text between UTF-16 and UTF-8, and a wrapper around it that
 * turns text objects into plain owned text. Each test makes its objects with one reference and
 * releases them by hand, so the counts checked on the way show who holds what.
 */
#include "media/model/legacyconverteradapter.h"
#include "media/model/rawconverters.h"
#include "media/model/rawstringconvertwrapper.h"

#include "base/fvariant.h"
#include "base/stringobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Raw::LegacyConverterAdapter;

std::u16string resultText(StringObject& result)
{
    return String(static_cast<IString*>(&result)).text16();
}

TEST(LegacyConverterAdapter, SpeaksUtf16OverUtf8)
{
    auto raw = std::make_shared<Raw::StringAttributeConverter>();
    auto* adapter = new LegacyConverterAdapter(raw);
    // The local pointer and the adapter each hold a share.
    EXPECT_EQ(2, raw.use_count());

    FVariant value;
    ASSERT_TRUE(adapter->fromString(u"\u00e9t\u00e9 \u266b", value));
    EXPECT_STREQ("\xc3\xa9t\xc3\xa9 \xe2\x99\xab", value.getString8());

    StringObject result;
    ASSERT_TRUE(adapter->toString(value, &result));
    EXPECT_TRUE(result.isWideString());
    EXPECT_EQ(u"\u00e9t\u00e9 \u266b", resultText(result));

    // The last release returns 0 and destroys the adapter, which gives its share back: the count
    // falls from 2 to 1.
    EXPECT_EQ(0u, adapter->release());
    EXPECT_EQ(1, raw.use_count());
}

TEST(LegacyConverterAdapter, PassesFailuresOnAndWritesNothing)
{
    auto* adapter = new LegacyConverterAdapter(std::make_shared<Raw::BoolAttributeConverter>());
    // A value other than 0 or 1 shows whether the failed conversion wrote anything.
    FVariant value(int64(7));
    EXPECT_FALSE(adapter->fromString(u"true", value));
    EXPECT_EQ(7, value.getInt());
    EXPECT_FALSE(adapter->fromString(nullptr, value));

    StringObject result;
    result.setText16(u"kept");
    // A real number is refused by the bool converter, and the earlier text must survive.
    EXPECT_FALSE(adapter->toString(FVariant(1.0), &result));
    EXPECT_EQ(u"kept", resultText(result));
    adapter->release();
}

TEST(LegacyConverterAdapter, AnswersItsInterfacesOnly)
{
    auto* adapter = new LegacyConverterAdapter(std::make_shared<Raw::StringAttributeConverter>());
    void* object = nullptr;
    EXPECT_EQ(kResultOk, adapter->queryInterface(IAttributeValueConverter::iid, &object));
    EXPECT_EQ(static_cast<IAttributeValueConverter*>(adapter), object);
    // One reference is ours, the other came with the successful query and is released next.
    EXPECT_EQ(2, adapter->referenceCount());
    adapter->release();
    EXPECT_EQ(kResultOk, adapter->queryInterface(FUnknown::iid, &object));
    adapter->release();
    EXPECT_EQ(kNoInterface, adapter->queryInterface(IString::iid, &object));
    // A refused query also clears the pointer left by the query before it.
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(kInvalidArgument, adapter->queryInterface(IAttributeValueConverter::iid, nullptr));
    EXPECT_EQ(1, adapter->referenceCount());
    adapter->release();
}

TEST(RawStringConvertWrapper, ReplacesTextObjectsByOwnedText)
{
    auto* inner = new LegacyConverterAdapter(std::make_shared<Raw::CommonAttributeConverter>());
    auto* wrapper = new RawStringConvertWrapper(inner);
    EXPECT_EQ(2, inner->referenceCount());

    FVariant value;
    ASSERT_TRUE(wrapper->fromString(u"Pad", value));
    // The owner flag says that the variant itself holds the text, so no text object is left behind
    // it.
    EXPECT_EQ(FVariant::kString16 | FVariant::kOwner, value.getType());
    EXPECT_EQ(std::u16string(u"Pad"), value.getString16());

    StringObject result;
    ASSERT_TRUE(wrapper->toString(value, &result));
    EXPECT_EQ(u"Pad", resultText(result));

    wrapper->release();
    EXPECT_EQ(1, inner->referenceCount());
    inner->release();
}

TEST(RawStringConvertWrapper, LeavesOtherValuesAndFailuresAlone)
{
    auto* inner = new LegacyConverterAdapter(std::make_shared<Raw::BoolAttributeConverter>());
    auto* wrapper = new RawStringConvertWrapper(inner);
    // From here only the wrapper keeps the inner converter alive.
    inner->release();

    FVariant value;
    ASSERT_TRUE(wrapper->fromString(u"yes", value));
    EXPECT_EQ(FVariant::kInteger, value.getType());
    EXPECT_FALSE(wrapper->fromString(u"maybe", value));
    // The 1 read from "yes" is still there after "maybe" failed.
    EXPECT_EQ(1, value.getInt());
    wrapper->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia
