#pragma once

#include "base/tarray.h"
#include "framework/streams/iarchiveerrorhandler.h"

#include <string>

namespace Quelmarsh
{

class CmObject;
class FStream;
class MetaClass;

// An object archive: a stream seen as a sequence of object graphs that Cm objects
// write and read through store and restore. It keeps the state every archive shares
// (stream, mode, the version of the class being read, the error handler, the status
// and every distinct error code met) and leaves the record format to its subclass.
// It neither opens nor closes its stream; one thread uses it for one pass.
class FArchive
{
public:
    enum ErrorCode : int32
    {
        kReferenceTooWide = -96,
        kBadClassSize = -97,
        kUnknownClass = -98,
        kBadObject = -99,
        // Sticky: no later error replaces it as the status.
        kStreamFailed = -100,
    };

    // Mode 0 reads, any other value writes. Stream and handler are not owned.
    FArchive(FStream* stream, int32 mode, IArchiveErrorHandler* errorHandler);
    virtual ~FArchive();
    FArchive(const FArchive&) = delete;
    FArchive& operator=(const FArchive&) = delete;

    // A new object with one reference for the caller, or null.
    virtual CmObject* readObject(const char8* className) { return readObjectAs(className, 1); }
    virtual bool writeObject(CmObject* object) { return writeObjectAs(object, true); }
    // With trackReferences an object written before goes out as a reference to it.
    virtual bool writeObjectAs(CmObject* object, bool trackReferences) = 0;
    // An object of the named class (any class for null); the flag is not used.
    virtual CmObject* readObjectAs(const char8* className, int32 flag) = 0;
    virtual int32 getVersion() const { return version; }
    virtual int32 getClassVersion(const char8* className) const;
    virtual bool retainObject(CmObject* object);
    virtual bool writeClass(const MetaClass* metaClass) = 0;
    virtual const MetaClass* readClass() = 0;

    FStream* getStream() const { return stream; }
    bool isReading() const { return mode == 0; }
    int32 getStatus() const { return status; }
    const TArray<int32>& getErrorCodes() const { return errorCodes; }

    // Records a stream that went bad (once); answers the status, 0 when the pass may go on.
    int32 checkStream();
    // Tells the handler, makes the code the status unless the stream failed before,
    // and lists the code when it is new.
    void reportError(int32 code, const char8* text = nullptr);

    // One string in the binary string form; the 8-bit result is UTF-8. The output
    // changes only when a string was read.
    bool readString(std::string& text);
    bool readString(std::u16string& text);
    // The 8-bit text is taken as UTF-8.
    bool writeString(const char8* text);
    bool writeString(const char16* text, int32 length);

    // Forgets the error of a record that a reader skips: the status goes back to 0
    // unless the stream failed. Reading passes start so too.
    void clearStatus()
    {
        if (status != kStreamFailed) status = 0;
    }

protected:
    void setVersion(int32 classVersion) { version = classVersion; }

    FStream* stream;
    int32 mode;
    int32 version = 0;
    IArchiveErrorHandler* errorHandler;
    int32 status = 0;
    TArray<int32> errorCodes{10};
};

// A process-wide list of functions to run once, in the order they were registered.
void registerCleanup(void (*function)());
void runCleanups();

} // namespace Quelmarsh
