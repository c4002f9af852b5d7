#pragma once

#include "framework/streams/ibstream.h"
#include "framework/streams/xml/ixmlmodule.h"

namespace Quelmarsh
{

class IStringResult;
class INewXmlParser;

// What an expat-based parse reports. Names and text are UTF-8 as expat delivers them;
// attributes is a null-terminated array of alternating names and values; character
// data is not terminated and may come in several pieces.
class INewXmlHandler : public FUnknown
{
public:
    static constexpr FUID iid{0x8BC2E9B8, 0x99104B12, 0xAB3540EA, 0x0F9DD7E1};

    virtual void startElement(INewXmlParser* parser, const char8* name, const char8** attributes) = 0;
    virtual void endElement(INewXmlParser* parser, const char8* name) = 0;
    virtual void characterData(INewXmlParser* parser, const char8* text, int32 length) = 0;
    virtual void comment(INewXmlParser* parser, const char8* text) = 0;

protected:
    ~INewXmlHandler() = default;
};

// The expat-based XML reader for components.
class INewXmlParser : public IXmlModule
{
public:
    static constexpr FUID iid{0xF36C8ED3, 0x96534BCC, 0xB627E1B8, 0x4951078F};

    // Null allowed: the document is read without calls.
    virtual void setHandler(INewXmlHandler* handler) = 0;
    // Reads the stream to the end of the document; true on success, when suspended, and
    // when the document is followed by other bytes (the stream is then left at them).
    virtual bool parse(IBStream* stream) = 0;
    // Ends the parse for good; expat's status.
    virtual int32 stop() = 0;
    // Pauses the parse; true when expat accepted.
    virtual bool suspend() = 0;
    // Goes on after suspend, reading on from the stream.
    virtual bool resume(IBStream* stream) = 0;
    // Ready for another document in the encoding (null: the document says).
    virtual bool reset(const char8* encoding) = 0;
    virtual bool setEncoding(const char8* encoding) = 0;
    // "Xml Error: <expat's text> \r\nLine: <n>" into the result; false without error.
    virtual bool reportError(IStringResult* result) = 0;

protected:
    ~INewXmlParser() = default;
};

} // namespace Quelmarsh
