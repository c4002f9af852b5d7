/*
 * Checks a medium factory that offers two interfaces on one object, creates no media and lists no
 * file types. The first test moves between the interfaces with queryInterface and follows the
 * reference count they share. The second reads the scan file types back through scanFileTypesOf
 * for narrow, wide, empty and malformed text.
 */
#include "media/model/scanfiletypesmediumfactorydummy.h"

#include "base/fstring.h"
#include "base/iptr.h"
#include "base/stringobject.h"
#include "framework/filesystem/paths/ipath.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

std::string scanFileTypesOf(IMediumFactoryFileTypes& factory)
{
    IPtr<StringObject> result = owned(new StringObject);
    // The preset text makes an unwritten result visible, because the empty cases expect an empty
    // string.
    result->setText("untouched");
    EXPECT_EQ(kResultOk, factory.getScanFileTypes(result));
    return result->getText8();
}

TEST(ScanFileTypesMediumFactoryDummy, OffersBothViewsOfOneCount)
{
    IPtr<ScanFileTypesMediumFactoryDummy> dummy = owned(new ScanFileTypesMediumFactoryDummy("wav;aif"));
    IMediumFactory* factory = dummy.get();
    void* view = nullptr;
    ASSERT_EQ(kResultOk, factory->queryInterface(IMediumFactoryFileTypes::iid, &view));
    EXPECT_EQ(static_cast<IMediumFactoryFileTypes*>(dummy.get()), view);
    EXPECT_EQ(2, dummy->referenceCount());
    ASSERT_EQ(kResultOk, static_cast<IMediumFactoryFileTypes*>(view)->queryInterface(FUnknown::iid, &view));
    EXPECT_EQ(static_cast<FUnknown*>(factory), view);
    // Creation and two successful queries make three references, and this call makes four. The
    // three releases below lead back to the one that dummy owns.
    EXPECT_EQ(4u, factory->addRef());
    factory->release();
    factory->release();
    EXPECT_EQ(1u, factory->release());
    EXPECT_EQ(kInvalidArgument, factory->queryInterface(IMediumFactory::iid, nullptr));
    EXPECT_EQ(kNoInterface, factory->queryInterface(IPath::iid, &view));
    // A refused query also clears the output pointer, which still held the earlier view.
    EXPECT_EQ(nullptr, view);

    EXPECT_EQ(nullptr, factory->createMedium(nullptr, nullptr));
    EXPECT_EQ(0, factory->getFileTypeCount());
    FileTypeInfo info{};
    EXPECT_EQ(kResultFalse, factory->getFileTypeInfo(0, &info));
    EXPECT_EQ(kResultOk, factory->reservedOperation());
}

TEST(ScanFileTypesMediumFactoryDummy, HandsOutItsTextUnchanged)
{
    const String narrow("\xE9;mid");
    ASSERT_FALSE(narrow.isWideString());
    ScanFileTypesMediumFactoryDummy* made[] = {
        new ScanFileTypesMediumFactoryDummy("wav;aif;rx2"),
        new ScanFileTypesMediumFactoryDummy(""),
        new ScanFileTypesMediumFactoryDummy(String(u"\u00e9;wav")),
        new ScanFileTypesMediumFactoryDummy(narrow),
        new ScanFileTypesMediumFactoryDummy(String(u"wav\xD800")),
    };
    // Entries pair with made by index. The wide U+00E9 becomes the UTF-8 bytes C3 A9, the narrow
    // byte E9 passes through as it is, and wide text with the lone surrogate D800 gives an empty
    // string.
    const std::string expected[] = {"wav;aif;rx2", "", "\xC3\xA9;wav", "\xE9;mid", ""};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i], scanFileTypesOf(*made[i])) << i;
        made[i]->release();
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia
