/*
 * Tests of the XML archive on memory streams: the exact text it writes, what the reader accepts,
 * and whether values survive the way there and back. Most tests fill an attribute list, turn it
 * into text with xmlOf, search that text, then parse it with readXml into a fresh list. Objects,
 * named roots and the text comparison function are covered as well. xmlOf runs the XML start-up
 * that the rest relies on; the one test that must do without it uses the archive directly.
 */
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/tests/attributestestsupport.h"
#include "framework/streams/tests/xmltestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Quelmarsh
{
namespace
{

using AttributesTesting::ArchiveNode;

// Writes the list under the given root and returns the document as text. The result of the write
// goes to the optional flag, so a caller expecting failure can check it.
std::string xmlOf(FAttributes& list, const char8* root = "Test", bool* written = nullptr)
{
    Testing::runXmlStartup();
    FMemoryStream stream;
    FXmlArchive archive(&stream, FXmlArchive::kWriting);
    const bool ok = archive.write(root, list);
    if (written) *written = ok;
    // The length comes from the stream size because the stream's data is not taken to be
    // zero-terminated.
    return std::string(reinterpret_cast<const char*>(stream.getData()), size_t(stream.getSize()));
}

bool readXml(const std::string& text, FAttributes& list, const char8* root = "Test")
{
    // The stream works directly on the caller's text, so the text has to outlive the read. The
    // cast only fits the constructor's type, as the archive is opened for reading.
    FMemoryStream stream(const_cast<char*>(text.data()), int64(text.size()));
    FXmlArchive archive(&stream, FXmlArchive::kReading);
    // The root name must match that of the document, or the read fails.
    return archive.read(root, list);
}

TEST(XmlArchiveWriter, OneIntegerIsFourLinesEndedByCR)
{
    FAttributes list;
    list.setInt("a", 5);
    EXPECT_EQ(xmlOf(list),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Test>\r   <int name=\"a\" value=\"5\"/>\r"
              "</Test>\r");
}

// Run alone by its own CTest entry, so that no start-up procedure has run.
TEST(XmlWithoutStartup, TheArchiveEscapesTextAndReadsItBack)
{
    // xmlOf is avoided here because it would run the start-up procedures.
    FAttributes list;
    list.setText8("v", "Rock & Roll <live> \"1\"");
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, FXmlArchive::kWriting);
        ASSERT_TRUE(archive.write("Test", list));
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.getData()), size_t(stream.getSize())),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Test>\r"
              "   <string name=\"v\" value=\"Rock &amp; Roll &lt;live&gt; &quot;1&quot;\"/>\r</Test>\r");

    stream.rewind();
    FAttributes again;
    FXmlArchive reader(&stream, FXmlArchive::kReading);
    ASSERT_TRUE(reader.read("Test", again));
    EXPECT_STREQ(again.getText8("v"), "Rock & Roll <live> \"1\"");
}

TEST(XmlArchiveWriter, FloatsUseFiftySignificantDigitsAndReadBackExactly)
{
    // The values include a plain decimal fraction, an exact one, a very large negative and the
    // smallest subnormal double.
    for (double value : {0.1, 2.5, -1e300, 5e-324})
    {
        FAttributes list;
        list.setFloat("f", value);
        const std::string text = xmlOf(list);
        if (value == 0.1)
        {
            // The value shows 49 digits: the fiftieth is a zero and trailing zeros are dropped.
            // For the same reason 2.5 stays short.
            EXPECT_NE(text.find("value=\"0.1000000000000000055511151231257827021181583404541\""),
                      std::string::npos);
        }
        if (value == 2.5)
        {
            EXPECT_NE(text.find("value=\"2.5\""), std::string::npos);
        }
        FAttributes read;
        ASSERT_TRUE(readXml(text, read));
        double back = 0;
        ASSERT_TRUE(read.getFloat("f", back));
        // Comparing the bytes asks for the identical double, not merely an equal or close one.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << value;
    }
}

