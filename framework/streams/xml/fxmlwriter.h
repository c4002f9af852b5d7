#pragma once

#include "base/fbuffer.h"
#include "base/fstring.h"
#include "cm/cmarray.h"
#include "cm/cmstack.h"
#include "framework/streams/xml/ixmlwriter.h"

namespace Quelmarsh
{

class FStream;

// Writes XML line by line: every tag is one line, indented by one TAB per open element
// and ended by CR LF. It keeps the names of the open elements and refuses an end tag
// that is not the innermost one's. Attributes are written in double quotes, with the
// full escaping under kEscapeValues and as they are without it. One thread at a time.
class FXmlWriter : public CmObject, public IXmlWriter
{
public:
    QM_DECLARE_CM_CLASS(FXmlWriter, CmObject)

    enum Flags : uint32
    {
        kOmitEmptyAttributes = 0x1,
        kEscapeValues = 0x2,
    };

    // Holds a reference on the stream, which may be null.
    explicit FXmlWriter(FStream* stream = nullptr, uint32 flags = 0);
    ~FXmlWriter() override;

    // A new writer without stream and with kEscapeValues: its IXmlWriter part.
    static FUnknown* createInstance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The same target (with a reference of its own), open elements, flags and line.
    FXmlWriter* clone() const override;

    tresult setStream(FUnknown* streamObject) override;
    tresult startElement(const char8* name, int32 count, const char8** names, const char8** values,
                         bool isEmpty) override;
    tresult endElement(const char8* name) override;
    tresult writeText(const char8* text, int32 enable) override;

    // attributes: FXmlAttribute objects. True when the line was written.
    bool writeStartTag(const String& name, const CmArray& attributes, bool isEmpty);
    // depth TABs, the text and CR LF; an empty text writes nothing and is true. False
    // when a TAB or the text could not be written.
    bool writeLine(const char8* text, int32 depth);
    // "<!-- text -->" at the current depth, the text trimmed; nothing when it is blank.
    bool writeComment(const String& text);
    void newLine();

    FStream* getStream() const { return target; }
    uint32 getFlags() const { return flags; }
    int32 getDepth() const { return openElements.getCount(); }

private:
    FXmlWriter(const FXmlWriter& other);
    void replaceTarget(FStream* stream);
    bool writeBufferedLine(int32 depth);

    FStream* target = nullptr;
    CmStack openElements;
    uint32 flags;
    Buffer line;
};

} // namespace Quelmarsh
