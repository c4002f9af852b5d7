/*
 * Checks three small value classes: ContentLocation, ContentLocationPatcher and QyxPluginInfo. The
 * tests pin down how objects compare, which parts a clone shares or copies, and what
 * storeAttributes() and restoreAttributes() do with missing or mistyped keys. throughXml() takes a
 * location through the full path of attribute list, XML stream, attribute list and new object.
 * Most objects here are counted by hand, so whatever new, clone() or folderPath() returns has to
 * be released by the test.
 */
#include "media/content/archives/contentlocation.h"
#include "media/content/archives/contentlocationpatcher.h"
#include "media/content/archives/qyxplugininfo.h"
#include "media/content/archives/tests/packs_testsupport.h"

#include "base/classfactory.h"
#include "cm/cmstring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::text8;

// The caller owns the returned path and must release it.
FNPath* folderPath(const char16* text)
{
    return FNPath::fromNativePath(text, kPathFolder);
}

// The location's attribute list through XML and back into a new location.
ContentLocation* throughXml(ContentLocation& location)
{
    // The caller owns the location that is returned; both attribute lists are released here.
    auto* stored = new FAttributes;
    EXPECT_TRUE(location.storeAttributes(stored));
    FMemoryStream stream;
    {
        // The inner block ends the writer's life before the stream is rewound, so nothing it does
        // on destruction can move the stream position afterwards.
        FXmlArchive writer(&stream, FXmlArchive::kWriting);
        EXPECT_TRUE(writer.write("Location", *stored));
    }
    stored->release();
    stream.rewind();
    auto* read = new FAttributes;
    {
        FXmlArchive reader(&stream, FXmlArchive::kReading);
        EXPECT_TRUE(reader.read("Location", *read));
    }
    auto* restored = new ContentLocation;
    EXPECT_TRUE(restored->restoreAttributes(read));
    read->release();
    return restored;
}

TEST(ContentLocation, EqualByPathAlone)
{
    // The two paths differ in letter case alone, and type, name and version differ as well, yet
    // the locations compare as equal.
    FNPath* lower = folderPath(u"/Content/Factory");
    FNPath* upper = folderPath(u"/content/FACTORY");
    ContentLocation a(kFactoryContent, String("Preset"), lower, 1);
    ContentLocation b(kUserContent, String("Sample"), upper, 7);
    EXPECT_EQ(0, a.compare(&b));
    EXPECT_TRUE(a.isEqual(&b));

    ContentLocation pathless;
    EXPECT_EQ(-1, pathless.compare(&a));
    // A location without a path answers -1 even against itself, so compare() gives 0 only when
    // both sides have a path.
    EXPECT_EQ(-1, pathless.compare(&pathless));
    EXPECT_EQ(1, a.compare(&pathless));
    CmObject other;
    EXPECT_EQ(-1, a.compare(&other));

    ContentLocation* copy = a.clone();
    // The same pointer, not just an equal path: a clone shares the path object of its source.
    EXPECT_EQ(a.getPath(), copy->getPath());
    EXPECT_EQ(kFactoryContent, copy->getContentType());
    EXPECT_EQ(1, copy->getVersion());
    EXPECT_EQ("Preset", text8(copy->getMediaTypeName()));
    copy->release();
    lower->release();
    upper->release();

    EXPECT_TRUE(a.isA("QmMedia::ContentLocation"));
    EXPECT_TRUE(a.isTypeOf("CmObject") && a.isTypeOf("FObject"));
}

TEST(ContentLocation, RoundTripsItsKeys)
{
    FNPath* path = folderPath(u"/Content/Tmp");
    ContentLocation location(kTmpAddProductContent, String(u"Pr\u00e4set"), path, 3);
    // The location keeps its own reference, so the path is still there when it is stored below.
    path->release();
    ContentLocation* restored = throughXml(location);
    EXPECT_EQ(0, restored->compare(&location));
    EXPECT_EQ(kTmpAddProductContent, restored->getContentType());
    EXPECT_EQ(3, restored->getVersion());
    // The a-umlaut comes back as the UTF-8 bytes C3 A4, which shows that text beyond ASCII
    // survives the XML.
    EXPECT_EQ("Pr\xC3\xA4set", text8(restored->getMediaTypeName()));
    restored->release();
}

