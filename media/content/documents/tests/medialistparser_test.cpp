/*
 * Checks the parser that turns a media list into medium objects with attribute sets. The helpers
 * parse a text with the common attributes registered, print an attribute as value and flags, and
 * fetch the path object behind FilePath. The tests cover the values taken from a line, the file
 * name and path made from its url, object values that pass through a converter, and documents that
 * give no list.
 */
#include "media/content/documents/medialistparser.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/content/documents/tests/documentstream.h"
#include "media/content/documents/tests/medialisttestsupport.h"
#include "media/model/iattributes.h"
#include "media/model/iattributevalueconverter.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::DocumentStream;
using Testing::RecordingWriteAccess;

// Takes over the reference that parse() returns; the result is null if there was nothing to
// return. The write access and the stream end here, so the media must stand without them.
IPtr<ITList<IMedium>> parseMedia(const std::string& document)
{
    RecordingWriteAccess access;
    Testing::registerCommonAttributes(access);
    DocumentStream stream(document);
    return owned(MediaListParser(stream.get(), &access).parse());
}

// "value/flags" of an attribute, or "absent".
std::string entry(IAttributes& attributes, const char8* id)
{
    FVariant value;
    uint32 flags = 0;
    // Both calls have to succeed, so a value without flags also counts as absent.
    if (attributes.get(id, value) != kResultOk || attributes.getFlags(id, flags) != kResultOk)
        return "absent";
    return Testing::describeValue(value) + "/" + std::to_string(flags);
}

// Answers null if there is no path value, or if its object is not a path. Callers use the native
// path only while their list of media is alive.
FNPath* pathOf(IAttributes& attributes)
{
    FVariant value;
    if (attributes.get("FilePath", value) != kResultOk) return nullptr;
    void* view = nullptr;
    if (!value.getObject() || value.getObject()->queryInterface(IPath2::iid, &view) != kResultOk)
        return nullptr;
    auto* path = static_cast<IPath2*>(view);
    FNPath* native = FNPath::queryNative(path);
    // Gives back the reference gained from queryInterface; leaving this out would leak the path
    // object.
    path->release();
    return native;
}

TEST(MediaListParser, MakesAMediumOfEachLineWithItsPathAndValues)
{
    auto media = parseMedia("\xEF\xBB\xBF[DocType] 'Quelmarsh MediaList'\n" + Testing::kCommonColumns +
                            "[Medium] '/m/a.wav', 'Kick', 0, 7, 2\n"
                            "[Medium] '/m/caf\xC3\xA9.wav', 'Caf\xC3\xA9', 4, 'x', 1\n");
    ASSERT_TRUE(media);
    ASSERT_EQ(media->size(), 2);

    IAttributes& first = *media->at(0)->getAttributes();
    EXPECT_EQ(entry(first, "Title"), "Kick/0");
    EXPECT_EQ(entry(first, "Tempo"), "7/2");
    // The document has no such column: the name is the last part of the path, stored with flags of
    // its own.
    EXPECT_EQ(entry(first, "FileName"), "a.wav/8");
    EXPECT_EQ(entry(first, "TempPathString"), "absent");
    uint32 pathFlags = 0;
    ASSERT_EQ(first.getFlags("FilePath", pathFlags), kResultOk);
    EXPECT_EQ(pathFlags, 10u);
    FNPath* path = pathOf(first);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->nativeText(), "/m/a.wav");
    EXPECT_FALSE(path->isFolder());

    IAttributes& second = *media->at(1)->getAttributes();
    EXPECT_EQ(entry(second, "Title"), "Caf\xC3\xA9/4") << "texts are read as UTF-8";
    // The tempo column holds the quoted text 'x'. The raw parser keeps an empty value with its
    // flags in such a case, but here neither value nor flags reach the set.
    EXPECT_EQ(entry(second, "Tempo"), "absent") << "an unreadable value is not stored";
    EXPECT_EQ(entry(second, "FileName"), "caf\xC3\xA9.wav/8");
}