// Which form a text takes and that it comes back byte for byte.
TEST(XmlArchiveTexts, ChooseTheirFormAndRoundTripExactly)
{
    struct Case
    {
        std::string text;
        bool wide;
        bool contentForm;
    };
    // The text has 2 + 2998 = 3000 characters, with blanks at both ends and a carriage return, a
    // line feed and a tab inside. These are what a parser might trim or normalise, so they test
    // the content form hardest.
    std::string blanks = "  " + std::string(2998, 'x');
    blanks[100] = '\r';
    blanks[200] = '\n';
    blanks[300] = '\t';
    blanks[2999] = ' ';
    // A text goes into the value attribute up to 2047 bytes and becomes element content beyond
    // that. The escaped length counts: 500 ampersands become 500 * 5 = 2500 bytes of "&amp;" and
    // take the content form. Short texts with line ends and outer blanks stay in the attribute.
    const Case cases[] = {
        {std::string(2047, 'a'), false, false},
        {std::string(2048, 'a'), false, true},
        {std::string(500, '&'), false, true},
        {blanks, false, true},
        {blanks, true, true},
        {"  lead\r\nand tail  ", false, false},
        {"  lead\r\nand tail  ", true, false},
        {std::string(3000, ' '), true, true},
    };
    for (const Case& c : cases)
    {
        FAttributes list;
        String wide;
        if (c.wide)
        {
            wide.fromUTF8(c.text.c_str());
            wide.toWideString();
            list.setWideText("s", wide.text16());
        }
        else
            list.setText8("s", c.text.c_str());
        const std::string text = xmlOf(list);
        // No value attribute behind the name means the content form was used.
        EXPECT_EQ(text.find("<string name=\"s\" value=") == std::string::npos, c.contentForm)
            << c.text.size();
        FAttributes read;
        ASSERT_TRUE(readXml(text, read));
        if (c.wide)
        {
            std::u16string back;
            ASSERT_TRUE(read.getString("s", back));
            EXPECT_TRUE(back == wide.text16());
        }
        else
        {
            std::string back;
            ASSERT_TRUE(read.getString("s", back));
            EXPECT_EQ(back, c.text);
        }
    }
}

TEST(XmlArchiveTexts, HighBytesOfEightBitTextComeBackAsUnicode)
{
    FAttributes list;
    list.setText8("s", "caf\x8E <&>"); // Mac Roman e-acute
    const std::string text = xmlOf(list);
    // The Mac Roman byte 0x8E is written as a named entity. The reader turns that into U+00E9, so
    // such text returns as Unicode and not as its original byte.
    EXPECT_NE(text.find("value=\"caf&eacute; &lt;&amp;&gt;\""), std::string::npos) << text;
    FAttributes read;
    ASSERT_TRUE(readXml(text, read));
    std::u16string back;
    ASSERT_TRUE(read.getString("s", back));
    EXPECT_TRUE(back == u"caf\u00E9 <&>");
}

TEST(XmlArchiveWriter, BlocksAreUpperCaseHexInLinesOf32BytesIndentedByTabs)
{
    // One byte more than a full line of 32, so that a second line is needed. Its single byte is 32
    // * 8 + 1 = 257, which wraps to 01.
    uint8 bytes[33];
    for (int i = 0; i < 33; ++i)
        bytes[i] = uint8(i * 8 + 1);
    FAttributes list;
    list.setBinary("b", bytes, 33, true);
    const std::string text = xmlOf(list);
    std::string first, second;
    for (int i = 0; i < 32; ++i)
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        first += pair;
    }
    const std::string expected = "   <bin name=\"b\">\r\t\t" + first + "\r\t\t01\r   </bin>\r";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    FAttributes read;
    ASSERT_TRUE(readXml(text, read));
    ASSERT_EQ(read.getBinarySize("b"), 33u);
    EXPECT_EQ(std::memcmp(read.getBinaryData("b"), bytes, 33), 0);
}

TEST(XmlArchiveLists, RoundTripAndLeaveOutWhatLeadsNowhere)
{
    FAttributes list;
    list.appendToIntList("ints", -7);
    // This value needs more than 32 bits, so it shows that list integers keep their full 64-bit
    // range.
    list.appendToIntList("ints", 1LL << 40);
    list.appendToFloatList("floats", 0.25);
    list.appendToStringList("texts", u"one");
    // With 2100 characters the item is longer than the 2047 bytes an attribute can carry.
    const std::u16string longItem(2100, u'\u00E9');
    list.appendToStringList("texts", longItem.c_str());
    auto* node = new ArchiveNode(3);
    list.addToObjectList("objects", node, true);
    list.addToObjectList("objects", new FXmlReference(12), true); // dangling
    // The list takes over one reference with each owned entry, so the second entry of the same
    // node needs one more.
    node->addRef();                                               // the list holds it twice
    list.addToObjectList("objects", node, true);
    auto* nested = new FAttributes;
    nested->setInt("x", 1);
    list.addToSubList("subs", nested);
    // A list without items is left out entirely, which the last check confirms on the reading
    // side.
    list.setObject("empty", new FIntList, FAttributes::kOwned);

    const std::string text = xmlOf(list);
    EXPECT_EQ(text.find("empty"), std::string::npos);
    // The reader refuses an object item with value 0, so the dangling reference must be dropped
    // and not written as 0.
    EXPECT_EQ(text.find("value=\"0\""), std::string::npos);
    FAttributes read;
    ASSERT_TRUE(readXml(text, read));
    int64 number = 0;
    ASSERT_TRUE(read.getNextListInt("ints", number));
    EXPECT_EQ(number, -7);
    ASSERT_TRUE(read.getNextListInt("ints", number));
    EXPECT_EQ(number, 1LL << 40);
    double real = 0;
    ASSERT_TRUE(read.getNextListFloat("floats", real));
    EXPECT_EQ(real, 0.25);
    std::u16string item;
    ASSERT_TRUE(read.getNextListString("texts", item));
    EXPECT_TRUE(item == u"one");
    ASSERT_TRUE(read.getNextListString("texts", item));
    EXPECT_TRUE(item == longItem);
    // Three entries were added, and only the two that lead to the node remain.
    ASSERT_EQ(read.listCount("objects"), 2u);
    CmObject* a = read.getNextListObject("objects", "ArchiveNode");
    CmObject* b = read.getNextListObject("objects", "ArchiveNode");
    ASSERT_NE(a, nullptr);
    // Both items lead to one object, so sharing is kept and no second copy is made. Each call
    // hands out its own reference, hence the two releases below.
    EXPECT_EQ(a, b) << "the second item refers to the first";
    EXPECT_EQ(static_cast<ArchiveNode*>(a)->value, 3);
    a->release();
    b->release();
    FAttributes* sub = read.getNextSubList("subs");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getIntValue("x"), 1);
    sub->release();
    EXPECT_FALSE(read.contains("empty"));
}

