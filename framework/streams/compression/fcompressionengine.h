#pragma once

#include "base/fuid.h"
#include "cm/cmobject.h"

namespace Quelmarsh
{

class IBStream;

// Turns plain bytes into coded bytes written to an output stream. Owned by whoever
// created it and deleted through its destructor; not reference counted.
class ICompressor
{
public:
    virtual ~ICompressor() = default;

    // Level 0.0 (store) to 1.0 (smallest); negative picks the coder's default.
    // The output is borrowed and must outlive the coder.
    virtual bool init(IBStream* output, float level) = 0;
    // False when the coder or the output failed; nothing can be written after that.
    virtual bool write(const void* bytes, int32 count) = 0;
    // Completes the coded data; true only when it is complete and all of it was written.
    virtual bool finish() = 0;
    // Writes what is coded so far, up to a point from which decoding can go on.
    virtual bool flush() = 0;
};

// Reads coded bytes from an input stream and answers them decoded. Same ownership
// as ICompressor.
class IDecompressor
{
public:
    virtual ~IDecompressor() = default;

    // Reads the first coded bytes; false when there are none or the input fails.
    virtual bool init(IBStream* input) = 0;
    // The plain bytes produced (fewer only at the end of the coded data, 0 after
    // it); negative for corrupt or cut data and for a failing input.
    virtual int32 read(void* buffer, int32 count) = 0;
    virtual bool end() = 0;
    virtual bool canSeek() = 0;
    // -1 when the coder cannot seek.
    virtual int64 seek(int64 position, int32 mode) = 0;
};

// A compression method that the component registry creates by category; it makes
// coders and keeps no state, so one engine serves any number of streams.
// Every engine answers "FCompressionEngine" as its class name.
class FCompressionEngine : public CmObject
{
public:
    QM_DECLARE_CLASS(FCompressionEngine, CmObject)

    // Bits of getFlags.
    enum Flags : int32
    {
        kMayBeDefault = 1,
        // Applied to every entry of a resource container without a gain test.
        kAlwaysApply = 2,
    };

    static constexpr const char8* kCategory = "Compression Engine";

    FCompressionEngine() = default;

    // A plain engine, whatever the class it is asked of.
    FCompressionEngine* clone() const override { return new FCompressionEngine; }

    // New coders for the caller to delete, or null.
    virtual ICompressor* createCompressor() { return nullptr; }
    virtual IDecompressor* createDecompressor() { return nullptr; }
    // Leaves the id alone when the engine has none.
    virtual void getClassId(FUID& /*id*/) const {}
    virtual int32 getFlags() const { return kMayBeDefault; }
    // Slots kept free for later engine operations, so that the table of an engine
    // built against this one keeps its layout.
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
};

} // namespace Quelmarsh
