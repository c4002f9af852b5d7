/*
 * Turns attribute lists into an XML document of typed, named elements and hands such documents to
 * a parser to get them back. A write makes one object table and one queue of deferred objects, and
 * both travel through the whole recursion: writeList sends objects to writeObjectEntry, which may
 * come back through writeObject to writeList. The table decides whether an object is written in
 * full or as a reference by identifier, and the queue holds bodies that writeDeferred puts out
 * before the root element closes. A failed step ends the write with false, and lines already sent
 * stay in the stream.
 */
#include "framework/streams/archives/fxmlarchive.h"

#include "base/fbuffer.h"
#include "cm/cmbuffer.h"
#include "cm/cmbufferpool.h"
#include "cm/cmhashtable.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlarchiveparser.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/archives/xmlarchiveforms.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/xml/xmlescape.h"

#include <cstring>

namespace Quelmarsh
{

using namespace XmlArchiveForms;

const FFileType& xmlAttributeFileType()
{
    // Built on the first call and shared after that, so the returned reference stays valid for
    // later callers.
    static const FFileType type(u"Quelmarsh XML File", macTypeCode("TEXT"), u"xml", u"xml");
    return type;
}

const FFileType& xmlAttributeBackupFileType()
{
    static const FFileType type(u"Quelmarsh XML File (Backup)", macTypeCode("TEXT"), u"xml.backup",
                                u"xml.backup");
    return type;
}

// Orders two texts byte by byte, with null counting as the empty text. The result is negative,
// zero or positive; only its sign is meaningful, since the size is either 1 or a byte difference.
int32 compareText8(const char8* a, const char8* b)
{
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b)
    {
        if (*a == *b)
        {
            if (*a == 0) return 0;
            continue;
        }
        // The ends are tested before the bytes are subtracted, so a prefix sorts first even when
        // the longer text goes on with a byte above 0x7F. "abc" against "ab" gives 1 here, and the
        // reverse gives -1 on the next line.
        if (*b == 0) return 1;
        if (*a == 0) return -1;
        // Bytes are compared as signed values, so those above 0x7F sort before ASCII: 0xC3 against
        // 'a' is -61 - 97 = -158.
        return int32(static_cast<signed char>(*a)) - int32(static_cast<signed char>(*b));
    }
}

namespace
{

// Compares the text of the one name the object reports for itself, so a subclass with a name of
// its own does not match its base. The object must not be null.
bool isClass(const CmObject* object, const char8* className)
{
    return std::strcmp(object->isA(), className) == 0;
}

// A line buffer lent by the process-wide pool for as long as it lives.
class PooledLine
{
public:
    PooledLine()
    {
        CmBufferPool::global().get(buffer, FXmlArchive::kLineBufferSize);
        // The line has to start empty whatever an earlier borrower left in the buffer, because the
        // writers only append.
        buffer.setFillSize(0);
    }
    ~PooledLine() { CmBufferPool::global().put(buffer); }
    // A copy would hand the same loan back to the pool a second time, so copying is ruled out.
    PooledLine(const PooledLine&) = delete;
    PooledLine& operator=(const PooledLine&) = delete;

