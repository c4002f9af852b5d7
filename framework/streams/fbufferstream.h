#pragma once

#include "framework/streams/fstream.h"

namespace Quelmarsh
{

// A stream over a caller's Buffer, which must outlive it: the buffer's fill size is
// the position and its size the end of the data. Writes append through the buffer's
// put. Reading at the end puts the position back to 0, and seek mode 2 counts the
// offset backwards from the end; a position beyond the end is refused and the
// position stays.
class FBufferStream : public FStream
{
public:
    QM_DECLARE_CLASS(FBufferStream, FStream)

    explicit FBufferStream(Buffer& buffer) : buffer(&buffer) {}

    // Shares the same buffer.
    FBufferStream* clone() const override { return new FBufferStream(*this); }
    bool rewind() override;

    int64 readRaw(void* target, int32 size) override;
    int64 writeRaw(const void* source, int32 size) override;
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override;
    using FStream::seek;
    using FStream::tell;

private:
    FBufferStream(const FBufferStream& other) : FStream(other), buffer(other.buffer) {}

    // Grows the buffer to the target and makes it the fill size, when it fits.
    void moveTo(int64 target, bool grow);

    Buffer* buffer;
};

} // namespace Quelmarsh
