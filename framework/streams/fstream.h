#pragma once

#include "base/fstreamer.h"
#include "cm/cmobject.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/streams/ibstream.h"

namespace Quelmarsh
{

class Buffer;
class ProgressHook;

// The framework's abstract byte stream: a Cm object, a typed-value streamer (values
// little-endian unless the byte order says otherwise) and an IBStream face, so any
// stream can go to code that speaks only IBStream. Concrete streams implement the
// four raw operations: readRaw and writeRaw answer the bytes moved (0 at the end,
// negative on failure), seek the new absolute position (negative on failure), tell
// the position. What seek mode 2 does past the end is each stream's own rule.
// A stream also carries the file type of its content, empty until someone sets it.
// A stream is used by one thread at a time.
class FStream : public CmObject, public FStreamer, public virtual IBStream
{
public:
    QM_DECLARE_CM_CLASS(FStream, CmObject)

    // Both faces share the object's reference count.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    FStream* clone() const override = 0;
    // Back to the first byte; true when the stream got there.
    virtual bool rewind() = 0;
    // Writes out what is buffered.
    virtual void flush() {}
    // False when the stream cannot be used any more (lost memory and the like).
    virtual bool isValid() const { return true; }
    // Copies count bytes from the source's position to this one's in steps of 1024;
    // true when all of them were written.
    virtual bool copyFrom(FStream& source, uint32 count);
    // Copies this stream from its start to the destination's position; false at the
    // first short write.
    virtual bool copyTo(FStream& destination);
    // Streams that report progress override it; the plain stream reports nothing.
    virtual void setProgressHook(ProgressHook* hook, int32 threshold);

    // The IBStream face over the raw operations. A read or write that moves nothing
    // (or, for a write, too little) answers kResultFalse and leaves the count alone;
    // a seek with an unknown mode seeks from the start and hands out even a negative
    // position; tell without a place to answer is kInvalidArgument.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 position, int32 mode, int64* result) override;
    tresult tell(int64* position) override;

    int64 readRaw(void* buffer, int32 size) override = 0;
    int64 writeRaw(const void* buffer, int32 size) override = 0;
    int64 seek(int64 position, int32 mode) override = 0;
    int64 tell() override = 0;

    // Both streams read from their first bytes; true when they hold the same bytes.
    bool contentEquals(FStream& other);
    // Reads the next line (ended by any run of CR and LF, or the end of the stream)
    // into out: the text, a zero byte after it, the fill size its length. With trim the
    // blanks and tabs around the text are left out. False only at the end of the
    // stream. Needs a stream that can seek back.
    bool readLine(Buffer& out, bool trim);
    // The UTF-16 units in memory order, with the zero unit when asked; true when all
    // were written.
    bool writeString16(const char16* text, bool withTerminator);

    const FFileType& getFileType() const { return fileType; }
    void setFileType(const FFileType& type) { fileType.assign(type); }

    static bool copyFrom(FStream& destination, FStream& source, uint32 count)
    {
        return destination.copyFrom(source, count);
    }
    static bool copyTo(FStream& source, FStream& destination) { return source.copyTo(destination); }

    // The step of the copying and comparing operations.
    static constexpr int32 kCopyStep = 1024;

protected:
    FStream() = default;
    // A subclass's clone takes the byte order and the file type over.
    FStream(const FStream& other) : CmObject(other), FStreamer(other.getByteOrder()), fileType(other.fileType)
    {
    }

private:
    FFileType fileType;
};

} // namespace Quelmarsh
