/*
 * Drives the parser component through the interface the class factory hands out, and checks what
 * the XML module registers. The fixture runs the module's start-up first, then creates a parser; a
 * recording handler turns each event into one line of text, so a test compares a whole parse with
 * a list of strings. Tests that look at the error code cast the interface back to the implementing
 * class. A parser takes a handler only once, so tests with several cases create a fresh one for
 * each.
 */
#include "base/classfactory.h"
#include "base/iptr.h"
#include "base/istring.h"
#include "cm/cmstring.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/streams/tests/xmltestsupport.h"
#include "framework/streams/xml/fplugxmlparser.h"
#include "framework/streams/xml/fxmlwriter.h"
#include "framework/streams/xml/inewxmlparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::bytesOf;
using Testing::ByteVectorStream;

template <class I>
IPtr<I> createByClassId(const FUID& classId)
{
    // The factory's reference belongs to the local pointer and the one from the interface query to
    // the result. The local one goes on return, which leaves the caller with the only reference.
    IPtr<FUnknown> object = owned(ClassFactory::instance()->createObject(&classId));
    return owned(queryInterfaceOf<I>(object));
}

class RecordingParserHandler : public IXmlParserHandler
{
public:
    bool startElement(IXmlParser2* parser, const char8* name, int32 count, const char8** names,
                      const char8** values, bool isEmpty, void*) override
    {
        // An element "b" without content inside "a" logs as "start b/ @a": the slash marks the
        // empty tag and the part after "@" is the parser's current tag during the call.
        std::string line = std::string("start ") + name + (isEmpty ? "/" : "");
        for (int32 i = 0; i < count; ++i)
            line += std::string(" ") + names[i] + "=" + values[i];
        CmString tag;
        parser->getCurrentTag(&tag);
        line += std::string(" @") + tag.text8();
        log.push_back(line);
        // The handler still returns true after stopping, so an error code seen afterwards comes
        // from stop and not from a refused element.
        if (stopKind >= 0) parser->stop(stopKind);
        return true;
    }
    bool endElement(IXmlParser2*, const char8* name, void*) override
    {
        log.push_back(std::string("end ") + name);
        return true;
    }
    bool characters(IXmlParser2*, const char8* text, int32 length, void*) override
    {
        log.push_back("chars " + std::string(text, size_t(length)));
        return true;
    }

    std::vector<std::string> log;
    // A negative value means that the handler does not call stop.
    int32 stopKind = -1;
};

class PlugXmlParser : public testing::Test
{
protected:
    void SetUp() override
    {
        Testing::runXmlStartup();
        parser = createByClassId<IXmlParser2>(IXmlParser2::iid);
        // A fatal failure here keeps the test body from running with a null parser.
        ASSERT_TRUE(parser);
    }

    IPtr<ByteVectorStream> streamOf(const std::string& document)
    {
        return owned(new ByteVectorStream(bytesOf(document)));
    }

    IPtr<IXmlParser2> parser;
    RecordingParserHandler handler;
};

TEST_F(PlugXmlParser, AnswersNotInitialisedUntilOpenedWithAHandler)
{
    EXPECT_EQ(parser->parse(nullptr), XmlResults::kNotInitialized);
    EXPECT_EQ(parser->stop(1), XmlResults::kNotInitialized);

    IPtr<CmObject> notAStream = owned(new CmObject);
    // The object is not a stream, so open answers with an error, but it has already stored the
    // handler by then.
    EXPECT_EQ(parser->open(static_cast<FObject*>(notAStream.get()), &handler), kInvalidArgument);
    // The handler stays: the parser is open, and a second open changes nothing.
    auto stream = streamOf("<a/>");
    EXPECT_EQ(parser->open(static_cast<FObject*>(stream.get()), &handler), kResultFalse);
    // No stream was set, so the input ends at once, which is a success without events.
    EXPECT_EQ(parser->parse(nullptr), kResultOk);
    EXPECT_TRUE(handler.log.empty());
}

TEST_F(PlugXmlParser, ForwardsEventsWithTheCurrentTag)
{
    auto stream = streamOf("<a k=\"v\"><b/>t</a>");
    ASSERT_EQ(parser->open(static_cast<FObject*>(stream.get()), &handler), kResultOk);
    EXPECT_EQ(parser->parse(nullptr), kResultOk);
    // The empty "b" is never pushed on the element stack, so the current tag is still "a". The
    // text arrives as "t" and then as a call of length 0 that ends the run.
    EXPECT_EQ(handler.log,
              (std::vector<std::string>{"start a k=v @a", "start b/ @a", "chars t", "chars ", "end a"}));
}

