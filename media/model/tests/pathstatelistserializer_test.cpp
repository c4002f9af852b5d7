/*
 * Sends lists of path states through their XML form and back. The writer puts paths and state
 * words into two separate lists, and the reader joins them again by position. The first test makes
 * the full round trip with two kinds of state object, and the second feeds in handwritten
 * documents, one of them short of a state and others that must be refused.
 */
#include "media/model/io/pathstatelistserializer.h"

#include "base/stringobject.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"
#include "media/model/pathstate.h"
#include "media/model/pathstateentry.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::MediaIO
{
namespace
{

std::u16string fullText(IPath* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    path->getFullText(buffer);
    return buffer;
}

TEST(PathStateListSerializer, WritesRawStateWordsAndReadsFolders)
{
    FNPath* first = FNPath::fromNativePath(u"/Vol/Drums", kPathFolder);
    FNPath* second = FNPath::fromNativePath(u"/Vol/Bass \xE9", kPathFolder);
    auto* list = new QmMedia::ListAdapter<QmMedia::IPathState>;
    auto* raw = new QmMedia::MediaService::PathState(first->asInterface(), 0x103);
    auto* entry = new PathStateEntry(2, second->asInterface());
    list->addItem(raw);
    // The null element leaves no gap in the output: two entries come back, and states and paths
    // still match by position.
    list->addItem(nullptr);
    list->addItem(entry);
    auto* serializer = new PathStateListSerializer;
    auto* text = new StringObject;
    ASSERT_EQ(serializer->toXml(list, text), kResultOk);
    const std::string xml = text->getText8();
    EXPECT_NE(xml.find("<list name=\"scanstatelist\" type=\"int\">"), std::string::npos) << xml;
    // 259 is 0x103, that is 256 + 3. The whole word is written, although getState on a PathState
    // gives only the 3.
    EXPECT_NE(xml.find("value=\"259\""), std::string::npos) << xml;

    QmMedia::ITList<QmMedia::IPathState>* read = serializer->fromXml(text->getText8());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 2);
    // An entry read back returns the whole word from getState, flag included, unlike the PathState
    // it was written from.
    EXPECT_EQ(read->at(0)->getState(), 0x103);
    EXPECT_EQ(fullText(read->at(0)->getPath()), u"/Vol/Drums");
    EXPECT_EQ(fullText(read->at(1)->getPath()), u"/Vol/Bass \xE9");
    int32 kind = -1;
    read->at(1)->getPath()->getKind(&kind);
    EXPECT_EQ(kind, 1);

    for (FUnknown* object : std::initializer_list<FUnknown*>{read, list, entry, serializer})
        object->release();
    raw->release();
    text->release();
    first->release();
    second->release();
}

TEST(PathStateListSerializer, ReadsMissingStatesAsNotScannedAndRefusesOtherDocuments)
{
    // Two paths but one state: /Vol/A takes the 4, and /Vol/B has no partner and gets 0.
    const char8* twoPathsOneState = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
                                    "<tovrin-media>\r"
                                    "   <list name=\"pathlist\" type=\"string\">\r"
                                    "      <item value=\"/Vol/A\"/>\r"
                                    "      <item value=\"/Vol/B\"/>\r"
                                    "   </list>\r"
                                    "   <list name=\"scanstatelist\" type=\"int\">\r"
                                    "      <item value=\"4\"/>\r"
                                    "   </list>\r"
                                    "</tovrin-media>\r";
    auto* serializer = new PathStateListSerializer;
    QmMedia::ITList<QmMedia::IPathState>* read = serializer->fromXml(twoPathsOneState);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 2);
    EXPECT_EQ(read->at(0)->getState(), 4);
    EXPECT_EQ(read->at(1)->getState(), 0);
    read->release();

    // Well-formed XML with another root element is refused just like a text that is not XML.
    EXPECT_EQ(serializer->fromXml("<?xml version=\"1.0\"?>\r<other/>\r"), nullptr);
    EXPECT_EQ(serializer->fromXml("not xml"), nullptr);
    EXPECT_EQ(serializer->fromXml(nullptr), nullptr);
    serializer->release();
}

} // namespace
} // namespace Quelmarsh::MediaIO
