/*
 * Turns the parser's element and text callbacks into attribute lists. Each nested element that has
 * content is read by a recursive call with a Context of its own, whose kind says what its target
 * points to and so which casts are allowed. Object records are gathered in an instance table and
 * references in a pending list, because a reference can come before its record; bindReferences
 * joins the two and belongs after the parse. Elements handled without a new context, such as the
 * root element, leave their children to the surrounding one. Values made for an entry are stored
 * even when reading their content failed, so that the list owns and frees them.
 */
#include "framework/streams/archives/fxmlarchiveparser.h"

#include "base/codepage.h"
#include "cm/cmbuffer.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/fmemorystream.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

using namespace XmlArchiveForms;

namespace
{

constexpr int32 kAppend = FStringIDAttribute::kCreateAppend;
using Context = FXmlArchiveParser::Context;

// The value of the attribute's last occurrence (the first with first set), or null.
const char8* valueOf(CmArray& attributes, const char8* name, bool first = false)
{
    const char8* found = nullptr;
    for (int32 i = 0; i < attributes.getCount(); ++i)
    {
        auto* attribute = static_cast<FXmlAttribute*>(attributes.at(i));
        if (!attribute->equalsName(name)) continue;
        // An empty value comes back as "" and a missing attribute as null. The callers rely on the
        // difference: a string with value="" is an empty text, while one without value has its
        // text in the content.
        found = attribute->value.isEmpty() ? "" : attribute->value.text8();
        if (first) break;
    }
    return found;
}

bool isAscii(const std::string& text)
{
    // The cast matters where char8 is signed: the byte 0xC4 would be -60 and pass as below 0x80.
    // An empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char8 c) { return uint8(c) < 0x80; });
}

// Gives 0 to 15, or -1 for any other character: 'B' is 66 - 65 + 10 = 11.
int hexDigit(char8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

FXmlArchiveParser::FXmlArchiveParser(FStream* stream, FAttributes* targetList, FAttributes* rootReferences,
                                     FAttributes* rootObjects, const char8* wantedRoot)
    : FXmlParser(stream, true), rootReferences(rootReferences), rootObjects(rootObjects),
      targetList(targetList), wantedRoot(wantedRoot ? wantedRoot : ""),
      hasWantedRoot(wantedRoot != nullptr), instances(FXmlArchive::kReaderTableBuckets)
{
    // A reference sits both here and in the list it was read into, so neither may be its sole
    // owner.
    pending.setOwnership(CmContainer::kShared);
}

void FXmlArchiveParser::bindReferences()
{
    bindArchiveReferences(instances, pending);
}

// Gives the list that named entries of this context go into, or null where there can be none, as
// inside text, blocks and item lists. In a document context the target is the expected root name,
// not a list, so the entries go to targetList instead.
FAttributes* FXmlArchiveParser::targetListOf(const Context& context) const
{
    switch (context.kind)
    {
    case Context::kRecord:
    case Context::kMember:
    case Context::kSubItem:
        return static_cast<FAttributes*>(context.target);
    case Context::kDocument:
        return targetList;
    default:
        return nullptr;
    }
}

bool FXmlArchiveParser::readContent(int32 kind, void* target, bool isEmpty)
{
    // An empty element has no content to parse, and its target simply stays as it was made.
    if (isEmpty) return true;
    // Each level is a call of the parser: a bound keeps a hostile document off the stack.
    if (depth >= kMaxNesting) return false;
    // Lives on the stack for the length of the nested parse; callbacks must not keep its address.
    Context context;
    context.kind = kind;
    context.target = target;
    ++depth;
    const bool read = parseNextElement(&context);
    --depth;
    return read;
}

bool FXmlArchiveParser::readText(bool isEmpty, std::string& text)
{
    auto* buffer = new CmBuffer;
    bool read = readContent(Context::kText, buffer, isEmpty);
    auto length = int32(buffer->getFillSize());
    // Trimming has to come before decoding. Blanks and line ends that belong to the text are still
    // character references at this point and survive; decoded first, they would be cut off with
    // the layout.
    length = trimContentLayout(reinterpret_cast<const char8*>(buffer->bytes()), length);
    buffer->setFillSize(uint32(length));
    // The decoding and the assignment below take no length and need this terminator.
    buffer->put('\0');
    decodeReferences(reinterpret_cast<char8*>(buffer->bytes()), XmlReferenceColumn::macRoman);
    text = reinterpret_cast<const char8*>(buffer->bytes());
    buffer->release();
    return read;
}

// Makes an unbound reference and enters it in pending for bindReferences. Example: record 7
// contains record 9, which refers back to 7. While 9 is read, openRecords holds 7 and 9, so the
// reference to 7 is a cycle and is not counted; a reference to 9 met after 9 has ended is counted.
CmObject* FXmlArchiveParser::makeReference(uint64 identifier)
{
    // Only a way back into a record still being read is left uncounted, so that a
    // cycle is freed with its list; references to records read earlier or later hold them.
    const bool cycle = std::find(openRecords.begin(), openRecords.end(), identifier) != openRecords.end();
    auto* reference = new FXmlReference(identifier, nullptr, !cycle);
    pending.add(reference);
    return reference;
}

// Returning false refuses the element. Where an element is ignored but has content that must not
// reach the surrounding context, skipElement is used instead of a plain true.
bool FXmlArchiveParser::startElement(const char8* name, CmArray& attributes, bool isEmpty, void* userData)
{
    // Without a context the parser is skipping an element.
    if (!userData) return true;
    auto& context = *static_cast<Context*>(userData);
    // Text content holds no elements (the writer escapes every '<' in it): one there is
    // refused, whatever its name.
    if (context.kind == Context::kText) return false;
    FAttributes* list = targetListOf(context);
    const char8* entryName = valueOf(attributes, "name");
    if (std::strcmp(name, "int") == 0 || std::strcmp(name, "float") == 0)
    {
        if (!list) return false;
        if (!entryName) return true;
        const char8* value = valueOf(attributes, "value");
        // Only "int" and "float" get here, so the first letter decides.
        if (name[0] == 'i')
            list->storeValue(entryName, parseInteger(value), kAppend);
        else
            list->storeFloatValue(entryName, kAppend, parseFloat(value));
        return true;
    }
    if (std::strcmp(name, "string") == 0) return startString(attributes, isEmpty, list);
    if (std::strcmp(name, "member") == 0)
    {
        if (!entryName) return true;
        if (!list) return false;
        auto* nested = new FAttributes;
        const bool read = readContent(Context::kMember, nested, isEmpty);
        list->storeObjectValue(entryName, nested, FAttributes::kOwned);
        return read;
    }
    if (std::strcmp(name, "bin") == 0)
    {
        if (!entryName || !list) return false;
        auto* block = new FMemoryStream;
        const bool read = readContent(Context::kBlock, block, isEmpty);
        // Puts the position back at the first byte for whoever reads the block next.
        block->rewind();
        list->storeObjectValue(entryName, block, FAttributes::kOwned, kAppend);
        return read;
    }
    if (std::strcmp(name, "list") == 0) return startList(attributes, isEmpty, list);
    if (std::strcmp(name, "item") == 0) return startItem(attributes, isEmpty, context);
    if (std::strcmp(name, "obj") == 0) return startObject(attributes, isEmpty, context);
    if (std::strcmp(name, "rootObjects") == 0) return true;
    if (std::strcmp(name, "root") == 0) return startRoot(attributes, isEmpty);
    // The fixed element names are tested first, so a root named like one of them, "list" for
    // instance, would not be recognised here.
    if (context.kind == Context::kDocument)
    {
        if (compareText8(name, static_cast<const char8*>(context.target)) == 0)
        {
            // No new context is opened: the entries below the root arrive with this same document
            // context, and targetListOf sends them to targetList.
            rootFound = true;
            return true;
        }
        setErrorCode(kMalformed);
        return false;
    }
    return false;
}

bool FXmlArchiveParser::startString(CmArray& attributes, bool isEmpty, FAttributes* list)
{
    if (!list) return false;
    const char8* entryName = valueOf(attributes, "name");
    const char8* wideMark = valueOf(attributes, "wide");
    // Anything but "true" or "1", or no mark at all, means the text is not wide.
    const bool wide = wideMark && (compareText8(wideMark, "true") == 0 || compareText8(wideMark, "1") == 0);
    const char8* value = valueOf(attributes, "value");
    if (!entryName) return true;
    std::string text;
    if (value)
        text = value;
    else if (!readText(isEmpty, text))
        return false;
    String converted;
    // Three ways to store a text: marked wide, it is converted from UTF-8; pure ASCII stays 8-bit;
    // anything else is converted with the default code page and stored wide.
    if (wide)
    {
        converted.fromUTF8(text.c_str());
        converted.toWideString();
        list->storeWideTextValue(entryName, converted.isEmpty() ? u"" : converted.text16(), false, kAppend);
    }
    else if (isAscii(text))
        list->storeText8Value(entryName, text.c_str(), false, kAppend);
    else
    {
        converted.assign(text.c_str());
        converted.toWideString(kCP_Default);
        list->storeWideTextValue(entryName, converted.text16(), false, kAppend);
    }
    return true;
}

bool FXmlArchiveParser::startList(CmArray& attributes, bool isEmpty, FAttributes* list)
{
    const char8* entryName = valueOf(attributes, "name");
    const char8* type = valueOf(attributes, "type");
    if (!entryName || !type || !list) return false;
    // The object made and the kind must match in each branch, because startItem casts the target
    // by the kind alone.
    CmObject* made = nullptr;
    int32 kind = 0;
    if (std::strcmp(type, "int") == 0)
        made = new FIntList, kind = Context::kIntItems;
    else if (std::strcmp(type, "float") == 0)
        made = new FFloatList, kind = Context::kFloatItems;
    else if (std::strcmp(type, "string") == 0)
        made = new FStringList(true), kind = Context::kTextItems;
    else if (std::strcmp(type, "obj") == 0)
        made = new FObjectList(true), kind = Context::kObjectItems;
    else if (std::strcmp(type, "list") == 0)
        made = new FSubList, kind = Context::kSubItems;
    else
        return true;
    const bool read = readContent(kind, made, isEmpty);
    list->storeObjectValue(entryName, made, FAttributes::kOwned, kAppend);
    return read;
}

// The enclosing list decides what an item is. Numbers and object identifiers must be empty
// elements, while a sub-list item must have content.
bool FXmlArchiveParser::startItem(CmArray& attributes, bool isEmpty, Context& context)
{
    switch (context.kind)
    {
    case Context::kIntItems:
        if (!isEmpty) return false;
        static_cast<FIntList*>(context.target)->items.add(parseInteger(valueOf(attributes, "value")));
        return true;
    case Context::kFloatItems:
        if (!isEmpty) return false;
        static_cast<FFloatList*>(context.target)->items.add(parseFloat(valueOf(attributes, "value")));
        return true;
    case Context::kTextItems:
    {
        // Items too long for an attribute value come as content.
        const char8* value = valueOf(attributes, "value", true);
        std::string text;
        if (value)
            text = value;
        else if (isEmpty)
            return true;
        else if (!readText(false, text))
            return false;
        String converted;
        converted.assign(text.c_str());
        converted.toWideString(getCodePage());
        static_cast<FStringList*>(context.target)
            ->append(converted.isEmpty() ? u"" : converted.text16(), true, true);
        return true;
    }
    case Context::kObjectItems:
    {
        if (!isEmpty) return false;
        const char8* value = valueOf(attributes, "value");
        const uint64 identifier = value ? parseUnsigned(value) : 0;
        // Zero stands for no identifier, so a missing value and value="0" are both refused.
        if (identifier == 0) return false;
        static_cast<FObjectList*>(context.target)->items.add(makeReference(identifier));
        return true;
    }
    case Context::kSubItems:
    {
        if (isEmpty) return false;
        auto* nested = new FAttributes;
        // Added before its content is read, so the sub-list already holds it if the read fails.
        static_cast<FSubList*>(context.target)->items.add(nested);
        return readContent(Context::kSubItem, nested, false);
    }
    default:
        return true;
    }
}

// With a class the element is a record carrying the object's attributes; without one it is a
// reference to a record elsewhere.
bool FXmlArchiveParser::startObject(CmArray& attributes, bool isEmpty, Context& context)
{
    if (attributes.getCount() == 0) return true;
    const char8* className = valueOf(attributes, "class");
    const char8* identifierText = valueOf(attributes, "ID");
    const char8* entryName = valueOf(attributes, "name");
    const uint64 identifier = identifierText ? parseUnsigned(identifierText) : 0;
    // Without an identifier nothing could refer to the object. A record's content is skipped,
    // since its entries would otherwise land in the surrounding list.
    if (identifier == 0) return !className || isEmpty || skipElement();

    FAttributes* list = targetListOf(context);
    // The kind alone says what the target is: inside text or a block it is no object at all.
    FObjectList* objectList =
        context.kind == Context::kObjectItems ? static_cast<FObjectList*>(context.target) : nullptr;
    if (className)
    {
        if (wantedIdentifier != 0 && identifier != wantedIdentifier) return isEmpty || skipElement();
        auto* stored = new FAttributes;
        // Open only while the content is read: makeReference looks here to recognise cycles. The
        // result is kept in a variable so that the pop happens after a failure too.
        openRecords.push_back(identifier);
        const bool read = readContent(Context::kRecord, stored, isEmpty);
        openRecords.pop_back();
        auto* instance = new FXmlInstance(identifier, className, stored);
        instances.add(instance);
        // A named record becomes an entry, one in an object list an element. A record written
        // after the entries has no name and is reached only through references.
        if (list && entryName)
            list->storeObjectValue(entryName, instance, FAttributes::kOwned, kAppend);
        else if (objectList)
            objectList->items.add(instance);
        else
            instance->release(); // the instance table keeps it
        if (identifier == wantedIdentifier && pending.getCount() == 1) setStopFlag(true);
        return read;
    }
    if (entryName && list)
        list->storeObjectValue(entryName, makeReference(identifier), FAttributes::kOwned, kAppend);
    else if (entryName && objectList)
        objectList->items.add(makeReference(identifier));
    return true;
}

bool FXmlArchiveParser::startRoot(CmArray& attributes, bool isEmpty)
{
    const char8* rootName = valueOf(attributes, "name");
    const char8* identifierText = valueOf(attributes, "ID");
    uint64 identifier = 0;
    // Negative identifiers wrap to unsigned 32 bits: "-2" becomes 4294967294.
    if (identifierText && identifierText[0] == '-')
        identifier = uint64(uint32(int32(parseInteger(identifierText))));
    else if (identifierText)
        identifier = parseUnsigned(identifierText);
    // A single-root read has no tables for roots: it passes them by.
    if (!rootReferences || !rootObjects) return isEmpty || skipElement();
    // A root with content carries its attributes itself and goes to rootObjects; an empty one with
    // an identifier only points to a record and goes to rootReferences.
    if (!isEmpty && rootName)
    {
        auto* stored = new FAttributes;
        const bool read = readContent(Context::kRecord, stored, false);
        rootObjects->storeObjectValue(rootName, stored, FAttributes::kOwned, kAppend);
        return read;
    }
    if (isEmpty && rootName && identifier != 0)
    {
        if (hasWantedRoot && compareText8(rootName, wantedRoot.c_str()) != 0) return true;
        // From here on startObject passes over records with another identifier.
        if (hasWantedRoot) wantedIdentifier = identifier;
        rootReferences->storeObjectValue(rootName, makeReference(identifier), FAttributes::kOwned, kAppend);
        return true;
    }
    return false;
}

// Nothing to close: a context ends when its readContent call returns.
bool FXmlArchiveParser::endElement(const char8*, void*)
{
    return true;
}

void FXmlArchiveParser::characters(const char8* text, int32 length, void* userData)
{
    if (!userData) return;
    auto& context = *static_cast<Context*>(userData);
    if (context.kind == Context::kText)
    {
        // Appended rather than assigned, because one text may arrive in several pieces.
        if (length > 0) static_cast<CmBuffer*>(context.target)->put(text, uint32(length));
        return;
    }
    if (context.kind != Context::kBlock) return;
    auto* block = static_cast<FMemoryStream*>(context.target);
    // A call of length zero ends the block: the position returns to the start, so digits after it
    // would overwrite the first bytes.
    if (length == 0)
    {
        block->rewind();
        context.count = 0; // an odd digit left over is dropped
        return;
    }
    for (int32 i = 0; i < length; ++i)
    {
        const int digit = hexDigit(text[i]);
        // Passes over the tabs and line ends between the digits.
        if (digit < 0) continue;
        // The first digit of a pair waits in the context, not in a local, so a pair split between
        // two calls is still joined. For "3F" the 3 is kept, then 3 << 4 | 15 gives the byte 63.
        if (context.count == 0)
        {
            context.pendingDigit = uint8(digit);
            context.count = 1;
            continue;
        }
        const auto byte = uint8((context.pendingDigit << 4) | digit);
        block->writeRaw(&byte, 1);
        context.count = 0;
    }
}

} // namespace Quelmarsh
