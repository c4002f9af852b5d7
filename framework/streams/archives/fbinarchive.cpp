/*
 * Writes attribute lists to a binary stream and reads them back. A list is a count followed by its
 * entries, each a name, a 16-bit type code and the value; an object value starts with a further
 * code for its kind, and nested lists and records lead back into writeList or readList. On
 * writing, a table of the objects already met turns a repeated object into a reference by
 * identifier. On reading, records become FXmlInstance objects in such a table, and references into
 * a record still being read wait until the end to be bound. Tables last for one call, so
 * identifiers hold within one document only.
 */
#include "framework/streams/archives/fbinarchive.h"

#include "base/classfactory.h"
#include "base/codepage.h"
#include "base/fbuffer.h"
#include "cm/cmbuffer.h"
#include "cm/cmhashtable.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmstringstream.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/prefixedread.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace Quelmarsh
{

namespace
{

// Keeps bits 0 to 3, 8 and 9 of an entry's flags. Other bits must not reach the stream, as the
// type code is compared whole: flags of 0x14 go out as 0x04.
constexpr uint16 kTypeCodeMask = 0x30F;
constexpr int32 kAppend = FStringIDAttribute::kCreateAppend;

// Holds the nesting depth for one level; too deep when the bound is passed.
class NestingLevel
{
public:
    explicit NestingLevel(int32& depth) : depth(depth) { ++depth; }
    ~NestingLevel() { --depth; }
    // The depth already includes this level, so a list at depth kMaxNesting still passes and one
    // nested inside it is refused. The destructor takes the level back on every return path.
    bool tooDeep() const { return depth > FBinArchive::kMaxNesting; }

private:
    int32& depth;
};

// A table of the objects of one document, holding a reference to each.
class ObjectTable : public CmHashTable
{
public:
    explicit ObjectTable(int32 buckets) : CmHashTable(buckets)
    {
        // The hash has to agree for a record and for a mere probe with the same identifier,
        // because makeReference and readRoots look records up with a temporary FXmlReference.
        setHashFunction(&hashArchiveObject);
        setOwnership(kShared);
    }
};

// The references of one document, waiting to be bound.
class PendingReferences : public CmLinkedList
{
public:
    PendingReferences() { setOwnership(kShared); }
};

// An object that is no FXmlObject goes by its address, which is unique only while the object
// lives. The reference held by the object table keeps a written object alive, so no later object
// can get the same identifier within the document.
uint64 identifierOf(CmObject* object)
{
    if (object->isTypeOf("FXmlObject", true)) return static_cast<FXmlObject*>(object)->getIdentifier();
    return static_cast<uint64>(reinterpret_cast<uintptr_t>(object));
}

// Compares the exact class, unlike isTypeOf: an object of a class derived from FAttributes does
// not count as FAttributes here and goes out as a record under its own class name.
bool isClass(CmObject* object, const char8* className)
{
    return std::strcmp(object->isA(), className) == 0;
}

// --- Texts ----------------------------------------------------------------------------

bool writeText8(FStream& stream, const char8* text)
{
    size_t length = text ? std::strlen(text) : 0;
    // The terminator counts towards the bound, so the longest text has kMaxStringFormCount - 1
    // characters. readText refuses counts above the same bound, which keeps whatever is written
    // readable.
    if (length + 1 > size_t(kMaxStringFormCount)) return false;
    return writeCString(stream, text);
}

bool writeTextUtf8(FStream& stream, const char16* text)
{
    if (!text || !*text) return stream.writeInt32(0);
    // This conversion serves only to measure the text; writeUtf8String gets the original. The
    // bound applies to the encoded length, as a single UTF-16 unit can need three bytes.
    String utf8(text);
    if (!utf8.toMultiByte(kCP_Utf8) || utf8.length() + 4 > kMaxStringFormCount) return false;
    return writeUtf8String(stream, text);
}

// The class name of a record: counted with its NUL even when empty.
bool writeClassText(FStream& stream, const char8* text)
{
    // A name of 10 characters goes out as the count 11, the 10 bytes and a zero byte; an empty
    // name as the count 1 and the zero byte.
    int32 length = static_cast<int32>(std::strlen(text));
    if (length + 1 > kMaxStringFormCount) return false;
    const char8 nul = 0;
    return stream.writeInt32(length + 1) && stream.writeRaw(text, length) == length &&
           stream.writeRaw(&nul, 1) == 1;
}

// A refused text leaves the stream at the next field, so reading can go on. readStringList keeps
// such a text as an empty item and readList goes on with an empty entry name; the other callers
// accept kRead alone.
enum class TextRead
{
    kRead,
    // Too long: skipped on the stream.
    kRefused,
    kFailed,
};

TextRead readText(FStream& stream, String& text)
{
    int32 count = 0;
    if (!stream.readInt32(count)) return TextRead::kFailed;
    if (count > kMaxStringFormCount)
        return stream.seek(count, FStream::kSeekCur) >= 0 ? TextRead::kRefused : TextRead::kFailed;
    // readString wants the count as well, so the stream steps back over the four bytes just looked
    // at.
    if (stream.seek(-4, FStream::kSeekCur) < 0) return TextRead::kFailed;
    return readString(text, stream) ? TextRead::kRead : TextRead::kFailed;
}

// Names and class names are 8-bit texts.
std::string text8Of(String& text)
{
    // The conversion changes the caller's text in place; it is no longer wide afterwards.
    if (text.isWideString()) text.toMultiByte(0);
    return text.isEmpty() ? std::string() : std::string(text.text8());
}

// An object made by class name and restored from the list; the failures are told to
// the load-error handler (an unknown class) or dropped (a refused restore).
CmObject* createRestored(const char8* className, FAttributes& stored)
{
    ClassFactory* factory = ClassFactory::instance();
    FUnknown* made = factory ? factory->createObject(className) : nullptr;
    CmObject* object = FAttributes::cmObjectBehind(made);
    if (!object)
    {
        // The factory may have made something that has no CmObject behind it. It is released here,
        // and the case is reported like a class the factory does not know.
        if (made) made->release();
        FAttributes::reportLoadError(FArchive::kUnknownClass, className);
        return nullptr;
    }
    if (!object->restoreAttributes(&stored))
    {
        object->release();
        return nullptr;
    }
    return object;
}

// One object, or a counted list of them, each read by readOne, stored under the name.
// A list that cannot be read whole is dropped and fails the read.
template <class ReadOne>
bool storeObjectOrList(FAttributes& list, const char8* name, bool single, int32 singleFlags, FStream& stream,
                       ReadOne&& readOne)
{
    if (single)
    {
        CmObject* object = nullptr;
        if (!readOne(object)) return false;
        // A successful read without an object stores nothing and still counts as success.
        // singleFlags matters only on this path; a list is stored with kAppend.
        return !object || list.storeObjectValue(name, object, FAttributes::kOwned, singleFlags);
    }
    int32 n = 0;
    if (!stream.readInt32(n)) return false;
    // The list owns its items, so releasing it after a failure also gives back the objects read so
    // far. Objects that came back null are left out, which can make the list shorter than n, and a
    // count of 0 still stores an empty list.
    auto* made = new FObjectList(true);
    for (int32 i = 0; i < n; ++i)
    {
        CmObject* object = nullptr;
        if (!readOne(object))
        {
            made->release();
            return false;
        }
        if (object) made->items.add(object);
    }
    return list.storeObjectValue(name, made, FAttributes::kOwned, kAppend);
}

} // namespace

bool FBinArchive::write(FAttributes& list)
{
    if (!stream) return false;
    ObjectTable objects(kWriterTableBuckets);
    return writeList(list, objects);
}

bool FBinArchive::read(FAttributes& list)
{
    if (!stream) return false;
    ObjectTable instances(kReaderTableBuckets);
    PendingReferences pending;
    // On failure the list keeps the entries read up to that point, and references that were
    // waiting stay unbound.
    if (!readList(list, instances, pending)) return false;
    // Binding has to wait until here: a pending reference names a record that was still open when
    // the reference was met, and a record enters the table only once it is complete.
    bindArchiveReferences(instances, pending);
    return true;
}

// --- Writing ----------------------------------------------------------------------------

bool FBinArchive::writeList(FAttributes& list, CmHashTable& objects)
{
    NestingLevel level(depth);
    if (level.tooDeep()) return false;
    int32 count = list.count();
    if (!stream->writeInt32(count)) return false;
    for (int32 i = 0; i < count; ++i)
    {
        FStringIDAttribute* entry = list.entryAt(i);
        if (!entry) return false;
        auto code = static_cast<uint16>(entry->getFlags() & kTypeCodeMask);
        if (!writeText8(*stream, entry->getName()) || !stream->writeInt16u(code)) return false;
        bool written = true;
        switch (code)
        {
        case FAttributeValue::kInt:
            written = stream->writeInt64(entry->getInt64());
            break;
        case FAttributeValue::kFloat:
            written = stream->writeDouble(entry->getFloat());
            break;
        case FAttributeValue::kText:
            written = entry->isWideString() ? writeTextUtf8(*stream, entry->getString16())
                                            : writeText8(*stream, entry->getString8());
            break;
        case FAttributeValue::kObject:
            written = writeObject(entry->getObject(), objects);
            break;
        // Any other type code goes out as name and code without a value. readList takes nothing
        // from the stream for such a code either, which keeps the two in step.
        default:
            break;
        }
        if (!written) return false;
    }
    return true;
}

bool FBinArchive::writeObject(CmObject* object, CmHashTable& objects)
{
    // Null becomes a reference to identifier 0. Reading gives an FXmlReference for it rather than
    // a null object.
    if (!object) return stream->writeInt16u(kObjectReference) && stream->writeInt64u(0);
    if (isClass(object, "FAttributes"))
        return stream->writeInt16u(kNestedList) && writeList(*static_cast<FAttributes*>(object), objects);
    if (object->isTypeOf("FAttrList", true))
    {
        // Writing walks the items by index and does not need the cursor, but a reader halfway
        // through the list starts over after this. List classes other than the five below go on to
        // be written as records.
        static_cast<FAttrList*>(object)->cursor = 0;
        if (isClass(object, "FObjectList") || isClass(object, "FSubList") || isClass(object, "FIntList") ||
            isClass(object, "FFloatList") || isClass(object, "FStringList"))
            return writeTypedList(object, objects);
    }
    // The three classes share one form on the stream, so the class is lost: readObjectEntry makes
    // an FMemoryStream of each block.
    if (isClass(object, "CmBuffer") || isClass(object, "FAttrBuffer") || isClass(object, "FMemoryStream"))
    {
        const void* bytes = nullptr;
        uint32 size = 0;
        if (isClass(object, "CmBuffer"))
        {
            auto* buffer = static_cast<CmBuffer*>(object);
            bytes = buffer->bytes();
            size = buffer->getFillSize();
        }
        else if (isClass(object, "FAttrBuffer"))
        {
            auto* buffer = static_cast<FAttrBuffer*>(object);
            bytes = buffer->data;
            size = buffer->size;
        }
        else
        {
            auto* memory = static_cast<FMemoryStream*>(object);
            bytes = memory->getData();
            size = uint32(memory->getSize());
        }
        // An empty block is the kind and a size of 0. The raw write is left out then, as the
        // pointer may be null.
        return stream->writeInt16u(kBlock) && stream->writeInt32(int32(size)) &&
               (size == 0 || stream->writeRaw(bytes, int32(size)) == int64(size));
    }
    return writeRecordOrReference(object, objects);
}

bool FBinArchive::writeRecordOrReference(CmObject* object, CmHashTable& objects)
{
    // A reference is never written as an object of its own; its target takes its place. Without a
    // target it ends up as identifier 0, like a null object.
    if (object && object->isTypeOf("FXmlReference", true))
        object = static_cast<FXmlReference*>(object)->getTarget();
    if (!object) return stream->writeInt16u(kObjectReference) && stream->writeInt64u(0);
    // The first meeting writes the whole record, each later one just the identifier: a list
    // holding the same object twice gives one record and one reference.
    if (objects.containsInstance(object))
        return stream->writeInt16u(kObjectReference) && stream->writeInt64u(identifierOf(object));
    return stream->writeInt16u(kObjectRecord) && writeObjectRecord(object, objects);
}

bool FBinArchive::writeTypedList(CmObject* list, CmHashTable& objects)
{
    auto count = int32(static_cast<FAttrList*>(list)->count());
    // Each item here carries its own kind code, since records and references can alternate. The
    // items of the other lists all have one form and go out without a code.
    if (isClass(list, "FObjectList"))
    {
        auto& items = static_cast<FObjectList*>(list)->items;
        if (!stream->writeInt16u(kObjectList) || !stream->writeInt32(count)) return false;
        for (int32 i = 0; i < count; ++i)
            if (!writeRecordOrReference(items.at(i), objects)) return false;
        return true;
    }
    if (isClass(list, "FSubList"))
    {
        auto* subList = static_cast<FSubList*>(list);
        if (!stream->writeInt16u(kSubList) || !stream->writeInt32(count)) return false;
        for (int32 i = 0; i < count; ++i)
            if (!writeList(*subList->at(i), objects)) return false;
        return true;
    }
    if (isClass(list, "FIntList"))
    {
        auto& items = static_cast<FIntList*>(list)->items;
        if (!stream->writeInt16u(kIntList) || !stream->writeInt32(count)) return false;
        for (int32 i = 0; i < count; ++i)
            if (!stream->writeInt64(items.at(i))) return false;
        return true;
    }
    if (isClass(list, "FFloatList"))
    {
        auto& items = static_cast<FFloatList*>(list)->items;
        if (!stream->writeInt16u(kFloatList) || !stream->writeInt32(count)) return false;
        for (int32 i = 0; i < count; ++i)
            if (!stream->writeDouble(items.at(i))) return false;
        return true;
    }
    // What is left must be an FStringList, because writeObject lets only five classes through. A
    // class added there needs its own branch before this cast. Null texts go out with a count of 0
    // and come back as empty ones.
    auto& items = static_cast<FStringList*>(list)->items;
    if (!stream->writeInt16u(kStringList) || !stream->writeInt32(count)) return false;
    for (int32 i = 0; i < count; ++i)
        if (!writeTextUtf8(*stream, items.at(i))) return false;
    return true;
}

bool FBinArchive::writeObjectRecord(CmObject* object, CmHashTable& objects)
{
    // In the table first, so that a way back to the object becomes a reference.
    objects.add(object);
    // Taken before the object may be replaced by the one its instance stands for, whose own
    // identifier would be a different one.
    uint64 identifier = identifierOf(object);
    if (object->isTypeOf("FXmlInstance", true))
    {
        auto* instance = static_cast<FXmlInstance*>(object);
        // An instance that still has its stored list goes out from that list under its recorded
        // class name; no object has to be made or asked for its attributes.
        if (FAttributes* stored = instance->getAttributes())
            return writeClassText(*stream, instance->getClassName()) && stream->writeInt64u(identifier) &&
                   writeList(*stored, objects);
        // The object it stood for goes out under the instance's identifier, which the
        // references to it carry.
        object = instance->getObject();
        if (!object) return false;
    }
    auto* stored = new FAttributes;
    bool written = false;
    if (object->storeAttributes(stored))
    {
        const MetaClass* metaClass = object->getMetaClass();
        const char8* className = metaClass && metaClass->getName() ? metaClass->getName() : object->isA();
        // Class name, identifier, list: readObjectRecord relies on this order.
        written = writeClassText(*stream, className) && stream->writeInt64u(identifier) &&
                  writeList(*stored, objects);
    }
    stored->release();
    return written;
}

bool FBinArchive::writeRoots()
{
    if (!stream) return false;
    ObjectTable objects(kWriterTableBuckets);
    int32 referenceCount = rootReferences ? rootReferences->count() : 0;
    if (!stream->writeInt32(referenceCount)) return false;
    for (int32 i = 0; i < referenceCount; ++i)
    {
        FStringIDAttribute* entry = rootReferences->entryAt(i);
        CmObject* object = entry->getObject();
        // A root read back as a plain reference is followed to its target, so that it can be
        // written again.
        if (object && object->isTypeOf("FXmlReference", true))
            object = static_cast<FXmlReference*>(object)->getTarget();
        if (!object) return false;
        if (!writeText8(*stream, entry->getName()) || !stream->writeInt64u(identifierOf(object)))
            return false;
        // A root already written inside an earlier one gets only its name and identifier.
        // Otherwise the record follows and repeats the identifier after the class name. readRoots
        // tells the two cases apart by looking the identifier up in its own table.
        if (!objects.containsInstance(object) && !writeObjectRecord(object, objects)) return false;
    }
    int32 objectCount = rootObjects ? rootObjects->count() : 0;
    if (!stream->writeInt32(objectCount)) return false;
    for (int32 i = 0; i < objectCount; ++i)
    {
        FStringIDAttribute* entry = rootObjects->entryAt(i);
        CmObject* object = entry->getObject();
        // Root objects go out as name and list alone, without class name or identifier, and are
        // not entered in the table here. They share the table with the root references, though, so
        // objects inside them that were written above become references.
        auto* stored = new FAttributes;
        bool written = object && object->storeAttributes(stored) && writeText8(*stream, entry->getName()) &&
                       writeList(*stored, objects);
        stored->release();
        if (!written) return false;
    }
    return true;
}

// --- Reading ----------------------------------------------------------------------------

bool FBinArchive::readList(FAttributes& list, CmHashTable& instances, CmLinkedList& pending)
{
    NestingLevel level(depth);
    if (level.tooDeep()) return false;
    int32 count = 0;
    if (!stream->readInt32(count)) return false;
    for (int32 i = 0; i < count; ++i)
    {
        String nameText;
        // A name that cannot be read stays empty.
        readText(*stream, nameText);
        std::string name = text8Of(nameText);
        uint16 code = 0;
        if (!stream->readInt16u(code)) return false;
        switch (code)
        {
        case FAttributeValue::kInt:
        {
            int64 value = 0;
            if (!stream->readInt64(value)) return false;
            list.storeValue(name.c_str(), value, kAppend);
            break;
        }
        case FAttributeValue::kFloat:
        {
            double value = 0;
            if (!stream->readDouble(value)) return false;
            list.storeFloatValue(name.c_str(), kAppend, value);
            break;
        }
        case FAttributeValue::kText:
        {
            String text;
            // A text that is too long fails the list here, although the stream has moved past it.
            if (readText(*stream, text) != TextRead::kRead) return false;
            // An empty text leaves no entry, so an attribute written with an empty text is absent
            // after reading.
            if (text.isEmpty()) break;
            if (text.isWideString())
                list.storeWideTextValue(name.c_str(), text.text16(), false, kAppend);
            else
                list.storeText8Value(name.c_str(), text.text8(), false, kAppend);
            break;
        }
        case FAttributeValue::kObject:
            if (!readObjectEntry(list, name.c_str(), instances, pending)) return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Reads the value behind a kObject code. False ends the reading of the enclosing list; true lets
// it go on, even where nothing was stored under the name.
bool FBinArchive::readObjectEntry(FAttributes& list, const char8* name, CmHashTable& instances,
                                  CmLinkedList& pending)
{
    uint16 kind = 0;
    if (!stream->readInt16u(kind)) return false;
    switch (kind)
    {
    case kIntList:
    case kFloatList:
    {
        int32 n = 0;
        if (!stream->readInt32(n)) return false;
        FAttrList* made = nullptr;
        for (int32 i = 0; i < n; ++i)
        {
            // The list is made with its first item, so a count of 0 or less creates nothing that
            // would have to be released.
            if (!made) made = kind == kIntList ? static_cast<FAttrList*>(new FIntList) : new FFloatList;
            bool read = false;
            if (kind == kIntList)
            {
                int64 value = 0;
                read = stream->readInt64(value) && static_cast<FIntList*>(made)->items.add(value);
            }
            else
            {
                double value = 0;
                read = stream->readDouble(value) && static_cast<FFloatList*>(made)->items.add(value);
            }
            if (!read)
            {
                made->release();
                return false;
            }
        }
        // An empty list leaves no entry.
        if (made) list.storeObjectValue(name, made, FAttributes::kOwned, kAppend);
        return true;
    }
    case kStringList:
    case kUtf8StringList:
        return readStringList(list, name, kind);
    case kSubList:
    {
        int32 n = 0;
        if (!stream->readInt32(n)) return false;
        auto* made = new FSubList;
        for (int32 i = 0; i < n; ++i)
        {
            auto* nested = new FAttributes;
            if (!readList(*nested, instances, pending))
            {
                // The nested list is not yet among the items of the sub-list, so it needs a
                // release of its own.
                nested->release();
                made->release();
                return false;
            }
            made->items.add(nested);
        }
        return list.storeObjectValue(name, made, FAttributes::kOwned, kAppend);
    }
    case kNestedList:
    {
        auto* nested = new FAttributes;
        if (readList(*nested, instances, pending))
            return list.storeObjectValue(name, nested, FAttributes::kOwned);
        // A nested list that cannot be read is dropped; reading goes on.
        nested->release();
        return true;
    }
    case kBlock:
    {
        int32 size = 0;
        // The sign is tested before the size is turned into an unsigned number: -1 would otherwise
        // ask for 4294967295 bytes.
        if (!stream->readInt32(size) || size < 0) return false;
        Buffer bytes;
        if (!readPrefixedBytes(*stream, uint32(size), bytes)) return false;
        auto* block = new FMemoryStream;
        if (size > 0) block->writeRaw(bytes.bytes(), size);
        // Writing left the position behind the last byte; whoever reads the block expects to start
        // at its first.
        block->rewind();
        return list.storeObjectValue(name, block, FAttributes::kOwned, kAppend);
    }
    case kObjectRecord:
        // A record that cannot be read is dropped; reading goes on.
        if (FXmlInstance* record = readObjectRecord(instances, pending))
            list.storeObjectValue(name, record, FAttributes::kOwned, kAppend);
        return true;
    case kObjectReference:
    {
        uint64 identifier = 0;
        if (!stream->readInt64u(identifier)) return false;
        return list.storeObjectValue(name, makeReference(identifier, instances, pending), FAttributes::kOwned,
                                     kAppend);
    }
    case kObjectList:
    {
        int32 n = 0;
        if (!stream->readInt32(n)) return false;
        auto* made = new FObjectList(true);
        for (int32 i = 0; i < n; ++i)
        {
            uint16 itemCode = 0;
            CmObject* item = nullptr;
            bool read = stream->readInt16u(itemCode);
            if (read && itemCode == kObjectReference)
            {
                uint64 identifier = 0;
                read = stream->readInt64u(identifier);
                if (read) item = makeReference(identifier, instances, pending);
            }
            else if (read && itemCode == kObjectRecord)
                read = (item = readObjectRecord(instances, pending)) != nullptr;
            // One unreadable item drops the whole list and fails the read, unlike a single
            // kObjectRecord entry, which is merely left out.
            if (!read)
            {
                made->release();
                return false;
            }
            if (item) made->items.add(item);
        }
        return list.storeObjectValue(name, made, FAttributes::kOwned, kAppend);
    }
    // writeObject and its helpers put out none of these four kinds, nor kUtf8StringList; they are
    // accepted on reading alone.
    case kArchivedObjects:
    case kArchivedObject:
        return readArchivedObjects(list, name, kind);
    case kNamedObjects:
    case kNamedObject:
        return readNamedObjects(list, name, kind, instances, pending);
    default:
        return true;
    }
}

bool FBinArchive::readStringList(FAttributes& list, const char8* name, uint16 kind)
{
    int32 n = 0;
    if (!stream->readInt32(n)) return false;
    // The list is marked as owning from the start, so append below copies each text without
    // setting the flag again.
    auto* made = new FStringList(true);
    for (int32 i = 0; i < n; ++i)
    {
        String text;
        TextRead read = readText(*stream, text);
        // Only a failed stream ends the list. A text refused for its length becomes an empty item,
        // so the items after it keep their index.
        if (read == TextRead::kFailed)
        {
            made->release();
            return false;
        }
        if (!text.isWideString() && !text.isEmpty())
        {
            if (kind == kUtf8StringList)
            {
                // The conversion overwrites text, so its source has to be a separate copy.
                String utf8(text);
                text.fromUTF8(utf8.text8());
            }
            else
                text.toWideString(0);
        }
        // The empty literal is copied to the heap like any other text, because the destructor
        // frees every item.
        made->append(text.isEmpty() ? u"" : text.text16(), true, false);
    }
    return list.storeObjectValue(name, made, FAttributes::kOwned, kAppend);
}

bool FBinArchive::readArchivedObjects(FAttributes& list, const char8* name, uint16 kind)
{
    // These kinds need the object archive to read their objects; without one the enclosing read
    // fails.
    if (!objectArchive) return false;
    // A missing object is skipped unless the object archive's stream failed.
    auto readOne = [this](CmObject*& object)
    {
        object = objectArchive->readObject("CmObject");
        return object || objectArchive->checkStream() != FArchive::kStreamFailed;
    };
    return storeObjectOrList(list, name, kind == kArchivedObject, 0, *stream, readOne);
}

bool FBinArchive::readNamedObjects(FAttributes& list, const char8* name, uint16 kind, CmHashTable& instances,
                                   CmLinkedList& pending)
{
    // One object: its class name and the list it restores itself from.
    auto readOne = [&](CmObject*& object)
    {
        object = nullptr;
        String classText;
        if (readText(*stream, classText) != TextRead::kRead) return false;
        std::string className = text8Of(classText);
        auto* stored = new FAttributes;
        bool read = readList(*stored, instances, pending);
        if (read) object = createRestored(className.c_str(), *stored);
        stored->release();
        // Answers whether the stream was read, not whether an object came of it. An unknown class
        // or a refused restore gives true with a null object, which storeObjectOrList leaves out.
        return read;
    };
    return storeObjectOrList(list, name, kind == kNamedObject, kAppend, *stream, readOne);
}

FXmlInstance* FBinArchive::readObjectRecord(CmHashTable& instances, CmLinkedList& pending)
{
    String classText;
    if (readText(*stream, classText) != TextRead::kRead) return nullptr;
    std::string className = text8Of(classText);
    uint64 identifier = 0;
    if (!stream->readInt64u(identifier)) return nullptr;
    auto* stored = new FAttributes;
    // While its list is being read, the record counts as open, which is how makeReference
    // recognises a way back into it. The identifier comes off again before the result is looked
    // at, so a failed record does not stay open.
    openRecords.push_back(identifier);
    const bool read = readList(*stored, instances, pending);
    openRecords.pop_back();
    if (!read)
    {
        stored->release();
        return nullptr;
    }
    auto* instance = new FXmlInstance(identifier, className.c_str(), stored);
    // The table takes its own reference; the one from new goes to the caller. Adding the instance
    // only now means that a lookup never finds a record that is half read.
    instances.add(instance);
    return instance;
}

CmObject* FBinArchive::makeReference(uint64 identifier, CmHashTable& instances, CmLinkedList& pending)
{
    // The probe serves only to find a record by its identifier. If record 7 is complete, a
    // reference to 7 gets its target at once; inside record 7 itself the lookup finds nothing, 7
    // is among the open records, and the reference waits in pending.
    FXmlReference probe(identifier);
    CmObject* complete = instances.findEqual(&probe);
    // A record read before is held at once, so every counted reference leads to an
    // earlier record and no chain of them closes a cycle.
    if (complete && complete->isTypeOf("FXmlInstance", true))
        return new FXmlReference(identifier, static_cast<FXmlInstance*>(complete), true);
    auto* reference = new FXmlReference(identifier, nullptr, false);
    // A way back into a record still being read is bound once the read is over. Writers
    // name only records written before: a reference ahead of its record stays without
    // target, as one to an identifier never written does.
    if (std::find(openRecords.begin(), openRecords.end(), identifier) != openRecords.end())
        pending.add(reference);
    return reference;
}

bool FBinArchive::readRoots()
{
    if (!stream) return false;
    ObjectTable instances(kReaderTableBuckets);
    PendingReferences pending;
    // One table serves both sections, so the lists of the root objects can refer to records read
    // with the root references. A failure returns without binding and leaves the roots stored so
    // far in place.
    int32 referenceCount = 0;
    if (!stream->readInt32(referenceCount)) return false;
    for (int32 i = 0; i < referenceCount; ++i)
    {
        String nameText;
        uint64 identifier = 0;
        if (readText(*stream, nameText) != TextRead::kRead || !stream->readInt64u(identifier)) return false;
        std::string name = text8Of(nameText);
        FXmlReference probe(identifier);
        // An object read before comes as its identifier alone.
        CmObject* root = instances.findEqual(&probe) ? makeReference(identifier, instances, pending)
                                                     : readObjectRecord(instances, pending);
        if (!root) return false;
        // Holds an FXmlInstance for a root whose record came with it, and an FXmlReference for one
        // read earlier inside another root.
        rootReferenceTable().storeObjectValue(name.c_str(), root, FAttributes::kOwned, kAppend);
    }
    int32 objectCount = 0;
    if (!stream->readInt32(objectCount)) return false;
    for (int32 i = 0; i < objectCount; ++i)
    {
        String nameText;
        if (readText(*stream, nameText) != TextRead::kRead) return false;
        std::string name = text8Of(nameText);
        auto* stored = new FAttributes;
        if (!readList(*stored, instances, pending))
        {
            stored->release();
            return false;
        }
        // Root objects stay plain attribute lists here; no object is made or restored from them.
        rootObjectTable().storeObjectValue(name.c_str(), stored, FAttributes::kOwned, kAppend);
    }
    bindArchiveReferences(instances, pending);
    return true;
}

} // namespace Quelmarsh
