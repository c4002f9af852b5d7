#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class CmObject;
class FAttributes;
class FStream;

// What the binary and XML attribute archives share: the stream they write or read
// (not owned; never closed here), the mode, and the two tables of named roots of the
// several-roots form: root references (objects written as records or references) and
// root objects (objects written as the attributes they store).
class FAttributeArchiveBase
{
public:
    enum Mode : int32
    {
        kReading = 0,
        kWriting = 1,
    };

    FAttributeArchiveBase(FStream* stream, int32 mode) : stream(stream), mode(mode) {}
    virtual ~FAttributeArchiveBase();
    FAttributeArchiveBase(const FAttributeArchiveBase&) = delete;
    FAttributeArchiveBase& operator=(const FAttributeArchiveBase&) = delete;

    // The tables only point at the objects; the caller keeps them alive.
    void addRootReference(const char8* name, CmObject* object);
    void addRootObject(const char8* name, CmObject* object);
    // The object behind a root reference (a proxy read is replaced by its object), of
    // that class or a derived one when a class name is given; the caller gets a
    // reference. Null when there is none.
    CmObject* getRootReference(const char8* name, const char8* className = nullptr);
    // Lets the object restore itself from the list read for the root object.
    bool restoreRootObject(const char8* name, CmObject* object);

    FStream* getStream() const { return stream; }
    int32 getMode() const { return mode; }

protected:
    FAttributes& rootReferenceTable();
    FAttributes& rootObjectTable();

    FAttributes* rootReferences = nullptr;
    FAttributes* rootObjects = nullptr;
    FStream* stream;
    int32 mode;
};

} // namespace Quelmarsh
