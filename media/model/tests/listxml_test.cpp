/*
 * Takes file system changes and variant values through XML and back. Each test builds a list,
 * writes it into a StringObject, reads a new list from that text and compares the two by value.
 * The change test also looks into the XML itself, to fix the names under which paths and their
 * kinds are stored. The lists that come back belong to the test, which releases them.
 */
#include "media/model/io/filesystemchangelistxml.h"
#include "media/model/io/variantlistxml.h"

#include "base/stringobject.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"
#include "media/model/referencelistadapter.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::MediaIO
{
namespace
{

struct PathText
{
    std::u16string text;
    // Stays at -1 when there is no path to ask, so it cannot be mistaken for the kinds 0 and 1
    // that the tests expect.
    int32 kind = -1;
};

PathText pathTextOf(IPath* path)
{
    // A missing path gives empty text and kind -1, so a lost path shows up as a failed comparison
    // and not as a crash.
    if (!path) return {};
    PathText result;
    char16 buffer[IPath::kPathBufferUnits] = {};
    path->getFullText(buffer);
    path->getKind(&result.kind);
    result.text = buffer;
    return result;
}

TEST(FileSystemChangeListXml, KeepsEachPathWithItsKind)
{
    FNPath* file = FNPath::fromNativePath(u"/Vol/Drums/kick.wav", kPathFile);
    FNPath* folder = FNPath::fromNativePath(u"/Vol/Drums", kPathFolder);
    auto* item = new QmMedia::FileSystemChangeItem;
    item->setType(3);
    item->setPath(file->asInterface());
    item->setWatchedPath(folder->asInterface());
    auto* list = new QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>;
    list->addItem(item);
    // The null entry does not survive: two entries go in, and the list read back has size 1.
    list->addItem(nullptr);

    auto* text = new StringObject;
    ASSERT_EQ(fileSystemChangesToXml(list, text), kResultOk);
    const std::string xml = text->getText8();
    EXPECT_NE(xml.find("<string name=\"watchedPath\" value=\"/Vol/Drums\""), std::string::npos) << xml;
    // The kind is stored beside the text because "/Vol/Drums" alone does not say whether it is a
    // file or a folder. A folder is 1; the file path comes back as 0.
    EXPECT_NE(xml.find("<int name=\"watchedPathType\" value=\"1\"/>"), std::string::npos) << xml;
    // No old path was set, so nothing is written for it, and reading gives null again and not an
    // empty path.
    EXPECT_EQ(xml.find("oldPath"), std::string::npos) << xml;

    auto* read = fileSystemChangesFromXml(text->getText8());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 1);
    QmMedia::IFileSystemChangeItem* back = read->at(0);
    EXPECT_EQ(back->getType(), 3);
    EXPECT_EQ(pathTextOf(back->getPath()).text, u"/Vol/Drums/kick.wav");
    EXPECT_EQ(pathTextOf(back->getPath()).kind, 0);
    EXPECT_EQ(pathTextOf(back->getWatchedPath()).kind, 1);
    EXPECT_EQ(back->getOldPath(), nullptr);

    // Text without the expected list answers null, which a caller can tell apart from a list with
    // no changes.
    EXPECT_EQ(fileSystemChangesFromXml("<nothing/>"), nullptr);
    read->release();
    list->release();
    item->release();
    text->release();
    file->release();
    folder->release();
}

TEST(VariantListXml, ValuesComeBackOwnedByTheList)
{
    auto* values = new QmMedia::ReferenceListAdapter<FVariant>;
    values->add(FVariant("Pad"));
    // A wide string with a letter outside ASCII, to show that the text survives the XML and comes
    // back as 16-bit text.
    values->add(FVariant(u"Caf\xE9"));
    values->add(FVariant(int64(120)));
    values->add(FVariant(0.5));
    auto* text = new StringObject;
    ASSERT_EQ(variantsToXml(values, text), kResultOk);

    auto* read = variantsFromXml(text->getText8());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 4);
    EXPECT_STREQ(read->at(0)->getString8(), "Pad");
    // The value owns its string, so it does not depend on the XML text it was read from.
    EXPECT_TRUE(read->at(0)->isOwner());
    EXPECT_EQ(std::u16string(read->at(1)->getString16()), u"Caf\xE9");
    EXPECT_EQ(read->at(2)->getInt(), 120);
    // 0.5 has an exact binary form, so an exact comparison is fair here.
    EXPECT_EQ(read->at(3)->getFloat(), 0.5);
    read->release();
    values->release();
    text->release();
}

} // namespace
} // namespace Quelmarsh::MediaIO
