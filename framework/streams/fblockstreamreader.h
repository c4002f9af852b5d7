#pragma once

#include "base/fbuffer.h"
#include "framework/streams/fstream.h"

namespace Quelmarsh
{

// A forward reader over another (inner) stream that gathers small reads into reads of
// one buffer's capacity and passes large ones straight through: a read first takes what
// the buffer still holds, then reads whole capacity-sized pieces into the caller's
// memory, and fills the buffer once more for the rest.
//
// Read-only: writes answer 0. seek stays inside the buffer when the target lies among
// the bytes it holds (back to its first byte, forward to its last), else it seeks the
// inner stream and drops the buffer; seeking from the end is refused (-1). A clone has
// its own buffer and position on the same inner stream and puts the inner stream back
// where it needs it before each read, so both read on independently. One thread uses a
// reader at a time.
class FBlockStreamReader : public FStream
{
public:
    QM_DECLARE_CLASS(FBlockStreamReader, FStream)

    // Takes a reference on the inner stream and starts at its position.
    FBlockStreamReader(FStream* inner, int32 bufferSize);
    ~FBlockStreamReader() override;

    FBlockStreamReader* clone() const override;
    bool rewind() override { return seek(0, kSeekSet) == 0; }
    // Flushes the inner stream, drops the buffer and takes the inner stream's position.
    void flush() override;

    int64 readRaw(void* buffer, int32 size) override;
    int64 writeRaw(const void*, int32) override { return 0; }
    int64 seek(int64 position, int32 mode) override;
    int64 tell() override { return position; }
    using FStream::seek;
    using FStream::tell;

private:
    FBlockStreamReader(const FBlockStreamReader& other);

    int64 capacity() const { return buffer.getSize(); }
    void dropBuffer();
    // Reads from the inner stream at the reader's own place: the position plus what
    // the buffer still holds.
    int64 readInner(uint8* target, int64 count);

    FStream* inner = nullptr;
    Buffer buffer;
    int64 position = 0;
    uint32 bufferOffset = 0;
    int32 bufferRemaining = 0;
};

} // namespace Quelmarsh