    Buffer& operator*() { return buffer; }
    Buffer* operator->() { return &buffer; }

private:
    Buffer buffer;
};

// The text escaped into the line; false when the escaped form is longer than the
// reader takes in an attribute value (the document would not read back).
bool putAttributeText(Buffer& line, const char8* text)
{
    // The line already holds the tag and perhaps other attributes. Only the growth from here on
    // counts against the limit.
    const uint32 start = line.getFillSize();
    escapeXmlText(line, text, false);
    // The text is already in the line when this gives false, so the caller must drop the line
    // instead of sending it.
    return line.getFillSize() - start <= uint32(FXmlArchive::kMaxAttributeBytes);
}

// "<tag name=\"N\"" with the name escaped; false for a name too long to read back.
bool openNamed(Buffer& line, const char8* tag, const char8* name)
{
    // The tag is left open after the name: the caller adds further attributes and closes it with
    // "/>" or '>'.
    line.put('<');
    line.put(tag);
    line.put(" name=\"");
    if (!putAttributeText(line, name)) return false;
    line.put('"');
    return true;
}

// The escaped form of a text as it would stand between quotes (UTF-8 for UTF-16).
void escapeValue(Buffer& out, FStringIDAttribute& entry)
{
    if (entry.isWideString())
        escapeXmlText16(out, entry.getString16());
    else
        escapeXmlText(out, entry.getString8(), false);
}

// Picks one of two forms by the escaped size: a value attribute on a single line, or element
// content between a start and an end tag when the attribute would be too long.
bool writeText(FXmlArchive& archive, FStringIDAttribute& entry, int32 depth)
{
    const bool wide = entry.isWideString();
    Buffer value;
    escapeValue(value, entry);
    PooledLine line;
    if (!openNamed(*line, "string", entry.getName())) return false;
    // The escaped size decides, not the raw one, so a text whose raw length is under the limit can
    // still go out as content once its special characters have grown.
    if (value.getFillSize() <= uint32(FXmlArchive::kMaxAttributeBytes))
    {
        line->put(" value=\"");
        line->put(value.bytes(), value.getFillSize());
        line->put(wide ? "\" wide=\"true\"/>" : "\"/>");
        return archive.writeLine(*line, depth);
    }
    // The width is marked in this form too, since the UTF-8 content alone would not tell a UTF-16
    // text from an 8-bit one.
    if (wide) line->put(" wide=\"true\"");
    line->put('>');
    Buffer content;
    protectContent(content, value);
    // Depth 0 keeps indentation from being put in front of the text itself; the tags around it are
    // indented as usual.
    return archive.writeLine(*line, depth) && archive.writeLine(content, 0) &&
           archive.writeLine("</string>", depth);
}

// Writes the bytes as rows of upper-case hex digits between the bin tags. A size of 0 gives the
// two tags with nothing between them, and the byte pointer is then not touched.
bool writeBlock(FXmlArchive& archive, const char8* name, const uint8* bytes, uint32 size, int32 depth)
{
    PooledLine line;
    if (!openNamed(*line, "bin", name)) return false;
    line->put('>');
    if (!archive.writeLine(*line, depth)) return false;
    static constexpr char8 kHex[] = "0123456789ABCDEF";
    for (uint32 start = 0; start < size; start += FXmlArchive::kBytesPerBinLine)
    {
        line->setFillSize(0);
        // This puts depth + 1 tabs, one step deeper than the tag, which is why the row is then
        // sent with depth 0.
        for (int32 i = 0; i <= depth; ++i)
            line->put('\t');
        for (uint32 i = start; i < size && i < start + FXmlArchive::kBytesPerBinLine; ++i)
        {
            // High half first: the byte 0x3F becomes '3' and then 'F'.
            line->put(kHex[bytes[i] >> 4]);
            line->put(kHex[bytes[i] & 0xF]);
        }
        if (!archive.writeLine(*line, 0)) return false;
    }
    return archive.writeLine("</bin>", depth);
}

// The prefix must end inside an open quote, which is closed here. The number is not escaped, so
// only plain digits and number signs belong in it.
bool writeItemLine(FXmlArchive& archive, const char8* prefix, const char8* number, int32 depth)
{
    PooledLine line;
    line->put(prefix);
    line->put(number);
    line->put("\"/>");
    return archive.writeLine(*line, depth);
}

bool writeStringItem(FXmlArchive& archive, const char16* text, int32 depth)
{
    Buffer value;
    // A null text is written as an empty item and not skipped, so the items after it keep their
    // positions.
    escapeXmlText16(value, text ? text : u"");
    if (value.getFillSize() <= uint32(FXmlArchive::kMaxAttributeBytes))
    {
        PooledLine line;
        line->put("<item value=\"");
        line->put(value.bytes(), value.getFillSize());
        line->put("\"/>");
        return archive.writeLine(*line, depth);
    }
    Buffer content;
    protectContent(content, value);
    return archive.writeLine("<item>", depth) && archive.writeLine(content, 0) &&
           archive.writeLine("</item>", depth);
}

// The element that leads somewhere: a reference stands for its target; null when
// there is none.
CmObject* resolved(CmObject* object)
{
    if (object && object->isTypeOf("FXmlReference", true))
        return static_cast<FXmlReference*>(object)->getTarget();
    return object;
}

// Writes a list element whose type attribute tells what its items are. Object items follow the
// same rule as named objects: in full at the first meeting, by identifier after that.
bool writeTypedList(FXmlArchive& archive, const char8* name, FAttrList& list, CmHashTable& objects,
                    CmLinkedList& deferred, int32 depth)
{
    // The cursor is state kept in the list object itself. It is rewound here and again after the
    // loop, also when an item has failed.
    list.cursor = 0;
    const int32 count = int32(list.count());
    // An empty list counts as written but leaves no element, so neither its name nor its type
    // appears in the document.
    if (count == 0) return true;
    // The caller lets just five classes through, so the last branch stands for FSubList.
    const char8* type = isClass(&list, "FIntList")      ? "int"
                        : isClass(&list, "FFloatList")  ? "float"
                        : isClass(&list, "FStringList") ? "string"
                        : isClass(&list, "FObjectList") ? "obj"
                                                        : "list";
    {
        PooledLine line;
        if (!openNamed(*line, "list", name)) return false;
        line->put(" type=\"");
        line->put(type);
        line->put("\">");
        if (!archive.writeLine(*line, depth)) return false;
    }
    bool written = true;
    for (int32 i = 0; written && i < count; ++i)
    {
        if (isClass(&list, "FIntList"))
            written = writeItemLine(archive, "<item value=\"",
                                    integerText(static_cast<FIntList&>(list).items.at(i)).c_str(), depth + 1);
        else if (isClass(&list, "FFloatList"))
            written = writeItemLine(archive, "<item value=\"",
                                    floatText(static_cast<FFloatList&>(list).items.at(i)).c_str(), depth + 1);
        else if (isClass(&list, "FStringList"))
            written = writeStringItem(archive, static_cast<FStringList&>(list).items.at(i), depth + 1);
        else if (isClass(&list, "FSubList"))
        {
            FAttributes* nested = static_cast<FSubList&>(list).at(i);
            // A null sub-list still gets its pair of item tags, which keeps the count and order of
            // the items. The nested entries sit at depth + 2 because the item tags take depth + 1.
            written = archive.writeLine("<item>", depth + 1) &&
                      (!nested || FXmlArchive::writeList(archive, *nested, objects, deferred, depth + 2)) &&
                      archive.writeLine("</item>", depth + 1);
        }
        else
        {
            // Elements that lead nowhere are left out: the reader has no form for them.
            // Neither has it for identifier 0, which a record read from outside may carry.
            CmObject* element = resolved(static_cast<FObjectList&>(list).items.at(i));
            if (!element || identifierOf(element) == 0) continue;
            if (objects.containsInstance(element))
                written = writeItemLine(archive, "<item value=\"",
                                        unsignedText(identifierOf(element)).c_str(), depth + 1);
            else
            {
                // Entered before the body is written: if the object's own attributes lead back to
                // it, that inner mention finds it in the table and becomes a reference, where it
                // would otherwise recurse without end.
                objects.add(element);
                written = FXmlArchive::writeObject(archive, element, objects, deferred, depth + 1);
            }
        }
    }
    list.cursor = 0;
    return written && archive.writeLine("</list>", depth);
}

bool writeReferenceLine(FXmlArchive& archive, const char8* name, uint64 identifier, int32 depth)
{
    PooledLine line;
    if (!openNamed(*line, "obj", name)) return false;
    line->put(" ID=\"");
    line->put(unsignedText(identifier).c_str());
    line->put("\"/>");
    return archive.writeLine(*line, depth);
}

// Sorts an object by class. Attribute lists, typed lists and byte blocks are plain values here,
// written out at each mention without entering the table; what remains has an identity and is
// written in full once, then referred to.
bool writeObjectEntry(FXmlArchive& archive, FStringIDAttribute& entry, CmHashTable& objects,
                      CmLinkedList& deferred, int32 depth)
{
    CmObject* object = entry.getObject();
    const char8* name = entry.getName();
    // An entry without an object is left out and does not fail the write.
    if (!object) return true;
    if (isClass(object, "FAttributes"))
    {
        PooledLine line;
        if (!openNamed(*line, "member", name)) return false;
        line->put('>');
        return archive.writeLine(*line, depth) &&
               FXmlArchive::writeList(archive, *static_cast<FAttributes*>(object), objects, deferred,
                                      depth + 1) &&
               archive.writeLine("</member>", depth);
    }
    // The exact names are tested as well, so a list of another class falls through to the object
    // path and does not reach writeTypedList, which would take it for an FSubList.
    if (object->isTypeOf("FAttrList", true) &&
        (isClass(object, "FIntList") || isClass(object, "FFloatList") || isClass(object, "FStringList") ||
         isClass(object, "FObjectList") || isClass(object, "FSubList")))
        return writeTypedList(archive, name, *static_cast<FAttrList*>(object), objects, deferred, depth);
    if (isClass(object, "CmBuffer"))
    {
        auto* buffer = static_cast<CmBuffer*>(object);
        return writeBlock(archive, name, buffer->bytes(), buffer->getFillSize(), depth);
    }
    if (isClass(object, "FAttrBuffer"))
    {
        auto* buffer = static_cast<FAttrBuffer*>(object);
        return writeBlock(archive, name, static_cast<const uint8*>(buffer->data), buffer->size, depth);
    }
    if (isClass(object, "FMemoryStream"))
    {
        auto* memory = static_cast<FMemoryStream*>(object);
        return writeBlock(archive, name, memory->getData(), uint32(memory->getSize()), depth);
    }
    object = resolved(object);
    // A reference without a target keeps its name in the document and gets identifier 0, which the
    // object lists treat as no object.
    if (!object) return writeReferenceLine(archive, name, 0, depth);
    if (objects.containsInstance(object))
        return writeReferenceLine(archive, name, identifierOf(object), depth);
    // Entered before the choice below, so a deferred object is queued once and later mentions of
    // it become references straight away.
    objects.add(object);
    // Down to this depth the body stands in place. Deeper, a reference goes out now and the body
    // follows from the queue, which bounds the recursion through named objects.
    if (depth <= FXmlArchive::kMaxInlineDepth)
        return FXmlArchive::writeObject(archive, object, objects, deferred, depth, name);
    deferred.add(object);
    return writeReferenceLine(archive, name, identifierOf(object), depth);
}

} // namespace

