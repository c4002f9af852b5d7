/*
 * Turns stream calls into moves of the Buffer's fill size, so reading and writing share one
 * position, also across clones. seek changes it through moveTo and answers where the position
 * really ended up.
 */
#include "framework/streams/fbufferstream.h"

#include "base/fbuffer.h"
#include "framework/streams/streamposition.h"

#include <cstring>

namespace Quelmarsh
{

bool FBufferStream::rewind()
{
    return buffer->setFillSize(0);
}

int64 FBufferStream::readRaw(void* target, int32 count)
{
    if (count <= 0 || !target) return 0;
    int64 fill = buffer->getFillSize();
    int64 end = buffer->getSize();
    int64 n = count;
    // With a size of 100 and a fill of 90, a read of 20 gives 10 bytes; the next one finds nothing
    // left, answers 0 and puts the position back to 0.
    if (fill + n > end)
    {
        if (end - fill <= 0)
        {
            buffer->setFillSize(0);
            return 0;
        }
        n = end - fill;
    }
    std::memcpy(target, buffer->bytes() + fill, static_cast<size_t>(n));
    buffer->setFillSize(static_cast<uint32>(fill + n));
    return n;
}

int64 FBufferStream::writeRaw(const void* source, int32 count)
{
    if (count <= 0) return 0;
    return buffer->put(source, static_cast<uint32>(count)) ? count : 0;
}

void FBufferStream::moveTo(int64 target, bool grow)
{
    if (target < 0 || target > int64(UINT32_MAX)) return;
    if (grow) buffer->grow(static_cast<uint32>(target));
    buffer->setFillSize(static_cast<uint32>(target));
}

int64 FBufferStream::seek(int64 to, int32 mode)
{
    switch (mode)
    {
    case kSeekSet:
        moveTo(to, true);
        break;
    case kSeekCur:
        moveTo(saturatedSum(buffer->getFillSize(), to), true);
        break;
    case kSeekEnd:
        // Size 100 and offset 30 lead to 70; this mode does not grow the buffer.
        moveTo(saturatedDifference(buffer->getSize(), to), false);
        break;
    default:
        break;
    }
    return buffer->getFillSize();
}

int64 FBufferStream::tell()
{
    return buffer->getFillSize();
}

} // namespace Quelmarsh
