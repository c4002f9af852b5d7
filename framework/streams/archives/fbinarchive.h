#pragma once

#include "framework/streams/archives/fattributearchivebase.h"

#include <vector>

namespace Quelmarsh
{

class CmHashTable;
class CmLinkedList;
class FArchive;
class FXmlInstance;

// The binary form of an attribute list, little-endian like every framework stream:
//   list   int32 count, then per entry: the name (int32 count with the NUL, 0 for an
//          empty name; the bytes and a NUL), a uint16 type code (the value's type
//          bits & 0x30F) and the payload: 1 int64, 4 double, 8 the text (8-bit as the
//          name; UTF-16 as int32 UTF-8 bytes + 4, the UTF-8 bytes, a NUL and EF BB BF),
//          2 a uint16 object kind and its payload; other codes carry nothing and are
//          dropped on reading.
//   kinds  6 a nested list; 201 object list (int32 n, items 20 or 21); 5 sub-list
//          (int32 n lists); 2 and 3 integer and float lists; 4 text list (UTF-8 texts);
//          7 a block (int32 size, the bytes); 20 an object record (class name counted
//          with its NUL, uint64 identifier, the list the object stores); 21 a uint64
//          identifier of a record written before. Kinds 1, 8, 41, 101 and 108 of older
//          documents are read, never written.
// An object is written as a record the first time and as a reference after that;
// reading turns records into FXmlInstance proxies and references into FXmlReference
// proxies bound to the records read before them (one ahead of its record leads nowhere).
//
// Texts count at most 50000 bytes: a writer meeting a longer one fails the whole
// write, a reader refuses it (a refused name stays empty, a refused value fails the
// read, a refused text-list item comes back empty). Nesting deeper than kMaxNesting
// fails either way, and counts are never trusted beyond the bytes that arrive.
// Whatever was read before a failure stays in the list.
class FBinArchive : public FAttributeArchiveBase
{
public:
    enum ObjectKind : uint16
    {
        kArchivedObjects = 1,
        kIntList = 2,
        kFloatList = 3,
        kStringList = 4,
        kSubList = 5,
        kNestedList = 6,
        kBlock = 7,
        kArchivedObject = 8,
        kObjectRecord = 20,
        kObjectReference = 21,
        kUtf8StringList = 41,
        kNamedObjects = 101,
        kNamedObject = 108,
        kObjectList = 201,
    };

    static constexpr int32 kWriterTableBuckets = 256;
    static constexpr int32 kReaderTableBuckets = 50;
    static constexpr int32 kMaxNesting = 256;

    // The object archive reads the objects that older documents hold in its own form.
    FBinArchive(FStream* stream, int32 mode, FArchive* objectArchive = nullptr)
        : FAttributeArchiveBase(stream, mode), objectArchive(objectArchive)
    {
    }

    bool write(FAttributes& list);
    // Appends what it reads to the list, then binds the references.
    bool read(FAttributes& list);
    // The several-roots form: the root references (name, int64 identifier, and the
    // object record unless the object was written before), then the root objects
    // (name, the list the object stores).
    bool writeRoots();
    bool readRoots();

    bool writeList(FAttributes& list, CmHashTable& objects);
    bool readList(FAttributes& list, CmHashTable& instances, CmLinkedList& pending);
    bool writeObjectRecord(CmObject* object, CmHashTable& objects);
    // The caller owns the one reference; the instance table holds one of its own.
    FXmlInstance* readObjectRecord(CmHashTable& instances, CmLinkedList& pending);

private:
    bool writeObject(CmObject* object, CmHashTable& objects);
    bool writeRecordOrReference(CmObject* object, CmHashTable& objects);
    bool writeTypedList(CmObject* list, CmHashTable& objects);
    bool readObjectEntry(FAttributes& list, const char8* name, CmHashTable& instances, CmLinkedList& pending);
    bool readStringList(FAttributes& list, const char8* name, uint16 kind);
    bool readArchivedObjects(FAttributes& list, const char8* name, uint16 kind);
    bool readNamedObjects(FAttributes& list, const char8* name, uint16 kind, CmHashTable& instances,
                          CmLinkedList& pending);
    // A reference to a record read before, which it holds; a way back into a record
    // still being read holds it uncounted, so that a cycle is freed with its list.
    CmObject* makeReference(uint64 identifier, CmHashTable& instances, CmLinkedList& pending);

    FArchive* objectArchive;
    int32 depth = 0;
    // The identifiers of the records being read.
    std::vector<uint64> openRecords;
};

} // namespace Quelmarsh
