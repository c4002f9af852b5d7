/*
 * Grows the output buffer in step with the bytes that arrive, after a first check against the
 * stream's size where bytesLeft finds one.
 */
#include "framework/streams/prefixedread.h"

#include "base/fbuffer.h"
#include "framework/streams/fstream.h"

#include <algorithm>

namespace Quelmarsh
{

namespace
{

// The bytes between the position and the end, or -1 when the stream cannot tell.
int64 bytesLeft(FStream& stream)
{
    ISizeableStream* sizeable = queryInterfaceOf<ISizeableStream>(static_cast<IBStream*>(&stream));
    if (!sizeable) return -1;
    int64 size = -1;
    bool known = sizeable->getStreamSize(size) == kResultOk;
    sizeable->release();
    int64 position = stream.tell();
    // A position past the end counts as 0 bytes left.
    return known && size >= 0 && position >= 0 ? std::max<int64>(0, size - position) : -1;
}

} // namespace

bool readPrefixedBytes(FStream& stream, uint32 length, Buffer& out)
{
    int64 left = bytesLeft(stream);
    if (left >= 0 && length > left) return false;

    uint32 done = 0;
    while (done < length)
    {
        // A length of 150000 is read in steps of 65536, 65536 and 18928.
        uint32 step = std::min(length - done, kPrefixedReadStep);
        if (!out.setSize(done + step)) return false;
        if (stream.readRaw(out.bytes() + done, static_cast<int32>(step)) != step) return false;
        done += step;
    }
    // For length 0 the loop does not run, and this call empties out.
    return out.setSize(length);
}

} // namespace Quelmarsh