TEST(XmlArchiveObjects, DeepEntriesAreDeferredAndLeadToTheirRecord)
{
    FAttributes list;
    FAttributes* level = &list;
    // Seven nested lists put the object at the eighth level below the root.
    for (int i = 0; i < 7; ++i)
    {
        auto* member = new FAttributes;
        level->setObject("m", member, FAttributes::kOwned);
        level = member;
    }
    auto* node = new ArchiveNode(42);
    node->setLink(node);
    level->setObject("deep", node, FAttributes::kOwned);
    const std::string text = xmlOf(list);
    // Each level is indented by 3 blanks, so the entry at level 8 stands behind 24. It carries
    // only a name and an ID.
    const std::string indent(8 * 3, ' ');
    const size_t reference = text.find(indent + "<obj name=\"deep\" ID=\"");
    ASSERT_NE(reference, std::string::npos) << text;
    // The full record with the class stands directly below the root, indented by 3 and set off by
    // an empty line. It comes after the entry that refers to it, so the reader has to resolve the
    // ID later.
    const size_t record = text.find("\r\r   <obj class=\"ArchiveNode\" ID=\"");
    ASSERT_NE(record, std::string::npos) << text;
    EXPECT_GT(record, reference);
    EXPECT_NE(text.find("</obj>\r\r</Test>\r"), std::string::npos);

    FAttributes read;
    ASSERT_TRUE(readXml(text, read));
    // The bar separates the names of a path, here one for each of the seven levels.
    FAttributes* found = read.findAttributes("m|m|m|m|m|m|m");
    ASSERT_NE(found, nullptr);
    auto* back = static_cast<ArchiveNode*>(found->getObject("deep", "ArchiveNode"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->value, 42);
    back->release();
}

TEST(XmlArchiveReader, RefusesAnotherRootAndMalformedLists)
{
    FAttributes list;
    list.setInt("a", 1);
    const std::string text = xmlOf(list, "Other");
    FAttributes read;
    EXPECT_FALSE(readXml(text, read));
    // Item value 0 stands for no object and makes the whole document invalid.
    const std::string zeroItem = "<Test><list name=\"o\" type=\"obj\"><item value=\"0\"/></list></Test>";
    FAttributes second;
    EXPECT_FALSE(readXml(zeroItem, second));
    std::string deep = "<Test>";
    for (int i = 0; i < 300; ++i)
        deep += "<member name=\"m\">";
    FAttributes nested;
    EXPECT_FALSE(readXml(deep, nested)) << "nesting is bounded";
    // ID 12 has no record in this document. Unlike 0 it is accepted, and the item still counts in
    // the list.
    const std::string unbound = "<Test><list name=\"o\" type=\"obj\"><item value=\"12\"/></list></Test>";
    FAttributes third;
    ASSERT_TRUE(readXml(unbound, third));
    EXPECT_EQ(third.listCount("o"), 1u);
}

// A name stands in an attribute value, which the reader takes up to 2047 bytes: a name
// whose escaped form is longer fails the write instead of a document that cannot be read.
TEST(XmlArchiveWriter, NamesTooLongToReadBackFailTheWrite)
{
    struct Case
    {
        std::string name;
        bool written;
    };
    const Case cases[] = {{std::string(2047, 'a'), true},
                          {std::string(2048, 'a'), false},
                          {std::string(409, '&'), true},   // 2045 bytes escaped
                          {std::string(410, '&'), false}}; // 2050
    for (const Case& c : cases)
    {
        // Integer and object entries both carry their name in an attribute, so the limit is
        // checked for both.
        for (const bool asObject : {false, true})
        {
            FAttributes list;
            if (asObject)
                list.setObject(c.name.c_str(), new ArchiveNode(1), FAttributes::kOwned);
            else
                list.setInt(c.name.c_str(), 1);
            bool written = false;
            const std::string text = xmlOf(list, "Test", &written);
            EXPECT_EQ(written, c.written) << c.name.size() << asObject;
            FAttributes read;
            if (written)
            {
                EXPECT_TRUE(readXml(text, read)) << c.name.size() << asObject;
            }
        }
    }
}

// Text content holds no elements: whatever element stands inside a text, the document is
// refused and the text is not stored.
TEST(XmlArchiveReader, RefusesEveryElementInsideText)
{
    // readXml does not run the start-up itself, and this test never calls xmlOf.
    Testing::runXmlStartup();
    const char* const inside[] = {
        "<obj ID=\"1\"/>",
        "<obj ID=\"1\" name=\"o\"/>",
        "<obj class=\"ArchiveNode\" ID=\"1\" name=\"o\"><int name=\"v\" value=\"1\"/></obj>",
        "<item value=\"1\"/>",
        "<member>x</member>",
        "<member name=\"m\"/>",
        "<int name=\"i\" value=\"1\"/>",
        "<string name=\"t\">x</string>",
        "<bin name=\"b\">00</bin>",
        "<list name=\"l\" type=\"obj\"><item value=\"1\"/></list>",
        "<rootObjects/>",
        "<root name=\"r\" ID=\"1\"/>",
        "<other/>",
    };
    for (const char* element : inside)
    {
        FAttributes read;
        // The earlier entry must survive a refused document. A count of 1 also shows that nothing
        // from the inner element was stored, such as the integer i.
        read.setInt("before", 1);
        // Once text has begun the parser takes a '<' as text; an element stands first.
        EXPECT_FALSE(readXml(std::string("<Test><string name=\"s\">") + element + "b</string></Test>", read))
            << element;
        EXPECT_EQ(read.count(), 1) << element;
        EXPECT_FALSE(read.contains("s")) << element;
    }
    // As it arrived: no root element around it.
    FAttributes bare;
    EXPECT_FALSE(readXml("<string name=\"a\"><obj ID=\"1\"/>", bare));
}

TEST(XmlArchiveRoots, WriteAndReadNamedRoots)
{
    auto* node = new ArchiveNode(9);
    auto* plain = new ArchiveNode(4);
    FMemoryStream stream;
    {
        FXmlArchive writer(&stream, FXmlArchive::kWriting);
        writer.addRootReference("ref", node);
        writer.addRootObject("obj", plain);
        // The two roots are registered first and written together by this one call.
        ASSERT_TRUE(writer.writeRoots("Doc"));
    }
    stream.rewind();
    FXmlArchive reader(&stream, FXmlArchive::kReading);
    // One call reads the document: the reference is fetched by name below, and the root object can
    // be restored as well although only "ref" is named here.
    ASSERT_TRUE(reader.readRoots("Doc", "ref", false));
    auto* back = static_cast<ArchiveNode*>(reader.getRootReference("ref", "ArchiveNode"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->value, 9);
    back->release();
    ArchiveNode restored;
    // Unlike the reference, which yields a newly read object, this fills an object that the caller
    // already has.
    ASSERT_TRUE(reader.restoreRootObject("obj", &restored));
    EXPECT_EQ(restored.value, 4);
    // The writer took over no references, so the test still has to release both nodes.
    node->release();
    plain->release();
}

TEST(CompareText8, ComparesSignedBytes)
{
    struct Case
    {
        const char8* a;
        const char8* b;
        int32 expected;
    };
    // Two differing bytes give their signed difference: 'a' - 'c' is -2, and 0x80 counts as -128,
    // which gives -128 - 97 = -225. When one text ends first the result is only 1 or -1, so
    // "truex" gives 1 and not the value of 'x'. Null compares equal to an empty text.
    const Case cases[] = {
        {"true", "true", 0}, {"truex", "true", 1},      {"tru", "true", -1},
        {"a", "c", -2},      {"\x80", "a", -128 - 'a'}, {nullptr, "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareText8(c.a, c.b), c.expected) << (c.a ? c.a : "null");
}

} // namespace
} // namespace Quelmarsh
