#pragma once

#include "framework/streams/xml/ixmlmodule.h"

namespace Quelmarsh
{

class IStringResult;
class IXmlParser2;

// What a component hears of a parse through IXmlParser. Not reference counted: the
// component keeps it alive while the parser holds it.
class IXmlParserHandler
{
public:
    // names and values: count parallel texts (at most kMaxAttributes). False ends the
    // parse with error 2.
    virtual bool startElement(IXmlParser2* parser, const char8* name, int32 count, const char8** names,
                              const char8** values, bool isEmpty, void* userData) = 0;
    virtual bool endElement(IXmlParser2* parser, const char8* name, void* userData) = 0;
    // A run of character data in pieces; a call with length 0 ends it. The answer is not read.
    virtual bool characters(IXmlParser2* parser, const char8* text, int32 length, void* userData) = 0;

    static constexpr int32 kMaxAttributes = 50;

protected:
    ~IXmlParserHandler() = default;
};

// The framework's XML reader for components: open once with a stream and a handler,
// then parse.
class IXmlParser : public IXmlModule
{
public:
    static constexpr FUID iid{0x1E918FA1, 0x96E911D5, 0xBECC00A0, 0xC9A636BC};

    // 1 when a handler is set already (nothing changes). Otherwise keeps the handler
    // and answers 2 when the object is no framework stream, else takes the stream and
    // answers 0.
    virtual tresult open(FUnknown* streamObject, IXmlParserHandler* handler) = 0;
    // 5 before open; 0 when the parse succeeded, 1 when it failed.
    virtual tresult parse(void* userData) = 0;
    // Ends a running parse at its next step: with kind 1 as error 2, otherwise as
    // error 1. 5 before open.
    virtual tresult stop(int32 kind) = 0;
    // The innermost open element's name, empty with none.
    virtual tresult getCurrentTag(IStringResult* result) = 0;

protected:
    ~IXmlParser() = default;
};

// The later additions: reading options and the stream position.
class IXmlParser2 : public IXmlParser
{
public:
    static constexpr FUID iid{0x2537E8B9, 0xF40C4885, 0x8FFD8E5D, 0x5FE6C312};

    // Spaces and tabs between markup become character data.
    virtual void setKeepBlanks(bool keep) = 0;
    // A parse returns when the root element closes.
    virtual void setStopAtRootEnd() = 0;
    // Moves the stream to the byte after what the parser consumed.
    virtual tresult syncStreamPosition() = 0;

protected:
    ~IXmlParser2() = default;
};

} // namespace Quelmarsh
