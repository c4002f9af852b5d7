#pragma once

#include "base/fbuffer.h"
#include "framework/streams/fstream.h"

namespace Quelmarsh
{

class CmBufferPool;
class FFileStream;

// A stream that works on another (inner) stream through one block-sized buffer. The
// inner stream is cut into blocks of the buffer's size; the buffer holds the block
// of the current position, reads fill it, writes change it in place, and a changed
// block goes back whole when the position leaves it, on flush and when the stream
// is destroyed. The inner stream therefore grows in whole blocks while writing;
// destruction cuts an inner file stream back to the logical end.
//
// A read-only stream stops seeking at the logical end; a writable one may go beyond.
// seek mode 2 is the logical end plus the offset. After a block failed to go back
// whole, every write answers -1 and isOk is false. A cancelled progress hook makes
// reads and writes answer -1. One thread uses a stream at a time.
class FBufferedStream : public FStream
{
public:
    QM_DECLARE_CLASS(FBufferedStream, FStream)

    // The block size is the buffer's capacity: the requested size rounded up to a
    // multiple of 4096, or what the pool hands out (at least the requested size).
    FBufferedStream(FStream* inner, uint32 blockSize, bool writable, CmBufferPool* pool = nullptr);
    ~FBufferedStream() override;

    // Answers its own stream faces; other queries go to the inner stream, and 1
    // without one.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FStream::addRef(); }
    uint32 release() override { return FStream::release(); }

    // A second buffered stream on the same inner stream with copies of the buffer and
    // of the state; answers the copy.
    FBufferedStream* clone() const override;
    bool rewind() override { return seek(0, kSeekSet) == 0; }
    void flush() override;
    void setProgressHook(ProgressHook* hook, int32 threshold) override;

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void* buffer, int32 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override { return position; }
    using FStream::seek;
    using FStream::tell;

    // Takes a reference on the new inner stream and starts at its position.
    void attach(FStream* stream);
    // The block size is not 0 and no block failed to go back.
    bool isOk() const { return blockSize() != 0 && !(flags & kWriteFailed); }
    // Moves the logical end back, not below the position; false otherwise.
    bool setEnd(int64 newEnd);
    int64 getEnd() const { return end; }
    uint32 blockSize() const { return buffer.getSize(); }

protected:
    FBufferedStream(const FBufferedStream& other);

    // Called at the start of each step of readRaw and writeRaw.
    virtual void prepareBlock(bool forRead);

    // From now on seek leaves the block alone: prepareBlock changes it.
    void setDoubleBuffered() { flags |= kDoubleBuffered; }
    bool isCanceled() const;
    // Reads the current block from the inner stream when the buffer holds nothing.
    void loadBlock();
    // Fills the target with the bytes of the block of that index that lie before the
    // logical end; the count read becomes its fill size.
    void readBlockInto(Buffer& target, int64 index);
    Buffer& blockBuffer() { return buffer; }
    int64 currentBlock() const { return block; }
    void setCurrentBlock(int64 index) { block = index; }
    CmBufferPool* bufferPool() const { return pool; }

private:
    enum Flags : uint16
    {
        kWritable = 1,
        kChanged = 2,
        kWriteFailed = 4,
        kDoubleBuffered = 8,
    };

    int64 blockStart() const { return block * static_cast<int64>(blockSize()); }

    FStream* inner = nullptr;
    Buffer buffer;
    int64 block = 0;
    int64 position = 0;
    int64 end = 0;
    int32 threshold = 0;
    uint16 flags = 0;
    ProgressHook* progressHook = nullptr;
    CmBufferPool* pool = nullptr;
};

// The block size createBufferedWriter uses: the requested size, unless the file knows
// its volume's block size b and the request is below b or no multiple of it, when b.
// A stream that is no file stream keeps the requested size.
uint32 bufferSizeFor(FStream* stream, uint32 requested);
// A new writable buffered stream over the file with that block size and no pool.
FBufferedStream* createBufferedWriter(FFileStream* file, uint32 requested);

} // namespace Quelmarsh