// The medium's type decides the kind of path, and its column comes after the url. The path
// therefore cannot be settled from the first column alone. The text '/m/Drums' has no closing
// slash, so the type is the only sign of a folder.
TEST(MediaListParser, AFolderMediumGetsAFolderPath)
{
    auto media = parseMedia("[Attribute] Key = 'url'\n[Attribute] Key = 'MediaType', Type = 'TEXT'\n"
                            "[Medium] '/m/Drums', 'Folder', 0\n[Medium] '/m/b.wav', 'Audio', 0\n");
    ASSERT_TRUE(media);
    ASSERT_EQ(media->size(), 2);
    FNPath* folder = pathOf(*media->at(0)->getAttributes());
    FNPath* file = pathOf(*media->at(1)->getAttributes());
    ASSERT_TRUE(folder && file);
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(entry(*media->at(0)->getAttributes(), "FileName"), "Drums/8");
    EXPECT_FALSE(file->isFolder());
}

// An object attribute whose converter turns the text "ok" into the integer 42 and
// refuses every other text.
class ObjectRecord : public FUnknownImpl::ImplementsImpl<IAttributeRecord>, public IAttributeValueConverter
{
public:
    using Base = FUnknownImpl::ImplementsImpl<IAttributeRecord>;
    // This call and the two below go to Base, so the object has a single reference count.
    tresult queryInterface(const FUID& id, void** object) override
    {
        return Base::queryInterface(id, object);
    }
    uint32 addRef() override { return Base::addRef(); }
    uint32 release() override { return Base::release(); }

    const char8* getName() override { return "Shape"; }
    int32 getType() override { return kAttributeObject; }
    bool hasFlags(uint32) override { return false; }
    const char16* getDisplayName() override { return u"Shape"; }
    int32 getPrecision() override { return 0; }
    // The record is its own converter and adds no reference, so the converter is valid only as
    // long as the record.
    IAttributeValueConverter* getValueConverter() override { return this; }

    bool fromString(const char16* text, FVariant& value) override
    {
        // The null test must come first, because a string cannot be built from a null pointer. On
        // refusal the value is left untouched.
        if (!text || std::u16string(text) != u"ok") return false;
        value.setInt(42);
        return true;
    }
    bool toString(const FVariant&, IString*) override { return false; }
};

// Both lines have flags 5, but only the text the converter accepts is stored: "ok" gives "42/5",
// while "no" leaves the attribute out, flags included.
TEST(MediaListParser, ObjectValuesGoThroughTheirConverter)
{
    RecordingWriteAccess access;
    Testing::registerCommonAttributes(access);
    IPtr<IAttributeRecord> shape = owned<IAttributeRecord>(new ObjectRecord);
    // Has to happen before parsing, since an unknown attribute of type OBJECT cannot be created
    // and would fail the document.
    access.addOwnRecord(shape);
    DocumentStream stream("[Attribute] Key = 'url'\n[Attribute] Key = 'Shape', Type = 'OBJECT'\n"
                          "[Medium] '/m/a', 'ok', 5\n[Medium] '/m/b', 'no', 5\n");
    auto media = owned(MediaListParser(stream.get(), &access).parse());
    ASSERT_TRUE(media);
    ASSERT_EQ(media->size(), 2);
    EXPECT_EQ(entry(*media->at(0)->getAttributes(), "Shape"), "42/5");
    EXPECT_EQ(entry(*media->at(1)->getAttributes(), "Shape"), "absent");
}

TEST(MediaListParser, YieldsNothingForAFailedOrEmptyDocument)
{
    EXPECT_FALSE(parseMedia(Testing::kCommonColumns));
    // The first medium is complete, but the second has a number where its path should be, and that
    // discards the whole list.
    EXPECT_FALSE(parseMedia(Testing::kCommonColumns + "[Medium] '/m/a', 'A', 0, 1, 0\n[Medium] 1\n"));
    EXPECT_FALSE(parseMedia(""));
}

} // namespace
} // namespace Quelmarsh::QmMedia
