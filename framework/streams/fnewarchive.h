#pragma once

#include "base/tarray.h"
#include "framework/streams/farchive.h"

#include <unordered_map>

namespace Quelmarsh
{

class FFileType;

// An object read in this pass, found again by the offset of its size field. The
// archive holds count references on it. Until its restore is done no back reference
// may answer it: an object that held itself, directly or through its elements, would
// never be freed.
struct FLoadedCmObject
{
    int64 offset = 0;
    CmObject* object = nullptr;
    int16 count = 0;
    bool restored = false;

    bool operator==(const FLoadedCmObject& other) const { return offset == other.offset; }
    bool operator<(const FLoadedCmObject& other) const { return offset < other.offset; }
};

// A class record read in this pass, found again by the offset of its marker. A class
// this process does not know keeps a null record and version -1.
struct FLoadedFClass
{
    int64 offset = 0;
    const MetaClass* metaClass = nullptr;
    int16 version = 0;

    bool operator==(const FLoadedFClass& other) const { return offset == other.offset; }
    bool operator<(const FLoadedFClass& other) const { return offset < other.offset; }
};

// The binary object archive. An object goes out as a reference field of the
// reference width (32 or 64 bits; not stored, reader and writer agree on it):
//   0                  null
//   > 0                an object of this pass: the offset of its size field
//   -1                 a new class record: name, version, then size field and data
//   -2                 an ancestor record: name, version, then another reference field
//   top bit set        a class of this pass: the other bits are its marker's offset,
//                      which lies before this reference; then size field and data
// Names are length-prefixed 8-bit texts with their NUL, versions 16-bit, the size field
// unsigned 32-bit or signed 64-bit. Offsets count from the stream position at
// construction, so an archive may sit anywhere inside a larger stream.
//
// Reading keeps going past a bad object: each object read forgets the last error
// unless the stream failed, and an object that cannot be made or read leaves the
// stream after its data. One thread uses an archive for one pass.
class FNewArchive : public FArchive
{
public:
    // Mode 0 reads, any other value writes; wideReferences 1 gives 64-bit references.
    FNewArchive(FStream* stream, int32 mode, IArchiveErrorHandler* errorHandler, int32 wideReferences = 0);
    // Releases every object read as often as the archive holds it.
    ~FNewArchive() override;

    bool writeObjectAs(CmObject* object, bool trackReferences) override;
    // The object with a reference for the caller, or null. A null class name accepts
    // any registered class.
    CmObject* readObjectAs(const char8* className, int32 flag) override;
    // The version of the first class record of that name read so far; 0 without one.
    int32 getClassVersion(const char8* className) const override;
    // The archive releases the object once more when it dies; false for an object it
    // did not read.
    bool retainObject(CmObject* object) override;
    // The class part followed by a size field of 0.
    bool writeClass(const MetaClass* metaClass) override;
    // A class part and the size field after it; a class found sets the version.
    const MetaClass* readClass() override;

    // Objects read inside objects deeper than this are refused (-99).
    static constexpr int32 kMaxNesting = 256;

    int32 idSize() const { return wide() ? 8 : 4; }
    // One reference-width integer; 32-bit values are written signed and read back
    // sign-extended.
    bool writeId(int64 value);
    bool readId(int64& value);
    // Only values of 0 or more, 32-bit ones as unsigned.
    bool writeIdIfValid(int64 value);
    // False for a negative 64-bit value; a 32-bit one is read unsigned.
    bool readValidId(int64& value);

    // The type of the object files: extension "bin"; not in the type registry.
    static const FFileType& objectFileType();

    // Object files in the preferences folder (name without extension, "bin" added).
    // The file holds only what the top object stores, no class part and no size
    // field before it. A save goes to a new file renamed over the old one, owner-only;
    // a refused store or a failed write answers false and keeps the old file. In a
    // process that knows no preferences folder the file operations write nothing (a
    // save logs why) and find nothing.
    static bool saveObjectFile(const char16* name, CmObject* object, int32 wideReferences = 0);
    // Falls back to the file of that name in the application's Contents folder.
    static bool loadObjectFile(const char16* name, CmObject* object, int32 wideReferences = 0);
    static bool removeFile(const char16* name);
    static bool renameFile(const char16* oldName, const char16* newName);
    static bool fileExists(const char16* name);

private:
    // What a class part says: the class (null when none was found), the reference
    // value (an object back reference when positive), the class version and the
    // size of the object data that follows.
    struct ClassPart
    {
        const MetaClass* metaClass = nullptr;
        int64 reference = 0;
        int16 version = 0;
        int64 size = 0;
    };

    bool wide() const { return wideReferences == 1; }
    int64 offsetNow();
    // Records the object or class at the offset; -96 when the width cannot hold it.
    bool recordWritten(const void* key, int64 offset);
    // One class record, marker -1 or -2, recorded at its own offset.
    bool writeClassRecord(const MetaClass* metaClass, int64 marker);
    bool writeClassPart(const MetaClass* metaClass);
    // Following is set while reading a class record that a back reference points at
    // and that was not read yet: such a record is followed only once, so a damaged
    // archive cannot recurse or loop.
    const MetaClass* readClassPart(ClassPart& part, bool following);
    // The marker is the offset of the back reference itself: the record it names must
    // lie before it.
    const MetaClass* readBackReferencedClass(ClassPart& part, int64 marker, bool following);
    // Name, version and (for a new class) size of a class record, recorded at the
    // marker; false when the record cannot be read. An unknown class is recorded
    // with version -1.
    bool readClassRecord(ClassPart& part, int64 marker, bool withSize);
    // Passes the object data of a class that cannot be used; reports -98.
    const MetaClass* skipData(ClassPart& part, bool following);
    // Moves to the end of an object's data; -100 when the stream cannot get there.
    void seekTo(int64 position);
    CmObject* readNewObject(const ClassPart& part, const char8* className);
    CmObject* readBackReference(const ClassPart& part, const char8* className);

    int64 start;
    int32 nesting = 0;
    TOrderedArray<FLoadedCmObject> loadedObjects{-1};
    TOrderedArray<FLoadedFClass> loadedClasses{100};
    std::unordered_map<const void*, int64> written;
    int32 wideReferences;
};

} // namespace Quelmarsh
