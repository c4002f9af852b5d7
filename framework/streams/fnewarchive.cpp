/*
 * Writes object graphs into a stream as nested records and reads them back, replacing repeated
 * objects and classes by offsets. writeObjectAs puts out the class part, a size placeholder and
 * the object's own data, then patches the size; store may call it again for objects inside.
 * readObjectAs takes the class part, then readNewObject makes and restores the object or
 * readBackReference finds one read before. written maps addresses to offsets while writing;
 * loadedObjects and loadedClasses map offsets back while reading, so both sides must count from
 * the same point with the same width.
 */
#include "framework/streams/fnewarchive.h"

#include "base/classfactory.h"
#include "base/metaclass.h"
#include "cm/cmobject.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/streams/fstream.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace Quelmarsh
{

namespace
{
constexpr int64 kNewClass = -1;
constexpr int64 kAncestorClass = -2;
constexpr int64 kMax32 = std::numeric_limits<int32>::max();

struct FreeText
{
    void operator()(char8* text) const { std::free(text); }
};
using Text = std::unique_ptr<char8, FreeText>;

const MetaClass* findClass(const char8* name)
{
    ClassFactory* factory = ClassFactory::instance();
    return factory ? factory->findClass(name) : nullptr;
}
} // namespace

FNewArchive::FNewArchive(FStream* stream, int32 mode, IArchiveErrorHandler* errorHandler,
                         int32 wideReferences)
    : FArchive(stream, mode, errorHandler), start(stream ? stream->tell() : 0), wideReferences(wideReferences)
{
    written.max_load_factor(1.0f);
}

FNewArchive::~FNewArchive()
{
    for (int32 i = loadedObjects.total() - 1; i >= 0; --i)
    {
        FLoadedCmObject& record = loadedObjects.at(i);
        for (int16 n = 0; n < record.count; ++n)
            record.object->release();
    }
}

int64 FNewArchive::offsetNow()
{
    return stream->tell() - start;
}

bool FNewArchive::writeId(int64 value)
{
    // Narrowing keeps the bit pattern of a class reference: offset 16 with the top bit,
    // 0x80000010, goes out as -2147483632, and readId returns it as a negative value.
    return wide() ? stream->writeInt64(value) : stream->writeInt32(int32(value));
}

bool FNewArchive::readId(int64& value)
{
    if (wide()) return stream->readInt64(value);
    int32 narrow = 0;
    bool ok = stream->readInt32(narrow);
    value = narrow;
    return ok;
}

bool FNewArchive::writeIdIfValid(int64 value)
{
    if (value < 0) return false;
    return wide() ? stream->writeInt64(value) : stream->writeInt32u(uint32(value));
}

bool FNewArchive::readValidId(int64& value)
{
    if (wide()) return stream->readInt64(value) && value >= 0;
    uint32 narrow = 0;
    bool ok = stream->readInt32u(narrow);
    value = narrow;
    return ok;
}

bool FNewArchive::recordWritten(const void* key, int64 offset)
{
    // In 32 bits the top bit marks class references, so offsets must stay within the int32
    // maximum.
    if (offset < 0 || (!wide() && offset > kMax32))
    {
        reportError(kReferenceTooWide);
        return false;
    }
    // Keyed by address and without taking a reference: an object freed during the pass could leave
    // its address to another, which would then be written as a back reference. Tracked objects
    // must outlive the pass.
    written[key] = offset;
    return true;
}

bool FNewArchive::writeClassRecord(const MetaClass* metaClass, int64 marker)
{
    if (!recordWritten(metaClass, offsetNow())) return false;
    return writeId(marker) && stream->writeStr8(metaClass->getPersistentName()) &&
           stream->writeInt16(metaClass->getVersion());
}

bool FNewArchive::writeClassPart(const MetaClass* metaClass)
{
    if (auto found = written.find(metaClass); found != written.end())
    {
        const int64 topBit = wide() ? std::numeric_limits<int64>::min() : int64(0x80000000u);
        return writeId(found->second | topBit);
    }
    // Ancestors first, nearest first, up to the first one this pass wrote already.
    for (const MetaClass* parent = metaClass->getParent(); parent && !written.contains(parent);
         parent = parent->getParent())
        if (!writeClassRecord(parent, kAncestorClass)) return false;
    // Marker -1 comes last because it ends the run of -2 records for the reader. A new class C
    // with parents B and A goes out as B, A, C.
    return writeClassRecord(metaClass, kNewClass);
}

bool FNewArchive::writeObjectAs(CmObject* object, bool trackReferences)
{
    if (checkStream() != 0) return false;
    if (!object) return writeId(0);
    if (trackReferences)
        if (auto found = written.find(object); found != written.end()) return writeId(found->second);

    const MetaClass* metaClass = object->getMetaClass();
    // A failed class part leaves its error as the status, which stops the next write.
    writeClassPart(metaClass);

    const int64 sizeField = stream->tell();
    if (!writeIdIfValid(0)) return false;
    // Recorded before store runs, so an object reached again from its own data becomes a back
    // reference instead of endless recursion. The offset is above 0 because the class part lies
    // before it, which leaves 0 free for null.
    if (trackReferences && !recordWritten(object, sizeField - start)) return false;

    if (!object->store(this))
    {
        if (checkStream() != kStreamFailed) reportError(kStreamFailed, metaClass->getName());
        return false;
    }
    const int64 end = stream->tell();
    // Counts the data without the size field: with the field at 20, the end at 60 and 32-bit
    // references, 60 - 20 - 4 = 36.
    const int64 size = end - sizeField - idSize();
    if (!wide() && size > int64(std::numeric_limits<uint32>::max()))
    {
        // The 32-bit size field cannot hold it; a cut size would misplace every later read.
        reportError(kReferenceTooWide, metaClass->getName());
        return false;
    }
    if (size >= 0)
    {
        stream->seek(sizeField, 0);
        writeIdIfValid(size);
        stream->seek(end, 0);
    }
    return true;
}

bool FNewArchive::writeClass(const MetaClass* metaClass)
{
    if (!metaClass || checkStream() != 0) return false;
    return writeClassPart(metaClass) && writeIdIfValid(0);
}

bool FNewArchive::readClassRecord(ClassPart& part, int64 marker, bool withSize)
{
    Text name(stream->readStr8());
    if (!name || !stream->readInt16(part.version)) return false;
    if (withSize && !readValidId(part.size)) return false;
    part.metaClass = findClass(name.get());
    // Recorded all the same, with a null class, so later references to it can skip their data. An
    // unknown ancestor is not reported, as the object itself can still be made.
    if (!part.metaClass)
    {
        if (withSize) reportError(kUnknownClass, name.get());
        part.version = -1;
    }
    loadedClasses.add({marker, part.metaClass, part.version});
    return true;
}

const MetaClass* FNewArchive::readClassPart(ClassPart& part, bool following)
{
    int64 marker = offsetNow();
    part.version = 0;
    if (!readId(part.reference))
    {
        reportError(kStreamFailed);
        return nullptr;
    }
    // Each ancestor record is followed by another reference field, so the marker moves along with
    // the reference until one that is not -2 ends the run.
    while (part.reference == kAncestorClass)
    {
        ClassPart ancestor;
        marker = readClassRecord(ancestor, marker, false) ? offsetNow() : -1;
        if (marker < 0 || !readId(part.reference))
        {
            reportError(kStreamFailed);
            return nullptr;
        }
    }
    if (part.reference >= 0) return nullptr;
    if (part.reference != kNewClass) return readBackReferencedClass(part, marker, following);
    if (!readClassRecord(part, marker, true)) return nullptr;
    return part.metaClass ? part.metaClass : skipData(part, following);
}

const MetaClass* FNewArchive::readBackReferencedClass(ClassPart& part, int64 marker, bool following)
{
    // The mask drops the top bit and the sign extension: -2147483632 gives 16.
    const int64 offset =
        wide() ? (part.reference & std::numeric_limits<int64>::max()) : (part.reference & int64(0x7FFFFFFF));
    if (!readValidId(part.size))
    {
        reportError(kBadClassSize);
        return nullptr;
    }
    const int32 index = loadedClasses.indexOf({offset, nullptr, 0});
    if (index >= 0)
    {
        const FLoadedFClass& record = loadedClasses.at(index);
        part.metaClass = record.metaClass;
        if (!record.metaClass) return skipData(part, following);
        part.version = record.version;
        return record.metaClass;
    }
    // A record this pass has not met (inside data that was skipped): read it where it
    // lies, once. A record found that way that points elsewhere again is not followed,
    // and neither is one at or after the reference, where no writer puts it.
    if (following) return nullptr;
    if (offset >= marker) return skipData(part, following);
    const int64 here = stream->tell();
    const MetaClass* metaClass = nullptr;
    // A separate part, so the size read with the reference still describes the data at hand. The
    // excursion must end where it began, as that data follows.
    ClassPart there;
    if (stream->seek(start + offset, 0) == start + offset) metaClass = readClassPart(there, true);
    stream->seek(here, 0);
    if (!metaClass) return skipData(part, following);
    part.metaClass = metaClass;
    part.version = there.version;
    return metaClass;
}

const MetaClass* FNewArchive::skipData(ClassPart& part, bool following)
{
    // When following, the stream stands at another record and the caller moves it back, so the
    // data is left alone.
    if (!following)
    {
        const int64 from = stream->tell();
        int64 to = 0;
        if (__builtin_add_overflow(from, part.size, &to) || stream->seek(to, 0) != to) reportError(kStreamFailed);
    }
    part.metaClass = nullptr;
    // Reads as null afterwards, so the class reference is not looked up as an object.
    part.reference = 0;
    reportError(kUnknownClass);
    return nullptr;
}

void FNewArchive::seekTo(int64 position)
{
    if (stream->tell() != position && stream->seek(position, 0) != position) reportError(kStreamFailed);
}

CmObject* FNewArchive::readObjectAs(const char8* className, int32)
{
    if (mode != 0) return nullptr;
    clearStatus();
    if (checkStream() != 0) return nullptr;

    ClassPart part;
    if (readClassPart(part, false)) return readNewObject(part, className);
    if (checkStream() != 0) return nullptr;
    if (part.reference == 0) return nullptr;
    return readBackReference(part, className);
}

CmObject* FNewArchive::readNewObject(const ClassPart& part, const char8* className)
{
    const int64 dataStart = stream->tell();
    int64 dataEnd = 0;
    if (__builtin_add_overflow(dataStart, part.size, &dataEnd))
    {
        // No stream holds data that ends beyond the range of positions.
        reportError(kStreamFailed);
        return nullptr;
    }

    MetaClass::CreateFunction create = part.metaClass ? part.metaClass->getCreateFunction() : nullptr;
    FUnknown* made = create ? create() : nullptr;
    CmObject* object = castToObject<CmObject>(made);
    if (!object)
    {
        if (made) made->release();
        reportError(kBadObject, className);
        seekTo(dataEnd);
        return nullptr;
    }
    if (className && !object->isTypeOf(className, true))
    {
        reportError(kBadObject, object->isA());
        object->release();
        seekTo(dataEnd);
        return nullptr;
    }

    // Goes back over the size field to the number recordWritten kept: data at 24 with 32-bit
    // references gives 20 when start is 0.
    const int64 offset = dataStart - start - idSize();
    // Data that moved the stream back could name an offset again; and every level of
    // nesting costs stack.
    const bool admitted = nesting < kMaxNesting && loadedObjects.indexOf({offset, nullptr, 0}) < 0;
    // Added before restore with restored still false, so retainObject can find the object while
    // its data is read but back references cannot. The count of 1 takes over the creation
    // reference.
    if (admitted) loadedObjects.add({offset, object, 1});
    // Nested objects set versions of their own, so the outer one is put back once this object is
    // done.
    const int32 outerVersion = version;
    setVersion(part.version);
    ++nesting;
    const bool restored = admitted && object->restore(this);
    --nesting;
    setVersion(outerVersion);
    // Looked up again, because objects read inside this one may have shifted the entries.
    const int32 index = admitted ? loadedObjects.indexOf({offset, nullptr, 0}) : -1;
    if (!restored)
    {
        // Taken out before the release, so the destructor does not release the object again.
        if (index >= 0) loadedObjects.removeAt(index);
        reportError(kBadObject, object->isA());
        object->release();
        seekTo(dataEnd);
        return nullptr;
    }
    if (index >= 0) loadedObjects.at(index).restored = true;
    // One reference goes to the caller, the other stays with the archive until it dies.
    object->addRef();
    // Data that restore did not read, as a newer version may have written, is passed over here.
    seekTo(dataEnd);
    return object;
}

CmObject* FNewArchive::readBackReference(const ClassPart& part, const char8* className)
{
    if (part.reference > 0)
    {
        const int32 index = loadedObjects.indexOf({part.reference, nullptr, 0});
        if (index >= 0 && loadedObjects.at(index).restored)
        {
            CmObject* object = loadedObjects.at(index).object;
            if (!className || object->isTypeOf(className, true))
            {
                object->addRef();
                return object;
            }
        }
    }
    reportError(kBadObject, className);
    return nullptr;
}

const MetaClass* FNewArchive::readClass()
{
    ClassPart part;
    const MetaClass* metaClass = readClassPart(part, false);
    if (metaClass) setVersion(part.version);
    return metaClass;
}

int32 FNewArchive::getClassVersion(const char8* className) const
{
    if (!className) return 0;
    for (int32 i = 0; i < loadedClasses.total(); ++i)
    {
        // The archive stores getPersistentName, but the lookup here compares getName; classes that
        // were not found have a null record and are passed over.
        const FLoadedFClass& record = loadedClasses.at(i);
        if (record.metaClass && std::strcmp(record.metaClass->getName(), className) == 0)
            return record.version;
    }
    return 0;
}

bool FNewArchive::retainObject(CmObject* object)
{
    for (int32 i = loadedObjects.total() - 1; i >= 0; --i)
    {
        FLoadedCmObject& record = loadedObjects.at(i);
        if (record.object == object)
        {
            // No reference is taken here: the archive takes over one that the caller already
            // holds.
            ++record.count;
            return true;
        }
    }
    return false;
}

const FFileType& FNewArchive::objectFileType()
{
    // Made on the first call and shared by later ones.
    static const FFileType type(u"Quelmarsh BIN File", macTypeCode("DATA"), u"bin", u"bin");
    return type;
}

} // namespace Quelmarsh
