#pragma once

#include "framework/streams/fbufferedstream.h"

namespace Quelmarsh
{

// A buffered stream that keeps a second block for reading. When a write moves on to
// another block, the block it leaves is copied into the read buffer before it goes
// back, so reading it again needs no read of the inner stream; other blocks are read
// into the read buffer on demand. Blocks change only at the start of a read or write
// step, never in seek. The read buffer comes from and goes back to the same pool as
// the block buffer. It answers as an FBufferedStream.
class FDoubleBufferedStream : public FBufferedStream
{
public:
    FDoubleBufferedStream(FStream* inner, uint32 blockSize, bool writable, CmBufferPool* pool = nullptr);
    ~FDoubleBufferedStream() override;

    FDoubleBufferedStream* clone() const override;
    int64 readRaw(void* buffer, int32 size) override;

protected:
    FDoubleBufferedStream(const FDoubleBufferedStream& other);

    void prepareBlock(bool forRead) override;

private:
    // Serves the rest of the current block through the block buffer; the count, or the
    // buffered stream's answer when it moved nothing.
    int64 readCurrentBlock(uint8* target, int64 wanted);

    Buffer readBuffer;
    int64 readBlock = -1;
    int64 lastBlock = 0;
};

} // namespace Quelmarsh
