#pragma once

#include "framework/streams/xml/ixmlmodule.h"

namespace Quelmarsh
{

// The framework's line-by-line XML writer for components.
class IXmlWriter : public IXmlModule
{
public:
    static constexpr FUID iid{0xB17ED555, 0xCA824F33, 0xAF3AE93C, 0x6B7260B7};

    // A framework stream, any other object answering IBStream, or null for none. 0.
    virtual tresult setStream(FUnknown* streamObject) = 0;
    // A start tag with count attributes from the parallel texts; 0 when written.
    virtual tresult startElement(const char8* name, int32 count, const char8** names, const char8** values,
                                 bool isEmpty) = 0;
    // 1 when the name is not the innermost open element's.
    virtual tresult endElement(const char8* name) = 0;
    // Each non-empty line of the text as a line of its own; enable 0 refuses (1).
    virtual tresult writeText(const char8* text, int32 enable) = 0;

protected:
    ~IXmlWriter() = default;
};

} // namespace Quelmarsh
