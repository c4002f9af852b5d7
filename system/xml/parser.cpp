/*
 * Drives expat over a byte stream and passes what it finds to an IProcessor. Parser::parse creates
 * an expat parser, gives it a Context on the stack as user data and feeds it blocks until the
 * input ends; expat calls the handlers from inside XML_ParseBuffer. The handlers go through the
 * forwarder to the processor given to setProcessor, and Context::deliver turns a kStop answer into
 * a stop of expat. A parse stopped in this way comes back with ok false and expat's message, as a
 * malformed document does.
 */
#include "system/xml/parser.h"

#include <expat.h>

#include <memory>

namespace Quelmarsh::Xml
{

namespace
{

// Null leaves the choice to expat, which goes by the byte order mark or the XML declaration. A
// number outside the enum ends there too, just like kFromDocument.
const char* encodingName(int32 encoding)
{
    switch (encoding)
    {
    case IParser::kUtf8:
        return "UTF-8";
    case IParser::kUtf16:
        return "UTF-16";
    case IParser::kUtf16BE:
        return "UTF-16BE";
    case IParser::kUtf16LE:
        return "UTF-16LE";
    case IParser::kUsAscii:
        return "US-ASCII";
    case IParser::kIso8859_1:
        return "ISO-8859-1";
    default:
        return nullptr; // the document says
    }
}

// What the expat handlers see of one parse.
struct Context
{
    IProcessor& processor;
    XML_Parser expat;
    Attributes attributes; // reused for every start tag
    bool stopped = false;

    // Expat may still call a handler or two after being stopped; the processor
    // hears nothing after asking to stop.
    void deliver(int32 answer)
    {
        if (answer != IProcessor::kStop) return;
        stopped = true;
        // XML_FALSE makes the stop final instead of resumable: the running XML_ParseBuffer returns
        // an error, and that is what ends the loop in parse.
        XML_StopParser(expat, XML_FALSE);
    }
};

void XMLCALL onStartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& context = *static_cast<Context*>(data);
    if (context.stopped) return;
    context.attributes.clear();
    // Expat lists names and values in turns and ends with a null: {"a", "1", "b", "2", null} gives
    // two pairs.
    for (const XML_Char** pair = attributes; pair[0]; pair += 2)
        context.attributes.emplace_back(pair[0], pair[1]);
    context.deliver(context.processor.startElement(name, context.attributes));
}

void XMLCALL onEndElement(void* data, const XML_Char* name)
{
    auto& context = *static_cast<Context*>(data);
    if (!context.stopped) context.deliver(context.processor.endElement(name));
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length)
{
    auto& context = *static_cast<Context*>(data);
    // Expat does not terminate this text with a zero, so the length has to go along.
    if (!context.stopped)
        context.deliver(context.processor.characters(Core::StringView(text, std::size_t(length))));
}

void XMLCALL onComment(void* data, const XML_Char* text)
{
    auto& context = *static_cast<Context*>(data);
    if (!context.stopped) context.deliver(context.processor.comment(text));
}

struct ExpatParserDeleter
{
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

} // namespace

// The target is looked up at each event, so a setProcessor call from inside a callback counts from
// the next event on.
int32 Parser::MyProcessor::startElement(Core::StringView name, const Attributes& attributes)
{
    return target ? target->startElement(name, attributes) : kStop;
}

int32 Parser::MyProcessor::endElement(Core::StringView name)
{
    return target ? target->endElement(name) : kStop;
}

int32 Parser::MyProcessor::comment(Core::StringView text)
{
    return target ? target->comment(text) : kStop;
}

int32 Parser::MyProcessor::characters(Core::StringView text)
{
    return target ? target->characters(text) : kStop;
}

ParseResult Parser::parse(const IPtr<IBStream>& stream, int32 encoding)
{
    ParseResult result;
    std::unique_ptr<XML_ParserStruct, ExpatParserDeleter> expat(XML_ParserCreate(encodingName(encoding)));
    if (!expat)
    {
        result.message = "Could not create expat parser";
        return result;
    }
    Context context{forwarder, expat.get(), {}, false};
    XML_SetUserData(expat.get(), &context);
    XML_SetElementHandler(expat.get(), &onStartElement, &onEndElement);
    XML_SetCharacterDataHandler(expat.get(), &onCharacters);
    XML_SetCommentHandler(expat.get(), &onComment);

    for (;;)
    {
        void* buffer = XML_GetBuffer(expat.get(), kBlockSize);
        if (!buffer)
        {
            result.message = "XML_GetBuffer returned nullptr";
            return result;
        }
        int32 count = 0;
        // A failed read, or a count the stream cannot have delivered, ends the input.
        if (!stream || stream->read(buffer, kBlockSize, &count) != kResultOk || count < 0 ||
            count > kBlockSize)
            count = 0;
        // A short read is fine, as any count above 0 just feeds another block. Zero goes to expat
        // as an empty last block, which lets it report a document that breaks off: 40000 bytes may
        // arrive as 32768, 7232 and 0. A null stream fails here as an empty document.
        const bool final = count == 0;
        if (XML_ParseBuffer(expat.get(), count, final) != XML_STATUS_OK)
        {
            result.message = XML_ErrorString(XML_GetErrorCode(expat.get()));
            result.line = XML_GetCurrentLineNumber(expat.get());
            result.column = XML_GetCurrentColumnNumber(expat.get());
            return result;
        }
        if (final)
        {
            result.ok = true;
            return result;
        }
    }
}

} // namespace Quelmarsh::Xml
