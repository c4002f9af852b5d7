/*
 * Reads XML from a stream token by token and reports elements, text and comments through virtual
 * hooks. The loop in parseNextElement hands each token to a helper that consumes the rest of its
 * construct. Failures travel through the error code: helpers set it and the loop ends when it sees
 * it. The element stack holds the names of the open elements, which serve to check end tags and to
 * find where a nested call must return. Attribute objects go round through a pool instead of being
 * created for each tag. The last part registers the XML file type and the component classes.
 */
#include "framework/streams/xml/fxmlparser.h"

#include "base/onetimeprocedure.h"
#include "cm/cmstring.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/streams/fstream.h"
#include "framework/streams/xml/fplugxmlparser.h"
#include "framework/streams/xml/fxmlparser_internal.h"
#include "framework/streams/xml/fxmlwriter.h"

#include <atomic>
#include <cstring>

namespace Quelmarsh
{

using namespace XmlBytes;

namespace
{

// One hook serves all parsers of the process; it is atomic because one thread may set it while
// another reports.
std::atomic<FXmlParser::ErrorHook> errorHook{nullptr};

// Indexed by error code, so the order must follow the codes. The 16-bit table needs the same
// number of entries, because the count taken from this one guards both.
constexpr const char8* kMessages8[] = {
    "",
    "Xml data malformed!",
    "Unexpected tag or invalid attributes!",
    "Unexpected end of file!",
    "Not enough actual attributes in tag!",
    "Unexpected Tag!",
};
constexpr const char16* kMessages16[] = {
    u"",
    u"Xml data malformed!",
    u"Unexpected tag or invalid attributes!",
    u"Unexpected end of file!",
    u"Not enough actual attributes in tag!",
    u"Unexpected Tag!",
};
constexpr uint32 kMessageCount = sizeof(kMessages8) / sizeof(kMessages8[0]);

XmlReferenceColumn referenceColumn(uint32 options)
{
    return (options & FXmlParser::kIsoReferences) ? XmlReferenceColumn::iso8859_1
                                                  : XmlReferenceColumn::macRoman;
}

} // namespace

FXmlParser::FXmlParser(FStream* stream, bool buffered) : readBuffer(buffered ? kReadBufferSize : 1)
{
    // Both containers own their entries, so elements still open and pooled attributes go with the
    // parser.
    elementStack.setOwnership(CmContainer::kOwned);
    attributePool.setOwnership(CmContainer::kOwned);
    setStream(stream);
}

FXmlParser::~FXmlParser()
{
    setStream(nullptr);
}

void FXmlParser::setStream(FStream* newStream)
{
    // The new stream gains its reference before the old one loses its own, so setting the same
    // stream again cannot destroy it. Null just detaches, which is how the destructor uses it.
    if (newStream) newStream->addRef();
    if (stream) stream->release();
    stream = newStream;
}

void FXmlParser::setErrorHook(ErrorHook hook)
{
    errorHook.store(hook);
}

bool FXmlParser::endElement(const char8*, void*)
{
    // Accepts the end tag by default; a false answer would end the parse with kRefused.
    return true;
}

void FXmlParser::characters(const char8*, int32, void*) {}

void FXmlParser::comment(const char8*, void*, bool) {}

const String& FXmlParser::getCurrentTag() const
{
    // The reference points into the stack's top entry, so it is good only while that element stays
    // open.
    if (CmObject* top = elementStack.top()) return *static_cast<CmString*>(top);
    return emptyFString;
}

const char16* FXmlParser::getErrorText() const
{
    return errorCode < kMessageCount ? kMessages16[errorCode] : u"";
}

String FXmlParser::getLineText() const
{
    String text;
    // The counter starts at 0 for the first line, hence the added 1.
    text.printf("Line %d", int(lineCount + 1));
    return text;
}

void FXmlParser::setError(uint32 code, const char8* token)
{
    errorCode = code;
    if (code != kNoError) reportError(token ? token : "");
}

void FXmlParser::reportError(const char8* token)
{
    // Loaded once, so that the null test and the call use the same hook even if it is replaced in
    // between.
    ErrorHook hook = errorHook.load();
    if (!reportFlag || !hook) return;
    String report;
    report.append("Error Message:     ")
        .append(errorCode < kMessageCount ? kMessages8[errorCode] : "")
        .append("\n");
    String tag(getCurrentTag());
    report.append("Current Start Tag: ").append(tag.text8()).append("\n");
    report.append("Current Token:     ").append(token).append("\n");
    report.append("------------------------------------------------------------------------\n\n");
    // Appends the whole content of the read buffer, with its length given, not just the part
    // around the error.
    report.append(reinterpret_cast<const char8*>(readBuffer.bytes()), int32(readBuffer.getFillSize()));
    hook(report);
}

// Decodes in place, since a reference takes more room than the byte it stands for. In "a&amp;b"
// the ampersand at index 1 is overwritten with the decoded byte and the tail after the semicolon
// moves to index 2, which gives "a&b". The search goes on behind the decoded byte, so "&amp;lt;"
// becomes "&lt;" and is not decoded a second time.
bool FXmlParser::decodeReferences(char8* text, XmlReferenceColumn column, bool* producedHighByte)
{
    if (producedHighByte) *producedHighByte = false;
    if (!text) return true;
    for (char8* ampersand = std::strchr(text, '&'); ampersand; ampersand = std::strchr(ampersand + 1, '&'))
    {
        char8* semicolon = std::strchr(ampersand + 1, ';');
        // Without a semicolon up to the end of the text, no later reference can be complete
        // either.
        if (!semicolon) break;
        uint8 byte = decodeXmlReference(ampersand + 1, int32(semicolon - ampersand - 1), column);
        // A reference that yields 0 stays in the text as it was written.
        if (byte == 0) continue;
        *ampersand = char8(byte);
        // The extra 1 moves the terminating zero along with the tail.
        std::memmove(ampersand + 1, semicolon + 1, std::strlen(semicolon + 1) + 1);
        if (byte >= 0x80 && producedHighByte) *producedHighByte = true;
    }
    return true;
}

// Meant for a call from startElement, when the new element is already on the stack: the nested
// parse returns once that element closes. Meanwhile parseText and parseEndTag hold back their
// events, so the skipped element's own end is not reported either.
bool FXmlParser::skipElement()
{
    skipMode = true;
    bool result = parseNextElement(nullptr);
    skipMode = false;
    return result;
}

bool FXmlParser::parseNextElement(void* userData)
{
    // A nested call clears the code too, and whatever it leaves there is what the outer loop sees
    // next.
    errorCode = kNoError;
    // A call made inside an element returns when that element closes.
    const int32 depthLimit = elementStack.getCount() - 1;
    char8 token[kTokenSize];
    while (errorCode == kNoError)
    {
        // A stop by the flag counts as success, unlike one through the error code.
        if (stopFlag) return true;
        int32 length = 0;
        switch (nextToken(token, length, false))
        {
        case Token::endOfInput:
            return errorCode == kNoError;
        case Token::startTagName:
            parseStartTag(token, userData);
            break;
        case Token::endTag:
            parseEndTag(token, userData);
            // Tested only after an end tag, since no other token makes the stack shorter.
            if (errorCode == kNoError && (((options & kStopAtRootEnd) && elementStack.isEmpty()) ||
                                          elementStack.getCount() == depthLimit))
                return true;
            break;
        case Token::text:
            parseText(token, length, userData);
            break;
        case Token::blanks:
        case Token::lineEnd:
            break;
        case Token::declarationStart:
            parseDeclaration(token);
            break;
        case Token::commentStart:
            readComment(userData, (options & kReadComments) != 0);
            break;
        // CDATA sections and document types are read past without an event; only the line count
        // takes note of them.
        case Token::cdataStart:
            skipCData();
            break;
        case Token::docTypeStart:
            skipDocType();
            break;
        default:
            setError(kMalformed, token);
            break;
        }
    }
    return false;
}

// Collects the attributes up to the end of the tag and then raises one start event. An error on
// the way suppresses the event, but the attributes gathered so far still return to the pool.
void FXmlParser::parseStartTag(const char8* name, void* userData)
{
    CmArray attributes;
    attributes.setOwnership(CmContainer::kOwned);
    bool isEmpty = false;
    char8 token[kTokenSize];
    for (bool open = true; open;)
    {
        int32 length = 0;
        switch (nextToken(token, length, true))
        {
        case Token::blanks:
        case Token::lineEnd:
            break;
        case Token::attribute:
            if (!parseAttribute(token, length, attributes))
            {
                setError(kMalformed, token);
                open = false;
            }
            break;
        case Token::emptyTagClose:
            isEmpty = true;
            open = false;
            break;
        case Token::tagClose:
            open = false;
            break;
        default:
            setError(kMalformed, token);
            open = false;
            break;
        }
    }
    if (errorCode == kNoError)
    {
        // Pushed ahead of the event, so that the current tag is right inside the hook and a nested
        // parse gets the right depth limit. An empty element has no end tag to pop it and is
        // therefore not pushed.
        if (!isEmpty) elementStack.push(new CmString(name));
        // A hook may have set an error itself, directly or through a nested parse; that code is
        // kept and kRefused fills in only when there is none.
        if (!startElement(name, attributes, isEmpty, userData) && errorCode == kNoError)
            setError(kRefused, name);
    }
    poolAttributes(attributes);
}

// Splits a token into name, equals sign and quoted value, allowing blanks around the sign. A name
// or value beyond its limit makes it fail rather than being cut.
bool FXmlParser::parseAttribute(const char8* token, int32 length, CmArray& attributes)
{
    int32 at = 0;
    char8 name[kMaxNameLength + 1];
    int32 nameLength = 0;
    for (; at < length && token[at] && !isSpace(uint8(token[at])) && token[at] != '='; ++at)
    {
        if (nameLength == kMaxNameLength) return false;
        name[nameLength++] = token[at];
    }
    name[nameLength] = 0;

    auto skipSpace = [&]
    {
        while (at < length && isSpace(uint8(token[at])))
            ++at;
    };
    skipSpace();
    if (at >= length || token[at] != '=') return false;
    ++at;
    skipSpace();
    if (at >= length || (token[at] != '"' && token[at] != '\'')) return false;
    const char8 quote = token[at++];

    char8 value[kMaxValueLength + 1];
    int32 valueLength = 0;
    for (; at < length; ++at)
    {
        const char8 c = token[at];
        // With kBackslashQuotes a quote after a backslash belongs to the value, and the backslash
        // stays in it as well. The look back is within the token, because the opening quote comes
        // before.
        if (c == quote && !((options & kBackslashQuotes) && token[at - 1] == '\\')) break;
        if (valueLength == kMaxValueLength) return false;
        value[valueLength++] = c;
    }
    value[valueLength] = 0;

    bool highByte = false;
    // Done after the closing quote was found, so a decoded quote cannot end the value early.
    decodeReferences(value, referenceColumn(options), &highByte);
    FXmlAttribute* attribute = takeAttribute();
    attribute->name.assign(name);
    attribute->value.assign(value);
    // Plain ASCII values stay 8-bit; only a reference that gave a byte of 0x80 or more leads to
    // widening.
    if ((options & kWidenDecodedValues) && highByte) attribute->value.toWideString(0);
    attributes.add(attribute);
    return true;
}

// Taking the last entry avoids moving the others. A pooled attribute still has its former name and
// value, so the caller must assign both.
FXmlAttribute* FXmlParser::takeAttribute()
{
    const int32 count = attributePool.getCount();
    if (count == 0) return new FXmlAttribute;
    CmObject* pooled = attributePool.at(count - 1);
    pooled->addRef(); // the pool's reference goes with the removal
    attributePool.removeAt(count - 1);
    return static_cast<FXmlAttribute*>(pooled);
}

void FXmlParser::poolAttributes(CmArray& attributes)
{
    for (int32 i = 0; i < attributes.getCount(); ++i)
    {
        CmObject* attribute = attributes.at(i);
        // The array drops its references in removeAll, so the pool needs one of its own first.
        attribute->addRef();
        attributePool.add(attribute);
    }
    attributes.removeAll();
}

void FXmlParser::parseEndTag(const char8* token, void* userData)
{
    CmObject* popped = elementStack.pop();
    // The stack is empty, so this end tag has no start tag.
    if (!popped)
    {
        setError(kMalformed, token);
        return;
    }
    // The name belongs to the popped entry, which is therefore held until the end event is over.
    // During that event the current tag is already the parent.
    const char8* name = static_cast<CmString*>(popped)->text8();
    // The tag's name is compared over the length of the open element's name.
    if (std::strncmp(token + 2, name, std::strlen(name)) != 0)
        setError(kMalformed, token);
    else if (!skipMode && !endElement(name, userData) && errorCode == kNoError)
        setError(kRefused, token);
    popped->release();
}

// Delivers the token's piece at once, then the rest in blocks of up to kTokenSize bytes, and
// closes the run with a call of length 0. The blocks carry no terminating zero, so a hook must go
// by the length.
void FXmlParser::parseText(const char8* piece, int32 length, void* userData)
{
    if (!skipMode) characters(piece, length, userData);
    char8 buffer[kTokenSize];
    int32 filled = 0;
    for (;;)
    {
        uint8 c = nextChar();
        if (c == 0)
        {
            setError(kUnexpectedEnd, piece);
            return;
        }
        // A '<' ends the text only if the byte after it begins markup; otherwise it is kept as a
        // character.
        if (c == '<' && isMarkupAfterLess(peekChar()))
        {
            // Puts the '<' back, because the next token has to begin with it.
            unreadChar();
            break;
        }
        buffer[filled++] = char8(c);
        if (filled == kTokenSize)
        {
            if (!skipMode) characters(buffer, filled, userData);
            filled = 0;
        }
    }
    if (skipMode) return;
    if (filled > 0) characters(buffer, filled, userData);
    // Left out when a hook has set an error, so a refused text gets no closing call.
    if (errorCode == kNoError) characters(buffer, 0, userData);
}

void FXmlParser::parseDeclaration(const char8* target)
{
    CmArray attributes;
    attributes.setOwnership(CmContainer::kOwned);
    char8 token[kTokenSize];
    for (bool open = true; open;)
    {
        int32 length = 0;
        switch (nextToken(token, length, true))
        {
        case Token::blanks:
            break;
        case Token::attribute:
            if (!parseAttribute(token, length, attributes))
            {
                setError(kMalformed, token);
                open = false;
            }
            break;
        case Token::declarationClose:
            open = false;
            break;
        default: // a line end too: a declaration is one line
            setError(kMalformed, token[0] ? token : target);
            open = false;
            break;
        }
    }
    // Only an encoding of exactly "utf-8" switches the code page; the comparison is
    // case-sensitive. After an error the code page stays as it was.
    for (int32 i = 0; errorCode == kNoError && i < attributes.getCount(); ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        if (std::strcmp(attribute->name.text8(), "encoding") == 0 &&
            std::strcmp(attribute->value.text8(), "utf-8") == 0)
            codePage = kUtf8CodePage;
    }
    poolAttributes(attributes);
}

// Reads to the end of the comment and, if asked, delivers its text in pieces. Normally inner
// comments nest: in "a<!--b-->c-->" the first "-->" brings the depth from 1 to 0 and the second
// one ends the comment. With flat set the depth stays 0, so the first "-->" ends everything.
void FXmlParser::readComment(void* userData, bool deliver)
{
    LineCounter lines(lineCount);
    const bool flat = deliver && (options & kFlatComments);
    // Three bytes stay back, so that a closing "-->" or an inner "<!--" never
    // reaches the hook; pieces are at most kCommentPieceSize bytes.
    char8 piece[kCommentPieceSize + 4];
    int32 filled = 0;
    auto handOver = [&](int32 count, bool final)
    {
        // The byte under the temporary terminator may be one that was held back, so it is restored
        // after the call.
        char8 kept = piece[count];
        piece[count] = 0;
        comment(piece, userData, final);
        piece[count] = kept;
    };
    int32 depth = 0;
    uint8 before1 = 0, before2 = 0, before3 = 0; // the bytes before the current one
    for (;;)
    {
        const uint8 c = nextChar();
        if (c == 0)
        {
            setError(kUnexpectedEnd, "<!--");
            return;
        }
        lines.see(c);
        if (deliver)
        {
            piece[filled++] = char8(c);
            // The array is full except for the terminator's place: the first kCommentPieceSize
            // bytes go out and the last three move to the front, where they may turn out to belong
            // to a closing mark.
            if (filled == kCommentPieceSize + 3)
            {
                handOver(kCommentPieceSize, false);
                std::memmove(piece, piece + kCommentPieceSize, 3);
                filled = 3;
            }
        }
        if (c == '>' && before1 == '-' && before2 == '-')
        {
            if (depth == 0)
            {
                // Takes the closing "-->" off the text. If nothing remains, no final call is made.
                filled -= deliver ? 3 : 0;
                if (filled > 0) handOver(filled, true);
                return;
            }
            --depth;
            before1 = before2 = before3 = 0;
            continue;
        }
        if (c == '-' && before1 == '-' && before2 == '!' && before3 == '<')
        {
            if (flat)
            {
                filled -= 4;
                // In flat mode an inner opening mark finishes the text before it, and what follows
                // counts as a new comment text.
                if (filled > 0) handOver(filled, true);
                filled = 0;
            }
            else
                ++depth;
            // Forgetting the dashes of the opening mark keeps a '>' right behind it, as in
            // "<!-->", from passing as a closing mark.
            before1 = before2 = before3 = 0;
            continue;
        }
        before3 = before2;
        before2 = before1;
        before1 = c;
    }
}

// Looks just at the last two bytes before a '>', so a section ending in "]]]>" is closed correctly
// too.
void FXmlParser::skipCData()
{
    LineCounter lines(lineCount);
    uint8 before1 = 0, before2 = 0;
    for (;;)
    {
        const uint8 c = nextChar();
        if (c == 0)
        {
            setError(kUnexpectedEnd, "<![CDATA[");
            return;
        }
        lines.see(c);
        if (c == '>' && before1 == ']' && before2 == ']') return;
        before2 = before1;
        before1 = c;
    }
}

// A '>' ends the document type only outside double quotes and brackets. In "<!DOCTYPE a [<!ENTITY
// b "c>d">]>" the first is quoted, the second is inside the brackets and the third ends it.
void FXmlParser::skipDocType()
{
    LineCounter lines(lineCount);
    bool inQuotes = false;
    bool inBrackets = false;
    for (;;)
    {
        const uint8 c = nextChar();
        if (c == 0)
        {
            setError(kUnexpectedEnd, "<!DOCTYPE");
            return;
        }
        lines.see(c);
        if (c == '"')
            inQuotes = !inQuotes;
        else if (inQuotes)
            continue;
        else if (c == '[')
            inBrackets = true;
        else if (c == ']')
            inBrackets = false;
        else if (c == '>' && !inBrackets)
            return;
    }
}

// The module: the XML file type, its start-up procedure and the component classes.
namespace
{

// Registered by address, so it needs static storage.
FFileType xmlFileType(u"XML File", 0, u"xml", u"xml", u"text/xml");

bool startXmlModule()
{
    FFileType::registerType(&xmlFileType);
    return true;
}

// Enters the start-up function with OneTimeProcedure, whose runInit calls it later, instead of
// registering the file type during static initialisation.
OneTimeProcedure xmlStartup(true, &startXmlModule, "FXmlParser", 0);

const FUID kParserClassId = IXmlParser::iid;
const FUID kParser2ClassId = IXmlParser2::iid;
const FUID kWriterClassId = IXmlWriter::iid;
// These records have no name, only a class id. Both parser ids share one create function, so
// either gives the same kind of object.
MetaClass parserClass(nullptr, &FPlugXmlParser::createInstance, &kParserClassId);
MetaClass parser2Class(nullptr, &FPlugXmlParser::createInstance, &kParser2ClassId);
MetaClass writerClass(nullptr, &FXmlWriter::createInstance, &kWriterClassId);

} // namespace

} // namespace Quelmarsh