FXmlArchive::~FXmlArchive()
{
    // The pool is shared by the whole process, so the end of one archive trims it for the others
    // too.
    CmBufferPool::global().trim(0);
}

// Copies the text behind its indentation into a second pooled line, so the text may itself be a
// pooled line of the caller, and the whole line goes to the stream in one call.
bool FXmlArchive::writeLine(const Buffer& text, int32 depth)
{
    PooledLine line;
    for (int32 i = 0; i < depth; ++i)
        line->put("   ");
    line->put(text.bytes(), text.getFillSize());
    // Lines end in a single carriage return, without a line feed.
    line->put('\r');
    const auto size = int32(line->getFillSize());
    // A partial write counts as a failure, since the document would be cut inside a line.
    return stream->writeRaw(line->bytes(), size) == size;
}

// The text goes out unescaped, so callers pass finished markup.
bool FXmlArchive::writeLine(const char8* text, int32 depth)
{
    Buffer line;
    line.put(text);
    return writeLine(line, depth);
}

// Writes the entries in list order, one element or nested group each, and stops at the first that
// fails. The table and the queue must be those of the document being written, or identifiers would
// be written in full twice.
bool FXmlArchive::writeList(FXmlArchive& archive, FAttributes& list, CmHashTable& objects,
                            CmLinkedList& deferred, int32 depth)
{
    const int32 count = list.count();
    for (int32 i = 0; i < count; ++i)
    {
        FStringIDAttribute* entry = list.entryAt(i);
        if (!entry) return false;
        bool written = true;
        switch (entry->kind())
        {
        case FAttributeValue::kInt:
        {
            PooledLine line;
            if (!openNamed(*line, "int", entry->getName())) return false;
            line->put(" value=\"");
            line->put(integerText(entry->getInt64()).c_str());
            line->put("\"/>");
            written = archive.writeLine(*line, depth);
            break;
        }
        case FAttributeValue::kFloat:
        {
            PooledLine line;
            if (!openNamed(*line, "float", entry->getName())) return false;
            line->put(" value=\"");
            line->put(floatText(entry->getFloat()).c_str());
            line->put("\"/>");
            written = archive.writeLine(*line, depth);
            break;
        }
        case FAttributeValue::kText:
            written = writeText(archive, *entry, depth);
            break;
        case FAttributeValue::kObject:
            written = writeObjectEntry(archive, *entry, objects, deferred, depth);
            break;
        default:
            break; // interfaces and raw pointers have no written form
        }
        if (!written) return false;
    }
    return true;
}

