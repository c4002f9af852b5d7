/*
 * Turns element, text and comment calls into indented lines on a target stream. Each tag, comment
 * or piece of text is put together in the shared buffer "line", ended with a zero by
 * writeBufferedLine and sent out by writeLine; newLine alone bypasses the buffer. The count of
 * openElements is the indentation, so writeStartTag reads it before its push and endElement after
 * its pop, which puts both tags of an element at the same depth.
 */
#include "framework/streams/xml/fxmlwriter.h"

#include "cm/cmstring.h"
#include "framework/streams/fstream.h"
#include "framework/streams/xml/fibstream.h"
#include "framework/streams/xml/fxmlattribute.h"
#include "framework/streams/xml/xmlescape.h"

#include <cstring>

namespace Quelmarsh
{

MetaClass FXmlWriter::metaClassRecord("FXmlWriter", nullptr, nullptr, &CmObject::metaClassRecord);

namespace
{

// The text in the system code page.
String text8Of(const String& text)
{
    // toMultiByte converts in place, so a copy is converted and the caller's text stays as it is.
    String copy(text);
    if (copy.isWideString()) copy.toMultiByte(0);
    return copy;
}

// Appends without the terminator, so that successive pieces join into one line; writeBufferedLine
// adds the single zero at the end.
void putText(Buffer& buffer, const char8* text)
{
    buffer.put(text, uint32(std::strlen(text)));
}

} // namespace

FXmlWriter::FXmlWriter(FStream* stream, uint32 flags) : flags(flags)
{
    openElements.setOwnership(CmContainer::kOwned);
    replaceTarget(stream);
}

FXmlWriter::FXmlWriter(const FXmlWriter& other)
    : CmObject(other), openElements(other.openElements), flags(other.flags), line(other.line)
{
    // The target begins as null through its member initializer and is set here, so that the copy
    // takes a reference of its own for its destructor to release.
    replaceTarget(other.target);
}

FXmlWriter::~FXmlWriter()
{
    replaceTarget(nullptr);
}

FUnknown* FXmlWriter::createInstance()
{
    return static_cast<IXmlWriter*>(new FXmlWriter(nullptr, kEscapeValues));
}

tresult FXmlWriter::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IXmlWriter::iid)
    {
        addRef();
        *object = static_cast<IXmlWriter*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

FXmlWriter* FXmlWriter::clone() const
{
    return new FXmlWriter(*this);
}

void FXmlWriter::replaceTarget(FStream* stream)
{
    // The new reference is taken before the old one is released: if both are the same stream, it
    // cannot lose its last reference in between.
    if (stream) stream->addRef();
    if (target) target->release();
    target = stream;
}

tresult FXmlWriter::setStream(FUnknown* streamObject)
{
    // The former stream is dropped whatever follows. An object that is no stream still gives
    // kResultOk, and the missing target shows only when writeLine answers false.
    replaceTarget(nullptr);
    if (!streamObject) return kResultOk;
    if (auto* stream = castToObject<FStream>(streamObject))
    {
        replaceTarget(stream);
        return kResultOk;
    }
    // A foreign stream is written through an adapter; an object without the stream
    // interface leaves the writer without target.
    if (IBStream* foreign = queryInterfaceOf<IBStream>(streamObject))
    {
        // The adapter's initial reference becomes the writer's own, so it is stored directly;
        // replaceTarget would add a second one that nobody releases. The release below gives back
        // the reference from queryInterfaceOf.
        target = new FIBStream(foreign);
        foreign->release();
    }
    return kResultOk;
}

tresult FXmlWriter::startElement(const char8* name, int32 count, const char8** names, const char8** values,
                                 bool isEmpty)
{
    if (!name || count < 0 || (count > 0 && (!names || !values))) return kResultFalse;
    CmArray attributes;
    attributes.setOwnership(CmContainer::kOwned);
    // A null name or value counts as empty text. The array owns the attribute objects and frees
    // them on return, after writeStartTag has used them.
    for (int32 i = 0; i < count; ++i)
        attributes.add(
            new FXmlAttribute(String(names[i] ? names[i] : ""), String(values[i] ? values[i] : "")));
    return writeStartTag(String(name), attributes, isEmpty) ? kResultOk : kResultFalse;
}

bool FXmlWriter::writeStartTag(const String& name, const CmArray& attributes, bool isEmpty)
{
    String tagName = text8Of(name);
    line.setFillSize(0);
    line.put('<');
    putText(line, tagName.text8());
    for (int32 i = 0; i < attributes.getCount(); ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        if ((flags & kOmitEmptyAttributes) && attribute->value.isEmpty()) continue;
        String attributeName = text8Of(attribute->name);
        String value = text8Of(attribute->value);
        line.put(' ');
        putText(line, attributeName.text8());
        putText(line, "=\"");
        if (flags & kEscapeValues)
            escapeXmlText(line, value.text8(), false);
        else
            putText(line, value.text8());
        line.put('"');
    }
    putText(line, isEmpty ? "/>" : ">");
    const int32 depth = openElements.getCount();
    // The depth was read before this push: with two elements open the tag gets two TABs and its
    // content three. The name is stored in its 8-bit form, which endElement compares, and it stays
    // on the stack even when the write below fails.
    if (!isEmpty) openElements.push(new CmString(tagName));
    return writeBufferedLine(depth);
}

tresult FXmlWriter::endElement(const char8* name)
{
    auto* innermost = static_cast<CmString*>(openElements.top());
    // A refused end tag changes neither the stack nor the stream. The comparison is exact,
    // including case.
    if (!name || !innermost || std::strcmp(innermost->text8(), name) != 0) return kResultFalse;
    // pop hands over the stack's reference, which is released here.
    openElements.pop()->release();
    line.setFillSize(0);
    putText(line, "</");
    putText(line, name);
    line.put('>');
    return writeBufferedLine(openElements.getCount()) ? kResultOk : kResultFalse;
}

tresult FXmlWriter::writeText(const char8* text, int32 enable)
{
    if (enable == 0) return kResultFalse;
    if (!text) return kResultOk;
    const int32 depth = openElements.getCount();
    // Each turn takes the text up to the next LF and steps over that LF. For "a\n\nb" it writes
    // "a", finds a piece of length 0 and writes nothing, then writes "b" and stops at the
    // terminator.
    for (const char8* piece = text; *piece;)
    {
        const char8* end = std::strchr(piece, '\n');
        const size_t length = end ? size_t(end - piece) : std::strlen(piece);
        if (length > 0)
        {
            line.setFillSize(0);
            line.put(piece, uint32(length));
            writeBufferedLine(depth);
        }
        piece += length + (end ? 1 : 0);
    }
    return kResultOk;
}

bool FXmlWriter::writeBufferedLine(int32 depth)
{
    // writeLine measures its text with strlen, so the buffer must end in a zero; the zero itself
    // is not written to the stream.
    line.put(char8(0));
    return writeLine(reinterpret_cast<const char8*>(line.bytes()), depth);
}

bool FXmlWriter::writeLine(const char8* text, int32 depth)
{
    // Tested before the target, so an empty line succeeds even without a stream.
    if (!text || !*text) return true;
    if (!target) return false;
    for (int32 i = 0; i < depth; ++i)
        if (!target->writeChar8('\t')) return false;
    const int32 length = int32(std::strlen(text));
    // A partial write counts as a failure; TABs and bytes already written stay in the stream.
    if (target->writeRaw(text, length) != length) return false;
    target->writeChar8('\r');
    target->writeChar8('\n');
    return true;
}

bool FXmlWriter::writeComment(const String& text)
{
    String trimmed(text);
    trimmed.trim();
    if (trimmed.isEmpty()) return true;
    trimmed = text8Of(trimmed);
    line.setFillSize(0);
    putText(line, "<!-- ");
    putText(line, trimmed.text8());
    putText(line, " -->");
    writeBufferedLine(openElements.getCount());
    return true;
}

void FXmlWriter::newLine()
{
    // Goes straight to the target because writeLine writes nothing for an empty text.
    if (!target) return;
    target->writeChar8('\r');
    target->writeChar8('\n');
}

} // namespace Quelmarsh
