/*
 * Reads a stream through a buffer so that small reads seldom reach the inner stream. The position
 * is the place the caller sees, while the inner stream is expected to stand further on by the
 * bytes still buffered; readInner restores this before it reads. Clones share the inner stream,
 * but each keeps its own position and its own reference.
 */
#include "framework/streams/fblockstreamreader.h"

#include "framework/streams/streamposition.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

FBlockStreamReader::FBlockStreamReader(FStream* stream, int32 bufferSize)
    : inner(stream), buffer(static_cast<uint32>(std::max(bufferSize, 0)))
{
    if (!inner) return;
    inner->addRef();
    setByteOrder(inner->getByteOrder());
    position = inner->tell();
}

FBlockStreamReader::FBlockStreamReader(const FBlockStreamReader& other)
    : FStream(other), inner(other.inner), buffer(other.buffer), position(other.position),
      bufferOffset(other.bufferOffset), bufferRemaining(other.bufferRemaining)
{
    // Each reader holds one reference and its destructor releases it, so the original and its
    // clones may go in any order.
    if (inner) inner->addRef();
}

FBlockStreamReader::~FBlockStreamReader()
{
    if (inner) inner->release();
}

FBlockStreamReader* FBlockStreamReader::clone() const
{
    return new FBlockStreamReader(*this);
}

void FBlockStreamReader::dropBuffer()
{
    bufferOffset = 0;
    bufferRemaining = 0;
}

int64 FBlockStreamReader::readInner(uint8* target, int64 count)
{
    // A clone shares the inner stream: whichever reader moved it last, it is put back
    // behind this reader's buffered bytes first.
    const int64 place = position + bufferRemaining;
    // With position 500 and 20 bytes still buffered, the inner stream has to stand at 520. If it
    // cannot be moved there, nothing is read.
    if (inner->tell() != place && inner->seek(place, kSeekSet) != place) return -1;
    return inner->readRaw(target, static_cast<int32>(count));
}

int64 FBlockStreamReader::readRaw(void* target, int32 size)
{
    if (size < 1 || !inner) return 0;
    auto* bytes = static_cast<uint8*>(target);
    int64 left = size;
    int64 total = std::min<int64>(bufferRemaining, left);
    std::memcpy(bytes, buffer.bytes() + bufferOffset, static_cast<size_t>(total));
    bufferOffset += static_cast<uint32>(total);
    bufferRemaining -= static_cast<int32>(total);
    left -= total;
    position += total;

    // Whole blocks go straight to the target without a second copy. With a capacity of 100, 30
    // bytes buffered and 250 wanted, 30 come from the buffer, 200 directly in two blocks, and the
    // last 20 through the buffer, which then keeps 80.
    while (left >= capacity() && capacity() > 0)
    {
        const int64 got = readInner(bytes + total, capacity());
        if (got <= 0) return total;
        total += got;
        left -= got;
        position += got;
    }
    while (left > 0 && capacity() > 0)
    {
        // Refilling overwrites nothing unread, because bytes can still be wanted here only when
        // the buffer has been used up.
        const int64 got = readInner(buffer.bytes(), capacity());
        // Both the end and a failure of the inner stream stop the read here, and the bytes already
        // delivered are still counted.
        if (got <= 0) return total;
        const int64 used = std::min(got, left);
        std::memcpy(bytes + total, buffer.bytes(), static_cast<size_t>(used));
        bufferOffset = static_cast<uint32>(used);
        bufferRemaining = static_cast<int32>(got - used);
        total += used;
        left -= used;
        position += used;
    }
    return total;
}

int64 FBlockStreamReader::seek(int64 offset, int32 mode)
{
    int64 target = 0;
    if (mode == kSeekSet)
        target = offset;
    else if (mode == kSeekCur)
        target = saturatedSum(position, offset);
    else
        return -1;
    // Both lie in the range, so a target before the start cannot make the distance wrap.
    if (target < 0) return -1;
    const int64 distance = target - position;

    if ((distance < 0 && -distance <= bufferOffset) || (distance >= 0 && distance <= bufferRemaining))
    {
        bufferOffset = static_cast<uint32>(bufferOffset + distance);
        bufferRemaining = static_cast<int32>(bufferRemaining - distance);
        position += distance;
        return position;
    }
    // If the inner seek then fails, the position is unchanged and the buffer empty, so the next
    // readInner brings the inner stream back to that position.
    dropBuffer();
    if (!inner) return -1;
    const int64 reached = inner->seek(target, kSeekSet);
    if (reached >= 0) position = reached;
    return reached;
}

void FBlockStreamReader::flush()
{
    dropBuffer();
    if (!inner) return;
    inner->flush();
    position = inner->tell();
}

} // namespace Quelmarsh