TEST(ContentLocation, LeavesOutWhatIsEmpty)
{
    ContentLocation location(kUserContent, String(), nullptr, 0);
    FAttributes stored;
    location.storeAttributes(&stored);
    EXPECT_FALSE(stored.contains("mediaTypeName"));
    EXPECT_FALSE(stored.contains("path"));
    // A type and a version are written whatever their value, even version 0; only an empty name
    // and a null path are dropped.
    EXPECT_TRUE(stored.contains("contentType"));
    EXPECT_TRUE(stored.contains("version"));

    // Restoring without "path" keeps the one held; a missing name is empty.
    FNPath* path = folderPath(u"/Kept");
    ContentLocation holder(kFactoryContent, String("Old"), path, 2);
    path->release();
    EXPECT_TRUE(holder.restoreAttributes(&stored));
    // Path and name differ on a missing key: the path stays as it was, while the old name "Old" is
    // cleared.
    EXPECT_EQ(path, holder.getPath());
    EXPECT_TRUE(holder.getMediaTypeName().isEmpty());
    EXPECT_EQ(kUserContent, holder.getContentType());
    // Nor does a "path" that is no path.
    FAttributes wrong;
    // The key is present but holds a string object where a path is expected, so it has to be
    // ignored like a missing key.
    wrong.setObject("path", new CmString("/x"), FAttributes::kOwned);
    holder.restoreAttributes(&wrong);
    EXPECT_EQ(path, holder.getPath());
}

TEST(ContentLocation, IsCreatedByNameAndLabelsItsTypes)
{
    FUnknown* made = ClassFactory::instance()->createObject("QmMedia::ContentLocation");
    ASSERT_NE(nullptr, made);
    made->release();
    struct Case
    {
        int32 type;
        const char8* label;
    };
    // Known types run from -1 to 4, and their labels are padded or cut to seven characters. The
    // values just outside, 5 and -2, give an empty text, not null.
    const Case cases[] = {{-1, "Any    "}, {0, "User   "}, {1, "Factory"}, {2, "TmpFact"},
                          {3, "AddProd"},  {4, "TmpAddP"}, {5, ""},        {-2, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.label, contentTypeLabel(c.type)) << c.type;
}

TEST(ContentLocationPatcher, CopiesItsTextsAndSharesItsPath)
{
    FNPath* path = folderPath(u"/Content/Patch");
    ContentLocationPatcher byPath(String("rule"), path);
    // The constructor makes its own copy of the path, so the pointers differ while the paths
    // compare as equal. Cloning, checked further down, shares the patcher's path instead.
    EXPECT_NE(path, byPath.getPath());
    EXPECT_EQ(0, byPath.getPath()->compare(path));
    EXPECT_TRUE(byPath.getLibraryFamily().isEmpty());
    path->release();

    // The type of the second argument picks the constructor: a path leaves the family empty, and a
    // family leaves the path null.
    ContentLocationPatcher patcher(String("rule"), String("Family"));
    EXPECT_EQ(nullptr, patcher.getPath());
    EXPECT_TRUE(patcher.addText(u"one"));
    EXPECT_TRUE(patcher.addText(u"two"));
    EXPECT_FALSE(patcher.addText(nullptr));
    patcher.setFlag(true);
    ContentLocationPatcher* copy = patcher.clone();
    ASSERT_EQ(2, copy->getTexts().getCount());
    // The clone has text objects of its own, so the lists hold equal texts at different addresses.
    // The refused null added nothing, hence the count of 2.
    EXPECT_NE(patcher.getTexts().at(0), copy->getTexts().at(0));
    EXPECT_TRUE(copy->getTexts().at(1)->isEqual(patcher.getTexts().at(1)));
    EXPECT_TRUE(copy->getFlag());
    EXPECT_EQ("Family", text8(copy->getLibraryFamily()));
    copy->release();

    ContentLocationPatcher* pathCopy = byPath.clone();
    EXPECT_EQ(byPath.getPath(), pathCopy->getPath());
    pathCopy->release();
    EXPECT_TRUE(patcher.isA("QmMedia::ContentLocationPatcher"));
}

TEST(QyxPluginInfo, OrdersByVendorThenNameAndRoundTrips)
{
    QyxPluginInfo a(String("Acme"), String("Synth"));
    QyxPluginInfo b(String("Acme"), String("synth"));
    QyxPluginInfo c(String("Beta"), String("A"));
    // Case counts here, unlike in location paths: "Synth" sorts before "synth". The vendor decides
    // first, so "Beta" comes last although its name "A" would sort before both.
    EXPECT_LT(a.compare(&b), 0);
    EXPECT_LT(b.compare(&c), 0);
    EXPECT_GT(c.compare(&a), 0);
    QyxPluginInfo* copy = a.clone();
    EXPECT_TRUE(copy->isEqual(&a));
    copy->release();
    CmObject other;
    EXPECT_EQ(-1, a.compare(&other));

    FAttributes stored;
    a.storeAttributes(&stored);
    // The vendor was given as 8-bit text but is stored as wide text.
    EXPECT_TRUE(stored.getWideTextView("vendor").has_value());
    QyxPluginInfo restored;
    restored.restoreAttributes(&stored);
    EXPECT_TRUE(restored.isEqual(&a));
    FAttributes empty;
    // An empty list clears both fields; nothing of the former values is kept.
    restored.restoreAttributes(&empty);
    EXPECT_TRUE(restored.getVendor().isEmpty());
    EXPECT_TRUE(restored.getName().isEmpty());
}

} // namespace
} // namespace Quelmarsh::QmMedia
