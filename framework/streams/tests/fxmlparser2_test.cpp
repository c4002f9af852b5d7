/*
 * Parses short in-memory documents with FXmlParser2 and compares the log lines of a recording
 * handler with the expected events in order. Further tests follow state across calls: the stream
 * position left for the next document, the kept error text, suspension and resumption, and the
 * handler references held by a parser and its clone.
 */
#include "base/iptr.h"
#include "cm/cmstring.h"
#include "framework/streams/tests/xmltestsupport.h"
#include "framework/streams/xml/fxmlparser2.h"
#include "framework/streams/xml/xmlhandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::bytesOf;
using Testing::ByteVectorStream;

class RecordingXmlHandler : public XmlHandler
{
public:
    void startElement(INewXmlParser*, const char8* name, const char8** attributes) override
    {
        std::string line = std::string("start ") + name;
        // Names and values alternate in one array that ends with a null name, so the step is two;
        // an element without attributes still needs a non-null array.
        for (const char8** pair = attributes; pair[0]; pair += 2)
            line += std::string(" ") + pair[0] + "=" + pair[1];
        log.push_back(line);
        // The line is logged before the suspension, so the suspending element is the last one in
        // the log. An empty suspendOn matches no element name, which lets parser stay null in the
        // other tests.
        if (suspendOn == name) parser->suspend();
    }
    void endElement(INewXmlParser*, const char8* name) override { log.push_back(std::string("end ") + name); }
    void characterData(INewXmlParser*, const char8* text, int32 length) override
    {
        log.push_back("chars " + std::string(text, size_t(length)));
    }
    void comment(INewXmlParser*, const char8* text) override
    {
        log.push_back(std::string("comment ") + text);
    }

    std::vector<std::string> log;
    std::string suspendOn;
    // Held without a reference: the parser already holds one on the handler, and a counted pointer
    // back would keep both alive.
    INewXmlParser* parser = nullptr;
};

IPtr<ByteVectorStream> streamOf(const std::string& document)
{
    return owned(new ByteVectorStream(bytesOf(document)));
}

std::string errorReport(FXmlParser2& parser)
{
    CmString text;
    if (!parser.reportError(&text)) return "<none>";
    return text.text8();
}

TEST(FXmlParser2, ForwardsExpatEventsToTheHandler)
{
    IPtr<RecordingXmlHandler> handler = owned(new RecordingXmlHandler);
    IPtr<FXmlParser2> parser = owned(new FXmlParser2(handler));
    auto stream = streamOf("<a k=\"\xC3\xA9\"><!--c--><b>t</b></a>");
    EXPECT_TRUE(parser->parse(stream));
    EXPECT_EQ(handler->log, (std::vector<std::string>{"start a k=\xC3\xA9", "comment c", "start b", "chars t",
                                                      "end b", "end a"}));
    EXPECT_EQ(errorReport(*parser), "<none>");
}

TEST(FXmlParser2, LeavesTheStreamAtTheNextDocument)
{
    IPtr<FXmlParser2> parser = owned(new FXmlParser2);
    auto stream = streamOf("<a/><b/>");
    EXPECT_TRUE(parser->parse(stream));
    // The first document fills bytes 0 to 3, so the next parse must find its < at 4.
    EXPECT_EQ(stream->position, 4);

    EXPECT_TRUE(parser->reset(nullptr));
    IPtr<RecordingXmlHandler> handler = owned(new RecordingXmlHandler);
    parser->setHandler(handler);
    EXPECT_TRUE(parser->parse(stream));
    EXPECT_EQ(handler->log, (std::vector<std::string>{"start b", "end b"}));
}

TEST(FXmlParser2, ReportsExpatsErrorWithTheLine)
{
    IPtr<FXmlParser2> parser = owned(new FXmlParser2);
    EXPECT_EQ(errorReport(*parser), "<none>");
    auto stream = streamOf("<a>");
    EXPECT_FALSE(parser->parse(stream));
    EXPECT_EQ(errorReport(*parser), "Xml Error: no element found \r\nLine: 1");

    IPtr<FXmlParser2> mismatched = owned(new FXmlParser2);
    auto second = streamOf("<a>\n</b>");
    EXPECT_FALSE(mismatched->parse(second));
    EXPECT_EQ(errorReport(*mismatched), "Xml Error: mismatched tag \r\nLine: 2");
}

TEST(FXmlParser2, ReadsDocumentsLargerThanOneBlock)
{
    std::string document = "<list>";
    while (document.size() < 3 * size_t(FXmlParser2::kBlockSize))
        document += "<item/>";
    document += "</list>";
    IPtr<RecordingXmlHandler> handler = owned(new RecordingXmlHandler);
    IPtr<FXmlParser2> parser = owned(new FXmlParser2(handler, "UTF-8"));
    EXPECT_TRUE(parser->parse(streamOf(document)));
    EXPECT_EQ(handler->log.back(), "end list");
    // The outer tags take 6 + 7 = 13 bytes; each 7-byte item logs a start and an end, and the list
    // adds two lines. Three items would make 34 bytes and (34 - 13) / 7 * 2 + 2 = 8 lines.
    EXPECT_EQ(handler->log.size(), (document.size() - 13) / 7 * 2 + 2);
}

TEST(FXmlParser2, SuspendsAndResumes)
{
    IPtr<RecordingXmlHandler> handler = owned(new RecordingXmlHandler);
    IPtr<FXmlParser2> parser = owned(new FXmlParser2(handler));
    handler->parser = parser.get();
    handler->suspendOn = "b";
    // b has a separate end tag here because Expat may still report the end of an empty-element tag
    // after a stop in its start handler.
    auto stream = streamOf("<a><b></b><c/></a>");
    EXPECT_TRUE(parser->parse(stream));
    EXPECT_EQ(handler->log, (std::vector<std::string>{"start a", "start b"}));
    handler->suspendOn.clear();
    EXPECT_TRUE(parser->resume(stream));
    EXPECT_EQ(handler->log.back(), "end a");
}

TEST(FXmlParser2, ACloneHasItsOwnParserAndHandlerReference)
{
    IPtr<RecordingXmlHandler> handler = owned(new RecordingXmlHandler);
    IPtr<FXmlParser2> parser = owned(new FXmlParser2(handler));
    EXPECT_FALSE(parser->parse(streamOf("<a>")));
    IPtr<FXmlParser2> copy = owned(parser->clone());
    // One reference each for the test, the parser and the copy. The copy does not inherit the
    // failed parse: it reads a new document after the first parser is gone.
    EXPECT_EQ(handler->getRefCount(), 3);
    parser = nullptr;
    EXPECT_TRUE(copy->parse(streamOf("<x/>")));
    EXPECT_EQ(handler->log.back(), "end x");
    copy = nullptr;
    EXPECT_EQ(handler->getRefCount(), 1);
}

TEST(XmlHandler, KeepsItsElementsNewestFirst)
{
    IPtr<RecordingXmlHandler> handler = owned(new RecordingXmlHandler);
    EXPECT_EQ(handler->topElement(), nullptr);
    auto* first = new CmString("first");
    auto* second = new CmString("second");
    handler->pushElement(first);
    handler->pushElement(second);
    EXPECT_EQ(handler->topElement(), second);
    handler->popElement();
    EXPECT_EQ(handler->topElement(), first);

    void* face = nullptr;
    ASSERT_EQ(handler->queryInterface(INewXmlHandler::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<INewXmlHandler*>(handler.get()));
    // queryInterface added a reference for face, which has to be given back by hand.
    handler->release();
}

} // namespace
} // namespace Quelmarsh