// Writes the full record: class, optional name, identifier and the attribute list inside. The
// caller must have entered the object in the table already. List items and deferred objects pass
// no name and get no name attribute.
bool FXmlArchive::writeObject(FXmlArchive& archive, CmObject* object, CmHashTable& objects,
                              CmLinkedList& deferred, int32 depth, const char8* name)
{
    // Taken before the object may be exchanged below, so the record carries the same identifier as
    // the references to it.
    const uint64 identifier = identifierOf(object);
    std::string className;
    FAttributes* stored = nullptr;
    if (object->isTypeOf("FXmlInstance", true) && static_cast<FXmlInstance*>(object)->getAttributes())
    {
        auto* instance = static_cast<FXmlInstance*>(object);
        className = instance->getClassName();
        stored = instance->getAttributes();
        // Balances the release at the end: with a borrowed list or a new one, this method then
        // holds exactly one reference to give up.
        stored->addRef();
    }
    else
    {
        // An instance without its list goes out as the object it stands for, under
        // the instance's identifier, which the references to it carry.
        if (object->isTypeOf("FXmlInstance", true)) object = static_cast<FXmlInstance*>(object)->getObject();
        if (!object) return false;
        stored = new FAttributes;
        if (!object->storeAttributes(stored))
        {
            stored->release();
            return false;
        }
        const MetaClass* metaClass = object->getMetaClass();
        // The class name comes from the meta class where it has one, otherwise from the name the
        // object reports for itself.
        className = metaClass && metaClass->getName() ? metaClass->getName() : object->isA();
    }
    PooledLine line;
    line->put("<obj class=\"");
    // Escaped like every other value: a class name of a record read from outside may
    // hold any byte, and the file must read back.
    bool readable = putAttributeText(*line, className.c_str());
    line->put("\" ");
    if (name)
    {
        line->put("name=\"");
        readable = putAttributeText(*line, name) && readable;
        line->put("\" ");
    }
    line->put("ID=\"");
    line->put(unsignedText(identifier).c_str());
    line->put("\">");
    // A class or entry name that is too long stops here before anything of this record reaches the
    // stream.
    const bool written = readable && archive.writeLine(*line, depth) &&
                         writeList(archive, *stored, objects, deferred, depth + 1) &&
                         archive.writeLine("</obj>", depth);
    // Released only now because writeList reads from the list, and reached whether or not the
    // writing succeeded.
    stored->release();
    return written;
}

