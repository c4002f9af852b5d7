/*
 * Buffers a stream one block at a time, so that small reads and writes touch the stream below only
 * when a block is loaded, written back or left. Reads and writes call sync to get the block, copy
 * bytes through the buffer and then call advance, which moves the position and hands over to the
 * next block. Changed bytes gather in one run, which writeBack sends down. Since writeBack
 * computes its place from block, it has to run before block changes or the buffer is loaded again.
 */
#include "system/fs/bufferedfilehandle.h"

#include "system/fs/fstypes.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh::FS
{

namespace
{

// The stream's size, found without moving it; 0 when a step fails.
int64 sizeOf(IStream& stream)
{
    const int64 here = stream.tell();
    if (here < 0 || !stream.seek(0, 2)) return 0;
    const int64 size = stream.tell();
    if (!stream.seek(here) || size < 0) return 0;
    return size;
}

} // namespace

// blockSize is raised to at least 1 because seek divides by it. The initializers read this->inner
// and this->blockSize, as the parameter inner is already moved from and the parameter blockSize
// may still be 0.
BufferedFileHandle::BufferedFileHandle(std::shared_ptr<IStream> inner, uint64 blockSize)
    : inner(std::move(inner)), blockSize(std::max<uint64>(blockSize, 1)), buffer(this->blockSize, 0),
      writable((this->inner->mode() & kWrite) != 0), readable((this->inner->mode() & kRead) != 0)
{
    if (this->inner->isGood()) end = sizeOf(*this->inner);
}

BufferedFileHandle::~BufferedFileHandle()
{
    close();
}

// Inlined: it runs for every byte of getc and putc.
[[gnu::always_inline]] inline bool BufferedFileHandle::sync()
{
    if (loaded) return true;
    if (!inner->isOpen()) return false;
    load();
    return true;
}

void BufferedFileHandle::load()
{
    // With blocks of 4096 bytes and an end of 10000, block 2 starts at 8192 and only 1808 bytes
    // are asked for. A block past the end, or one of a write-only stream, is loaded with fill 0.
    const int64 start = int64(block * blockSize);
    fill = 0;
    if (readable && end > start && inner->seek(start))
        fill = inner->read(buffer.data(), std::min<uint64>(blockSize, uint64(end - start)));
    // A gap written over later holds zeros, as it does in the file.
    std::fill(buffer.begin() + std::ptrdiff_t(fill), buffer.end(), uint8(0));
    loaded = true;
}

bool BufferedFileHandle::writeBack()
{
    if (!isDirty()) return true;
    const uint64 count = dirtyEnd - dirtyBegin;
    const bool written = inner->seek(int64(block * blockSize + dirtyBegin)) &&
                         inner->write(buffer.data() + dirtyBegin, count) == count && inner->isGood();
    // Clean either way: failed bytes are not tried again, but the failure is kept.
    dirtyBegin = dirtyEnd = 0;
    if (!written) writeBackFailed = true;
    return written;
}

void BufferedFileHandle::forgetBlock()
{
    loaded = false;
    fill = 0;
}

// Inlined: it runs for every byte of getc and putc.
[[gnu::always_inline]] inline void BufferedFileHandle::store(const uint8* bytes, uint64 count)
{
    // With a run of 10 to 20, a write at 20 extends it, while one at 30 would leave a gap of
    // unchanged bytes in the run, so the old run goes out first. Callers keep offset + count
    // within the block.
    if (isDirty() && (offset > dirtyEnd || offset + count < dirtyBegin)) writeBack();
    std::memcpy(buffer.data() + offset, bytes, count);
    dirtyBegin = isDirty() ? std::min(dirtyBegin, offset) : offset;
    dirtyEnd = std::max(dirtyEnd, offset + count);
    fill = std::max(fill, offset + count);
}

// Inlined: it runs for every byte of getc and putc.
[[gnu::always_inline]] inline void BufferedFileHandle::advance(uint64 count)
{
    offset += count;
    position += int64(count);
    if (offset == blockSize)
    {
        // Write back, drop, then step on: the run belongs to the block being left. The result is
        // not needed here, since writeBack records a failure itself.
        writeBack();
        forgetBlock();
        offset = 0;
        ++block;
    }
    if (writable) end = std::max(end, position);
}

int32 BufferedFileHandle::getc()
{
    if (!sync() || offset >= fill) return -1;
    const int32 byte = buffer[offset];
    advance(1);
    return byte;
}

bool BufferedFileHandle::ungetc(int32 byte)
{
    // At offset 0 the previous byte lies in the block before, which is no longer held. The pushed
    // back byte is not marked changed, so it stays in memory and does not reach the file.
    if (byte == -1 || !loaded || offset == 0) return false;
    // A byte pushed back over one still to be written would go to the file with it.
    const bool pendingWrite = isDirty() && offset - 1 >= dirtyBegin && offset - 1 < dirtyEnd;
    if (pendingWrite && buffer[offset - 1] != uint8(byte)) return false;
    --offset;
    --position;
    buffer[offset] = uint8(byte);
    return true;
}

uint64 BufferedFileHandle::read(void* destination, uint64 count)
{
    auto* bytes = static_cast<uint8*>(destination);
    uint64 total = 0;
    while (total < count && sync())
    {
        // The offset can lie beyond fill after a seek, hence the test before subtracting. With
        // blocks of 8, a read of 5 at offset 6 takes 2 bytes, and after advance takes 3 from the
        // next block.
        const uint64 taken = std::min(count - total, offset < fill ? fill - offset : 0);
        if (taken == 0) break;
        std::memcpy(bytes + total, buffer.data() + offset, taken);
        total += taken;
        advance(taken);
    }
    return total;
}

bool BufferedFileHandle::putc(int32 byte)
{
    if (!sync()) return false;
    const uint8 value = uint8(byte);
    store(&value, 1);
    advance(1);
    // True means that the block took the byte; a failed write back shows in isGood and close.
    return true;
}

uint64 BufferedFileHandle::write(const void* source, uint64 count)
{
    const auto* bytes = static_cast<const uint8*>(source);
    uint64 total = 0;
    while (total < count && sync())
    {
        const uint64 taken = std::min(count - total, blockSize - offset);
        store(bytes + total, taken);
        total += taken;
        advance(taken);
    }
    return total;
}

bool BufferedFileHandle::seek(int64 distance, int32 origin)
{
    const int64 base = origin == 2 ? end : origin == 1 ? position : 0;
    int64 target = 0;
    // An overflowing or negative target is refused before any state changes.
    if (__builtin_add_overflow(base, distance, &target) || target < 0) return false;

    bool moved = true;
    const uint64 targetBlock = uint64(target) / blockSize;
    if (targetBlock != block)
    {
        // The order matters: the run is written under the old block number. The stream below is
        // moved even if that write failed, and the new position is taken in either case. Within
        // the same block, nothing is written or reloaded.
        moved = writeBack();
        block = targetBlock;
        forgetBlock();
        moved = inner->seek(int64(block * blockSize)) && moved;
    }
    position = target;
    offset = uint64(target) % blockSize;
    if (writable) end = std::max(end, position);
    return moved;
}

bool BufferedFileHandle::seek(int64 target)
{
    return seek(target, 0);
}

bool BufferedFileHandle::isEof() const
{
    if (inner->isEof()) return true;
    return !writable && position >= end;
}

int32 BufferedFileHandle::flush()
{
    const bool written = writeBack();
    // Dropping the block makes the next access read from the stream again; the position stays.
    forgetBlock();
    return inner->flush() == 0 && written ? 0 : -1;
}

bool BufferedFileHandle::close()
{
    if (!inner->isOpen())
    {
        // The stream below is shared and may have been closed elsewhere; changed bytes still held
        // then are lost, and the answer is false.
        const bool lost = isDirty();
        dirtyBegin = dirtyEnd = 0;
        return !lost && !writeBackFailed;
    }
    bool done = writeBack();
    // The call stands before && done so that flushing and closing still happen after an earlier
    // step failed.
    done = inner->flush() == 0 && done;
    done = inner->close() && done;
    forgetBlock();
    return done && !writeBackFailed;
}

} // namespace Quelmarsh::FS
