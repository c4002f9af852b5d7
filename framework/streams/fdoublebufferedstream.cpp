/*
 * Keeps a second buffer for reading beside the block being written, so that reads elsewhere do not
 * force that block out. readRaw serves lastBlock through the base class and other blocks from
 * readBuffer. seek only moves the position here; the base's block changes in prepareBlock, at the
 * next read or write that goes through the base.
 */
#include "framework/streams/fdoublebufferedstream.h"

#include "cm/cmbufferpool.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

FDoubleBufferedStream::FDoubleBufferedStream(FStream* stream, uint32 size, bool writable, CmBufferPool* pool)
    : FBufferedStream(stream, size, writable, pool), lastBlock(currentBlock())
{
    setDoubleBuffered();
    if (pool)
        pool->get(readBuffer, blockSize());
    else
        readBuffer.setSize(blockSize());
    readBuffer.setFillSize(0);
}

FDoubleBufferedStream::FDoubleBufferedStream(const FDoubleBufferedStream& other)
    : FBufferedStream(other), readBuffer(other.readBuffer), readBlock(other.readBlock),
      lastBlock(other.lastBlock)
{
    readBuffer.setFillSize(other.readBuffer.getFillSize());
}

FDoubleBufferedStream::~FDoubleBufferedStream()
{
    // The read buffer holds no unwritten bytes; a changed block is flushed by the base destructor,
    // which runs next.
    if (bufferPool()) bufferPool()->put(readBuffer);
}

FDoubleBufferedStream* FDoubleBufferedStream::clone() const
{
    return new FDoubleBufferedStream(*this);
}

void FDoubleBufferedStream::prepareBlock(bool forRead)
{
    if (blockSize() == 0) return;
    const int64 wanted = tell() / blockSize();
    if (wanted == currentBlock()) return;
    if (!forRead)
    {
        // The block being left is kept for reading. A block that was never loaded is
        // read first, so the copy holds its bytes and not an empty buffer.
        loadBlock();
        // Copied before flush, which empties the block buffer. The copy also replaces any older
        // one of the block about to be written. Going from block 0 to block 1 leaves readBlock at
        // 0 and lastBlock at 1.
        std::memcpy(readBuffer.bytes(), blockBuffer().bytes(), blockSize());
        readBuffer.setFillSize(blockBuffer().getFillSize());
        readBlock = currentBlock();
        lastBlock = wanted;
    }
    flush();
    setCurrentBlock(wanted);
}

int64 FDoubleBufferedStream::readCurrentBlock(uint8* target, int64 wanted)
{
    // Stops at the block's end, so the base class does not move on to the next block: at position
    // 4000 with blocks of 4096, a request for 500 reads at most 96.
    const int64 leftInBlock = blockSize() - tell() % blockSize();
    return FBufferedStream::readRaw(target, static_cast<int32>(std::min(wanted, leftInBlock)));
}

int64 FDoubleBufferedStream::readRaw(void* target, int32 size)
{
    if (isCanceled()) return -1;
    if (blockSize() == 0) return 0;
    auto* bytes = static_cast<uint8*>(target);
    int64 total = 0;
    int64 left = size;
    while (left > 0)
    {
        const int64 wanted = tell() / blockSize();
        if (wanted != readBlock)
        {
            if (wanted == lastBlock)
            {
                const int64 got = readCurrentBlock(bytes + total, left);
                if (got < 0) return got;
                if (got == 0) return total;
                total += got;
                left -= got;
                continue;
            }
            // Blocks that writing has left were flushed then, so the inner stream is the place to
            // read them from.
            readBlockInto(readBuffer, wanted);
            readBlock = wanted;
        }
        const int64 offset = tell() % blockSize();
        const int64 fill = readBuffer.getFillSize();
        if (offset >= fill) return total;
        const int64 count = std::min(fill - offset, left);
        std::memcpy(bytes + total, readBuffer.bytes() + offset, static_cast<size_t>(count));
        total += count;
        left -= count;
        seek(count, kSeekCur);
    }
    return total;
}

} // namespace Quelmarsh