bool FXmlArchive::writeDeferred(CmHashTable& objects, CmLinkedList& deferred)
{
    if (deferred.isEmpty()) return true;
    if (!writeLine("", 0)) return false;
    // Writing one body may queue further objects, so the queue is drained until empty and not
    // walked once. It comes to an end because the table lets each object in a single time. Depth
    // starts again at 1, giving each body the full inline allowance.
    while (CmObject* object = deferred.removeFirst())
        if (!writeObject(*this, object, objects, deferred, 1) || !writeLine("", 0)) return false;
    return true;
}

bool FXmlArchive::write(const char8* rootName, FAttributes& list)
{
    if (!stream || !rootName) return false;
    // Table and queue live for one document, so a second write starts afresh and puts the objects
    // out in full again.
    ArchiveObjectTable objects(kWriterTableBuckets);
    CmLinkedList deferred;
    std::string root = rootName;
    // The chain fixes the order and stops at the first failure. The deferred bodies must come
    // after the list, which fills the queue, and before the closing tag, to stay inside the root
    // element.
    return writeLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0) &&
           writeLine(("<" + root + ">").c_str(), 0) && writeList(*this, list, objects, deferred, 1) &&
           writeDeferred(objects, deferred) && writeLine(("</" + root + ">").c_str(), 0);
}

