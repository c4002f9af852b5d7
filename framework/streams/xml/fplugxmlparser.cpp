/*
 * Connects the XML reader's hooks to a handler interface. A caller first opens the object with a
 * stream and a handler; parse then runs the inherited loop, whose hooks pass each event on to the
 * handler. The handler pointer doubles as the mark of an open parser: open sets it once and
 * nothing here clears it. No reference is taken on the handler, so it must outlive the parse.
 */
#include "framework/streams/xml/fplugxmlparser.h"

#include "base/istring.h"
#include "framework/streams/fstream.h"

namespace Quelmarsh
{

FPlugXmlParser::FPlugXmlParser() : FXmlParser(nullptr, true) {}

FUnknown* FPlugXmlParser::createInstance()
{
    return static_cast<IXmlParser2*>(new FPlugXmlParser);
}

tresult FPlugXmlParser::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == FUnknown::iid || interfaceId == IXmlParser::iid || interfaceId == IXmlParser2::iid)
    {
        addRef();
        *object = static_cast<IXmlParser2*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 FPlugXmlParser::addRef()
{
    return uint32(++refCount);
}

uint32 FPlugXmlParser::release()
{
    // The count is kept in a local because the member is gone after the delete.
    int32 count = --refCount;
    if (count == 0) delete this;
    return uint32(count);
}

tresult FPlugXmlParser::open(FUnknown* streamObject, IXmlParserHandler* newHandler)
{
    if (handler) return kResultFalse;
    // Stored ahead of the stream check, so the parser counts as open even when the stream is
    // turned down.
    handler = newHandler;
    auto* source = castToObject<FStream>(streamObject);
    if (!source) return kInvalidArgument;
    setStream(source);
    return kResultOk;
}

tresult FPlugXmlParser::parse(void* userData)
{
    if (!handler) return XmlResults::kNotInitialized;
    return parseNextElement(userData) ? kResultOk : kResultFalse;
}

tresult FPlugXmlParser::stop(int32 kind)
{
    if (!handler) return XmlResults::kNotInitialized;
    // The parse loop tests the error code before each token, so a stop takes effect once the
    // running handler call returns. A stop before parse has no effect, since the loop clears the
    // code when it starts.
    setErrorCode(kind == 1 ? kRefused : kMalformed);
    return kResultOk;
}

tresult FPlugXmlParser::getCurrentTag(IStringResult* result)
{
    if (result)
    {
        String tag(FXmlParser::getCurrentTag());
        result->setText(tag.text8());
    }
    return kResultOk;
}

void FPlugXmlParser::setKeepBlanks(bool keep)
{
    setOptions(keep ? getOptions() | kKeepBlanks : getOptions() & ~uint32(kKeepBlanks));
}

void FPlugXmlParser::setStopAtRootEnd()
{
    setOptions(getOptions() | kStopAtRootEnd);
}

tresult FPlugXmlParser::syncStreamPosition()
{
    // A buffered reader takes more bytes from the source than it has parsed; this moves the source
    // back to the parse position.
    if (FStream* source = getStream()) source->seek(getPosition(), IBStream::kSeekSet);
    return kResultOk;
}

bool FPlugXmlParser::startElement(const char8* name, CmArray& attributes, bool isEmpty, void* userData)
{
    const int32 count = attributes.getCount();
    // Guards the fixed arrays below. The false answer makes the reader end with kRefused.
    if (!handler || count > IXmlParserHandler::kMaxAttributes) return false;
    const char8* names[IXmlParserHandler::kMaxAttributes];
    const char8* values[IXmlParserHandler::kMaxAttributes];
    for (int32 i = 0; i < count; ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        // The arrays point into the attributes' own strings, which are reused after the event. A
        // handler must copy what it wants to keep.
        names[i] = attribute->name.text8();
        values[i] = attribute->value.text8();
    }
    return handler->startElement(this, name, count, names, values, isEmpty, userData);
}

bool FPlugXmlParser::endElement(const char8* name, void* userData)
{
    return handler && handler->endElement(this, name, userData);
}

void FPlugXmlParser::characters(const char8* text, int32 length, void* userData)
{
    if (handler) handler->characters(this, text, length, userData);
}

} // namespace Quelmarsh
