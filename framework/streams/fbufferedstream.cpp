/*
 * Moves bytes between callers and an inner stream one block at a time. readRaw and writeRaw repeat
 * the same steps: prepareBlock, loadBlock where the inner stream has bytes, a copy within the
 * block, then seek to the advanced position. Unless the stream is double-buffered, seek also
 * changes the block: it flushes the old one, which empties the buffer, so the next loadBlock reads
 * anew. A fill size of 0 therefore stands for a block that is not loaded.
 */
#include "framework/streams/fbufferedstream.h"

#include "cm/cmbufferpool.h"
#include "framework/services/progresshook.h"
#include "framework/streams/ffilestream.h"
#include "framework/streams/streamposition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Quelmarsh
{

namespace
{

constexpr uint32 kBlockUnit = 4096;

// 5000 becomes 9095 / 4096 = 2 units, so 8192; 4096 stays as it is. 0 stays 0, and with that block
// size reads find nothing and writes are refused.
uint32 roundedBlockSize(uint32 requested)
{
    return (requested + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
}

} // namespace

FBufferedStream::FBufferedStream(FStream* stream, uint32 size, bool writable, CmBufferPool* bufferPool)
    : pool(bufferPool)
{
    if (pool)
        pool->get(buffer, size);
    else
        buffer.setSize(roundedBlockSize(size));
    // flush writes the whole block, so bytes that no write has set must be zero rather than
    // leftovers of a pooled buffer.
    buffer.fill(0);
    buffer.setFillSize(0);
    attach(stream);
    if (writable) flags |= kWritable;
}

FBufferedStream::FBufferedStream(const FBufferedStream& other)
    : FStream(other), buffer(other.buffer), block(other.block), position(other.position), end(other.end),
      threshold(other.threshold), flags(other.flags), progressHook(other.progressHook)
{
    buffer.setFillSize(other.buffer.getFillSize());
    // The copy holds its own reference. Its pool stays null, so its destructor puts no buffer
    // back.
    inner = other.inner;
    if (inner) inner->addRef();
}

FBufferedStream::~FBufferedStream()
{
    if (inner && (flags & kWritable))
    {
        // flush may lengthen the file to a whole block, so it has to come before the cut: with
        // blocks of 4096 and an end of 5000 the file grows to 8192 and is then truncated to 5000.
        flush();
        auto* file = dynamic_cast<FFileStream*>(inner);
        if (file && file->getSize() != end) file->truncate(end);
    }
    if (inner) inner->release();
    if (pool) pool->put(buffer);
}

FBufferedStream* FBufferedStream::clone() const
{
    return new FBufferedStream(*this);
}

tresult FBufferedStream::queryInterface(const FUID& interfaceId, void** object)
{
    // The stream's own faces stay its own: handing out the inner stream's would let a
    // caller read and write around the buffer.
    if (FStream::queryInterface(interfaceId, object) == kResultOk) return kResultOk;
    if (!inner) return kResultFalse;
    return inner->queryInterface(interfaceId, object);
}

void FBufferedStream::attach(FStream* stream)
{
    // The new stream is referenced before the old one is released, so attaching the same stream
    // again cannot destroy it in between.
    if (stream) stream->addRef();
    if (inner) inner->release();
    inner = stream;
    buffer.setFillSize(0);
    flags &= ~kChanged;
    if (!inner) return;
    setByteOrder(inner->getByteOrder());
    position = inner->tell();
    block = blockSize() ? position / blockSize() : 0;
    end = inner->seek(0, kSeekEnd);
    if (end != position) inner->seek(position, kSeekSet);
}

void FBufferedStream::setProgressHook(ProgressHook* hook, int32 newThreshold)
{
    progressHook = hook;
    threshold = newThreshold;
}

bool FBufferedStream::isCanceled() const
{
    return progressHook && progressHook->isCanceled();
}

bool FBufferedStream::setEnd(int64 newEnd)
{
    if (newEnd < position || newEnd > end) return false;
    end = newEnd;
    return true;
}

void FBufferedStream::prepareBlock(bool) {}

void FBufferedStream::flush()
{
    if ((flags & kChanged) && inner)
    {
        inner->seek(blockStart(), kSeekSet);
        if (inner->writeRaw(buffer.bytes(), static_cast<int32>(blockSize())) < blockSize())
            flags |= kWriteFailed;
        flags &= ~kChanged;
    }
    buffer.setFillSize(0);
    buffer.fill(0);
}

void FBufferedStream::loadBlock()
{
    if (buffer.getFillSize() == 0) readBlockInto(buffer, block);
}

void FBufferedStream::readBlockInto(Buffer& target, int64 index)
{
    target.setFillSize(0);
    // With blocks of 4096 and an end of 5000, block 1 starts at 4096 and wants 904 bytes; for
    // block 2 the count is negative and the target stays empty.
    const int64 start = index * static_cast<int64>(blockSize());
    const int64 wanted = std::min<int64>(end - start, blockSize());
    if (wanted <= 0 || !inner) return;
    inner->seek(start, kSeekSet);
    const int64 got = inner->readRaw(target.bytes(), static_cast<int32>(wanted));
    target.setFillSize(got > 0 ? static_cast<uint32>(got) : 0);
}

int64 FBufferedStream::readRaw(void* target, int32 size)
{
    if (isCanceled()) return -1;
    if (size < 1 || blockSize() == 0) return 0;
    auto* bytes = static_cast<uint8*>(target);
    int64 total = 0;
    int64 left = size;
    for (;;)
    {
        prepareBlock(true);
        loadBlock();
        const int64 offset = position % blockSize();
        const int64 fill = buffer.getFillSize();
        if (offset >= fill) return total;
        const int64 count = std::min(fill - offset, left);
        std::memcpy(bytes + total, buffer.bytes() + offset, static_cast<size_t>(count));
        total += count;
        left -= count;
        seek(position + count, kSeekSet);
        if (left <= 0) return total;
    }
}

int64 FBufferedStream::writeRaw(const void* source, int32 size)
{
    if (isCanceled()) return -1;
    if (size < 0)
    {
        flags |= kWriteFailed;
        return -1;
    }
    if (!(flags & kWritable) || (flags & kWriteFailed) || blockSize() == 0) return -1;
    // Bytes that would end beyond the range of positions have nowhere to go.
    if (position > std::numeric_limits<int64>::max() - size) return -1;
    const auto* bytes = static_cast<const uint8*>(source);
    int64 total = 0;
    int64 left = size;
    // Writing 10 bytes at position 4090 with blocks of 4096 puts 6 bytes into block 0, which goes
    // back when the position leaves it, and 4 at the start of block 1.
    while (left > 0)
    {
        prepareBlock(false);
        const int64 offset = position % blockSize();
        const int64 count = std::min<int64>(blockSize() - offset, left);
        // The bytes of the block that are not written keep the inner stream's.
        if (blockStart() < end) loadBlock();
        // Set after prepareBlock, whose flush would clear it, and before seek, where flush writes
        // back only a changed block.
        flags |= kChanged;
        std::memcpy(buffer.bytes() + offset, bytes + total, static_cast<size_t>(count));
        // The written bytes are readable at once, also when they run past what the
        // block held before.
        if (offset + count > buffer.getFillSize()) buffer.setFillSize(static_cast<uint32>(offset + count));
        total += count;
        left -= count;
        seek(position + count, kSeekSet);
        if (position > end) end = position;
        if (flags & kWriteFailed) return -1;
    }
    return total;
}

int64 FBufferedStream::seek(int64 offset, int32 mode)
{
    if (mode == kSeekSet)
        position = offset;
    else if (mode == kSeekCur)
        position = saturatedSum(position, offset);
    else if (mode == kSeekEnd)
        // The logical end plus the offset.
        position = saturatedSum(end, offset);
    if (position < 0) position = 0;
    if (!(flags & kWritable) && position > end) position = end;
    if (progressHook)
    {
        // With a divisor of 1024, a threshold of 100 and a hook value of 3, position 3100 is 28
        // away from 3072 and changes nothing; position 4096 is 1024 away and sets 4. The lower
        // limit of 1 prevents a division by zero.
        const int32 divisor = std::max(1, progressHook->getDivisor());
        if (std::llabs(static_cast<int64>(progressHook->getValue()) * divisor - position) > threshold)
            progressHook->setValue(static_cast<int32>(position / divisor));
    }
    if (flags & kDoubleBuffered) return position;
    if (blockSize() && position / blockSize() != block)
    {
        // flush finds the old block's place through block, so block may change only afterwards.
        flush();
        block = position / blockSize();
    }
    return position;
}

uint32 bufferSizeFor(FStream* stream, uint32 requested)
{
    auto* file = dynamic_cast<FFileStream*>(stream);
    const auto volumeBlock = file ? static_cast<uint32>(file->getBlockSize()) : 0;
    // With volume blocks of 4096, requests of 512 and 6000 both give 4096, while 8192 stays.
    if (volumeBlock != 0 && (requested < volumeBlock || requested % volumeBlock != 0)) return volumeBlock;
    return requested;
}

FBufferedStream* createBufferedWriter(FFileStream* file, uint32 requested)
{
    return new FBufferedStream(file, bufferSizeFor(file, requested), true);
}

} // namespace Quelmarsh
