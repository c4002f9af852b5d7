/*
 * Feeds a stream to expat block by block and passes what expat finds on to a reference-counted
 * handler. parse drives the loop; within XML_ParseBuffer expat calls the static callbacks, which
 * get the object back from the user data pointer. A handler may call suspend or stop from such a
 * call to make parse return. After a suspend, resume works off what expat still holds and then
 * goes on with parse. Once a document has ended, reset must come before the next one.
 */
#include "framework/streams/xml/fxmlparser2.h"

#include "base/fstring.h"
#include "base/istring.h"

#include <expat.h>

namespace Quelmarsh
{

MetaClass FXmlParser2::metaClassRecord("FXmlParser2", nullptr, nullptr, &CmObject::metaClassRecord);

namespace
{
const FUID kParser2ClassId = INewXmlParser::iid;
MetaClass newParserClass(nullptr, &FXmlParser2::createInstance, &kParser2ClassId);
} // namespace

FXmlParser2::FXmlParser2(INewXmlHandler* newHandler, const char8* encodingName)
    : expat(XML_ParserCreate(encodingName)), hasEncoding(encodingName != nullptr)
{
    if (encodingName) encoding = encodingName;
    setHandler(newHandler);
    installCallbacks();
}

FXmlParser2::~FXmlParser2()
{
    // Expat goes first, so no callback can reach a handler whose reference has been given up.
    if (expat) XML_ParserFree(expat);
    setHandler(nullptr);
}

FUnknown* FXmlParser2::createInstance()
{
    return static_cast<INewXmlParser*>(new FXmlParser2);
}

tresult FXmlParser2::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == INewXmlParser::iid)
    {
        addRef();
        *object = static_cast<INewXmlParser*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

FXmlParser2* FXmlParser2::clone() const
{
    // hasEncoding keeps a null name apart from an empty one, which the string alone cannot do.
    return new FXmlParser2(handler, hasEncoding ? encoding.c_str() : nullptr);
}

void FXmlParser2::installCallbacks()
{
    // XML_ParserReset drops the callbacks and the user data, so reset has to run this again.
    if (!expat) return;
    XML_SetUserData(expat, this);
    XML_SetElementHandler(expat, &onStartElement, &onEndElement);
    XML_SetCharacterDataHandler(expat, &onCharacterData);
    XML_SetCommentHandler(expat, &onComment);
}

void FXmlParser2::onStartElement(void* data, const char8* name, const char8** attributes)
{
    auto* self = static_cast<FXmlParser2*>(data);
    if (self->handler) self->handler->startElement(self, name, attributes);
}

void FXmlParser2::onEndElement(void* data, const char8* name)
{
    auto* self = static_cast<FXmlParser2*>(data);
    if (self->handler) self->handler->endElement(self, name);
}

// Expat may split one run of text over several calls, and the text has no terminator: only length
// bytes count.
void FXmlParser2::onCharacterData(void* data, const char8* text, int length)
{
    auto* self = static_cast<FXmlParser2*>(data);
    if (self->handler) self->handler->characterData(self, text, length);
}

void FXmlParser2::onComment(void* data, const char8* text)
{
    auto* self = static_cast<FXmlParser2*>(data);
    if (self->handler) self->handler->comment(self, text);
}

void FXmlParser2::setHandler(INewXmlHandler* newHandler)
{
    // Taking the new reference first keeps the handler alive when the same one is set again and
    // this object holds its last reference.
    if (newHandler) newHandler->addRef();
    if (handler) handler->release();
    handler = newHandler;
}

bool FXmlParser2::parse(IBStream* stream)
{
    if (!expat || !stream) return false;
    for (;;)
    {
        void* block = XML_GetBuffer(expat, kBlockSize);
        if (!block) return false;
        int32 count = 0;
        // A failed read counts as the end of the input. The empty block is the final call to
        // expat: 70000 bytes go in as 32768, 32768, 4464 and 0.
        if (stream->read(block, kBlockSize, &count) != kResultOk || count < 0 || count > kBlockSize)
            count = 0;
        const XML_Status status = XML_ParseBuffer(expat, count, count == 0);
        // The rest of the block stays in expat, so the stream already stands past what the handler
        // has seen.
        if (status == XML_STATUS_SUSPENDED) return true;
        if (status == XML_STATUS_ERROR)
        {
            if (XML_GetErrorCode(expat) != kJunkAfterDocumentElement) return false;
            // The document ended before the block did: leave the stream at what follows.
            const int64 index = XML_GetCurrentByteIndex(expat);
            if (index > 0) stream->seek(index, IBStream::kSeekSet);
            return true;
        }
        if (count == 0) return true;
    }
}

int32 FXmlParser2::stop()
{
    // XML_FALSE makes the stop final: the parse under way fails with kAborted, while after suspend
    // it returns true.
    return expat ? int32(XML_StopParser(expat, XML_FALSE)) : int32(XML_STATUS_ERROR);
}

bool FXmlParser2::suspend()
{
    return expat && XML_StopParser(expat, XML_TRUE) == XML_STATUS_OK;
}

bool FXmlParser2::resume(IBStream* stream)
{
    if (!expat) return false;
    const XML_Status status = XML_ResumeParser(expat);
    if (status == XML_STATUS_ERROR) return false;
    if (status == XML_STATUS_SUSPENDED) return true;
    return parse(stream);
}

bool FXmlParser2::reset(const char8* encodingName)
{
    hasEncoding = encodingName != nullptr;
    encoding = encodingName ? encodingName : "";
    if (expat) XML_ParserReset(expat, encodingName);
    installCallbacks();
    return true;
}

bool FXmlParser2::setEncoding(const char8* encodingName)
{
    return expat && XML_SetEncoding(expat, encodingName) == XML_STATUS_OK;
}

int64 FXmlParser2::currentLine() const
{
    if (!expat) return 0;
    int64 line = int64(XML_GetCurrentLineNumber(expat));
    return XML_GetErrorCode(expat) == kAborted ? line - 1 : line;
}

bool FXmlParser2::reportError(IStringResult* result)
{
    if (!expat) return false;
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(expat));
    // Expat has no text for "no error"; the result is then left untouched.
    if (!text) return false;
    String report;
    report.printf("Xml Error: %s \r\nLine: %lld", text, static_cast<long long>(currentLine()));
    report.copyTo(result);
    return true;
}

} // namespace Quelmarsh
