#pragma once

#include "base/iptr.h"
#include "core/string.h"
#include "core/stringview.h"
#include "framework/streams/ibstream.h"
#include "system/xml/imodule.h"

#include <utility>
#include <vector>

namespace Quelmarsh::Xml
{

// Attributes of a start tag in document order, as (name, value); the views are
// valid only during the callback.
using Attributes = std::vector<std::pair<Core::StringView, Core::StringView>>;

// Told what a parse finds. Every callback answers kStop to end the parse, any
// other value to go on.
class IProcessor
{
public:
    static constexpr int32 kStop = 1;

    virtual ~IProcessor() = default;
    virtual int32 startElement(Core::StringView name, const Attributes& attributes) = 0;
    virtual int32 endElement(Core::StringView name) = 0;
    virtual int32 comment(Core::StringView text) = 0;
    // One run of character data may arrive in several calls.
    virtual int32 characters(Core::StringView text) = 0;
};

struct ParseResult
{
    bool ok = false;
    Core::String message; // empty on success
    uint64 line = 0;      // where the error was found; 0 on success
    uint64 column = 0;
};

// Reads an XML document from a byte stream and reports it to a processor.
class IParser : public IModule
{
public:
    // Encoding of the document; kFromDocument lets the document say.
    enum Encoding : int32
    {
        kFromDocument = 0,
        kUtf8 = 1,
        kUtf16 = 2,
        kUtf16BE = 3,
        kUtf16LE = 4,
        kUsAscii = 5,
        kIso8859_1 = 6,
    };

    // Borrows the stream for the call.
    virtual ParseResult parse(const IPtr<IBStream>& stream, int32 encoding) = 0;
    // Not owned; null stops every parse at its first event.
    virtual void setProcessor(IProcessor* processor) = 0;
};

namespace Reader
{
// A processor that goes on at every event; derive and override what matters.
class ProcessorAdapter : public IProcessor
{
public:
    int32 startElement(Core::StringView, const Attributes&) override { return 0; }
    int32 endElement(Core::StringView) override { return 0; }
    int32 comment(Core::StringView) override { return 0; }
    int32 characters(Core::StringView) override { return 0; }
};
} // namespace Reader

} // namespace Quelmarsh::Xml