// Writes the several-roots form: a rootObjects block with the named root references and the root
// objects' own attributes, then the bodies of the referenced objects behind it. A table that is
// not set is treated as empty.
bool FXmlArchive::writeRoots(const char8* rootName)
{
    if (!stream || !rootName) return false;
    ArchiveObjectTable objects(kWriterTableBuckets);
    CmLinkedList deferred;
    std::string root = rootName;
    if (!writeLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0) ||
        !writeLine(("<" + root + ">").c_str(), 0) || !writeLine("<rootObjects>", 1))
        return false;
    for (int32 i = 0; rootReferences && i < rootReferences->count(); ++i)
    {
        FStringIDAttribute* entry = rootReferences->entryAt(i);
        CmObject* object = resolved(entry->getObject());
        // A root reference that leads nowhere fails the write, unlike an empty entry in a list,
        // which is left out.
        if (!object) return false;
        PooledLine line;
        if (!openNamed(*line, "root", entry->getName())) return false;
        line->put(" ID=\"");
        line->put(unsignedText(identifierOf(object)).c_str());
        line->put("\"/>");
        if (!writeLine(*line, 2)) return false;
        // Two root names may share an object: both lines carry its identifier, but it is queued
        // once. Being in the table already, it also appears only as a reference within the root
        // objects below.
        if (!objects.containsInstance(object))
        {
            objects.add(object);
            deferred.add(object);
        }
    }
    for (int32 i = 0; rootObjects && i < rootObjects->count(); ++i)
    {
        FStringIDAttribute* entry = rootObjects->entryAt(i);
        CmObject* object = entry->getObject();
        auto* stored = new FAttributes;
        // Failures from here on are gathered in this flag without returning, so that the list is
        // released on every path.
        bool written = object && object->storeAttributes(stored);
        if (written)
        {
            PooledLine line;
            written = openNamed(*line, "root", entry->getName());
            line->put('>');
            written = written && writeLine(*line, 2) && writeList(*this, *stored, objects, deferred, 3) &&
                      writeLine("</root>", 2);
        }
        stored->release();
        if (!written) return false;
    }
    return writeLine("</rootObjects>", 1) && writeDeferred(objects, deferred) &&
           writeLine(("</" + root + ">").c_str(), 0);
}

// Serves both forms: with a list the entries go there, and with null the parser fills the
// archive's own root tables.
bool FXmlArchive::readDocument(const char8* rootName, FAttributes* list, const char8* wantedRoot,
                               uint32 options)
{
    if (!stream || !rootName) return false;
    FXmlArchiveParser parser(stream, list, list ? nullptr : &rootReferenceTable(),
                             list ? nullptr : &rootObjectTable(), wantedRoot);
    parser.setOptions(options);
    FXmlArchiveParser::Context context;
    context.kind = FXmlArchiveParser::Context::kDocument;
    context.target = const_cast<char8*>(rootName);
    const bool parsed = parser.parseNextElement(&context);
    // Binding waits for the end of parsing because a reference may stand before its record, as it
    // does for deferred objects. It also runs after a failed parse, so the part that was read gets
    // its references bound.
    parser.bindReferences();
    // Parsing without an error is not enough: a document in which the root was not found counts as
    // a failure too.
    return parsed && parser.isRootFound();
}

bool FXmlArchive::read(const char8* rootName, FAttributes& list)
{
    return readDocument(rootName, &list, nullptr, 0);
}

// The result lands in the archive's root tables and not in a list of the caller.
bool FXmlArchive::readRoots(const char8* rootName, const char8* wantedRoot, bool isoReferences)
{
    return readDocument(rootName, nullptr, wantedRoot,
                        isoReferences ? uint32(FXmlParser::kIsoReferences) : 0u);
}

} // namespace Quelmarsh
