#pragma once

#include "framework/streams/xml/fxmlparser.h"
#include "framework/streams/xml/ixmlparser.h"

#include <atomic>

namespace Quelmarsh
{

// The framework's XML reader handed to components: created by class id (IXmlParser or
// IXmlParser2), buffered, without stream or handler. It answers FUnknown, IXmlParser
// and IXmlParser2 with its one interface part and counts its own references.
class FPlugXmlParser : public FXmlParser, public IXmlParser2
{
public:
    FPlugXmlParser();

    // A new parser's IXmlParser2 part with one reference.
    static FUnknown* createInstance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override;
    uint32 release() override;

    tresult open(FUnknown* streamObject, IXmlParserHandler* handler) override;
    tresult parse(void* userData) override;
    tresult stop(int32 kind) override;
    tresult getCurrentTag(IStringResult* result) override;
    void setKeepBlanks(bool keep) override;
    void setStopAtRootEnd() override;
    tresult syncStreamPosition() override;

    using FXmlParser::getCurrentTag;

protected:
    ~FPlugXmlParser() override = default;

    bool startElement(const char8* name, CmArray& attributes, bool isEmpty, void* userData) override;
    bool endElement(const char8* name, void* userData) override;
    void characters(const char8* text, int32 length, void* userData) override;

private:
    std::atomic<int32> refCount{1};
    IXmlParserHandler* handler = nullptr;
};

} // namespace Quelmarsh