TEST_F(PlugXmlParser, RefusesATagWithMoreThanFiftyAttributes)
{
    // Fifty attributes are the most a tag may have. With 51 the event is refused before the
    // handler is called, so the log stays empty and the parse ends with kRefused.
    for (int32 count : {50, 51})
    {
        std::string tag = "<a";
        for (int32 i = 0; i < count; ++i)
            tag += " n" + std::to_string(i) + "=\"v\"";
        IPtr<IXmlParser2> fresh = createByClassId<IXmlParser2>(IXmlParser::iid);
        RecordingParserHandler counting;
        auto stream = streamOf(tag + "/>");
        ASSERT_EQ(fresh->open(static_cast<FObject*>(stream.get()), &counting), kResultOk);
        EXPECT_EQ(fresh->parse(nullptr), count == 50 ? kResultOk : kResultFalse) << count;
        EXPECT_EQ(counting.log.size(), count == 50 ? 1u : 0u);
        EXPECT_EQ(static_cast<FPlugXmlParser*>(fresh.get())->getErrorCode(),
                  count == 50 ? FXmlParser::kNoError : FXmlParser::kRefused);
    }
}

TEST_F(PlugXmlParser, StopEndsTheParseWithTheCodeOfItsKind)
{
    // Kind 1 maps to kRefused and 7 stands for the other kinds, which map to kMalformed. The code
    // is set during the first start event, so "b" is never reached.
    for (int32 kind : {1, 7})
    {
        IPtr<IXmlParser2> fresh = createByClassId<IXmlParser2>(IXmlParser2::iid);
        RecordingParserHandler stopping;
        stopping.stopKind = kind;
        auto stream = streamOf("<a><b/></a>");
        ASSERT_EQ(fresh->open(static_cast<FObject*>(stream.get()), &stopping), kResultOk);
        EXPECT_EQ(fresh->parse(nullptr), kResultFalse);
        EXPECT_EQ(stopping.log, (std::vector<std::string>{"start a @a"}));
        EXPECT_EQ(static_cast<FPlugXmlParser*>(fresh.get())->getErrorCode(),
                  kind == 1 ? FXmlParser::kRefused : FXmlParser::kMalformed);
    }
}

TEST_F(PlugXmlParser, SyncsTheStreamToTheEndOfTheRoot)
{
    auto stream = streamOf("<a></a><b/>");
    ASSERT_EQ(parser->open(static_cast<FObject*>(stream.get()), &handler), kResultOk);
    parser->setStopAtRootEnd();
    EXPECT_EQ(parser->parse(nullptr), kResultOk);
    EXPECT_EQ(parser->syncStreamPosition(), kResultOk);
    // "<a></a>" is 7 bytes long. The buffered parser may have read beyond that, so the position is
    // right only after the sync.
    EXPECT_EQ(stream->position, 7);
}

TEST_F(PlugXmlParser, AnswersItsInterfacesWithOnePartAndCountsItsReferences)
{
    void* object = nullptr;
    for (const FUID& id : {FUnknown::iid, IXmlParser::iid, IXmlParser2::iid})
    {
        ASSERT_EQ(parser->queryInterface(id, &object), kResultOk);
        EXPECT_EQ(object, static_cast<void*>(parser.get()));
        // Gives back the reference the query added, so that the count is 1 again for the checks at
        // the end of the test.
        parser->release();
    }
    EXPECT_EQ(parser->queryInterface(IXmlWriter::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(parser->addRef(), 2u);
    EXPECT_EQ(parser->release(), 1u);
}

TEST(XmlModule, StartUpRegistersTheFileTypeAndTheFactoryMakesEachClass)
{
    Testing::runXmlStartup();
    FFileType* type = FFileType::findByExtension(u"xml");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::u16string(String(type->getName()).text16()), u"XML File");
    EXPECT_EQ(std::u16string(String(type->getMimeType()).text16()), u"text/xml");

    EXPECT_TRUE(createByClassId<IXmlParser>(IXmlParser::iid));
    // The class id of the older interface makes an object that answers the newer one as well.
    EXPECT_TRUE(createByClassId<IXmlParser2>(IXmlParser::iid));
    EXPECT_TRUE(createByClassId<INewXmlParser>(INewXmlParser::iid));

    IPtr<IXmlWriter> writer = createByClassId<IXmlWriter>(IXmlWriter::iid);
    ASSERT_TRUE(writer);
    auto* object = static_cast<FXmlWriter*>(writer.get());
    // A writer from the factory starts without a stream and with value escaping as its only flag.
    EXPECT_EQ(object->getStream(), nullptr);
    EXPECT_EQ(object->getFlags(), uint32(FXmlWriter::kEscapeValues));
}

} // namespace
} // namespace Quelmarsh
