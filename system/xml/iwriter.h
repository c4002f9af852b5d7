#pragma once

#include "base/iptr.h"
#include "core/string.h"
#include "core/stringview.h"
#include "framework/streams/ibstream.h"
#include "system/xml/imodule.h"

namespace Quelmarsh::Xml
{

// Streams one XML document, element by element, into a byte stream.
class IWriter : public IModule
{
public:
    // Flags of open.
    enum Options : int32
    {
        kIndent = 1,        // line breaks and tab indentation
        kCheckNames = 2,    // refuse element names XML cannot hold
        kCheckComments = 4, // refuse comments that hold "--" or end with '-'
        kNoDeclaration = 8, // no "<?xml ...?>" line
    };

    enum Result : int32
    {
        kOk = 0,
        kFailed = 1,
        kNoStream = 2, // open without a stream
        kNotOpen = 5,  // no stream held
    };

    // Takes over the stream.
    virtual int32 open(IPtr<IBStream> stream, int32 options, const Core::String& doctype) = 0;
    // Closes the open elements and gives up the stream; kOk only for a complete,
    // correct document.
    virtual int32 close() = 0;
    virtual int32 startElement(Core::StringView name) = 0;
    virtual int32 attribute(Core::StringView name, Core::StringView value) = 0;
    virtual int32 endElement() = 0;
    virtual int32 comment(Core::StringView text) = 0;
    virtual int32 text(Core::StringView text, bool escape) = 0;
};

} // namespace Quelmarsh::Xml
