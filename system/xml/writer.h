#pragma once

#include "core/referenceimpl.h"
#include "system/xml/iwriter.h"

#include <vector>

namespace Quelmarsh::Xml
{

// The XML writer: one document at a time, each piece assembled in a reused line
// buffer and handed to the stream in one write. Any failing call (a write the
// stream refuses, an empty name, value or text, a call in the wrong state) leaves
// the writer failed until close. One thread at a time.
class Writer : public Core::ReferenceImpl<IWriter>
{
public:
    Writer() = default;

    int32 open(IPtr<IBStream> stream, int32 options, const Core::String& doctype) override;
    int32 close() override;
    int32 startElement(Core::StringView name) override;
    int32 attribute(Core::StringView name, Core::StringView value) override;
    int32 endElement() override;
    int32 comment(Core::StringView text) override;
    int32 text(Core::StringView text, bool escape) override;

protected:
    void finalRelease() override {}

private:
    enum class State
    {
        closed,
        content,      // between tags
        startTagOpen, // "<name" written, the closing '>' not yet
        failed,
    };

    bool write(Core::StringView bytes);
    bool writeLine() { return write(line); }
    // Ends an open start tag with '>'.
    bool finishStartTag();
    // With indentation: a line break unless one was just written, then depth tabs.
    void appendIndent(std::size_t depth);
    int32 fail();

    IPtr<IBStream> stream;
    std::vector<Core::String> elements; // open elements, innermost last
    State state = State::closed;
    int32 options = 0;
    bool atLineStart = false;
    Core::String line;
};

} // namespace Quelmarsh::Xml
