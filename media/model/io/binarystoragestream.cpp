/*
 * Implements a seekable stream directly on a caller's byte vector. Reads, writes and seeks share
 * one position, so reading back what was just written needs a seek first.
 */
#include "media/model/io/binarystoragestream.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh::MediaIO
{

IBStream* BinaryStorageStream::create(Structures::Int8List& bytes)
{
    return new BinaryStorageStream(bytes);
}

tresult BinaryStorageStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Reads are cut to what is left: with 10 bytes and position 8, a request for 5 copies 2 and
    // reports 2.
    const int64 available = int64(bytes.size()) - position;
    const int64 count = std::min<int64>(available, numBytes);
    // The count is also negative when the vector was shrunk below the position from outside.
    if (count < 0 || (count > 0 && !buffer)) return kResultFalse;
    if (count > 0) std::memcpy(buffer, bytes.data() + position, std::size_t(count));
    position += count;
    if (numBytesRead) *numBytesRead = int32(count);
    return kResultOk;
}

tresult BinaryStorageStream::write(const void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (numBytes > 0 && !buffer)) return kResultFalse;
    const int64 end = position + numBytes;
    // Grows only when needed, so overwriting keeps the tail: 3 bytes at position 4 of 10 leave the
    // size at 10.
    if (int64(bytes.size()) < end) bytes.resize(std::size_t(end));
    if (numBytes > 0) std::memcpy(bytes.data() + position, buffer, std::size_t(numBytes));
    position = end;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult BinaryStorageStream::seek(int64 offset, int32 mode, int64* result)
{
    const int64 size = int64(bytes.size());
    int64 base = 0;
    switch (mode)
    {
    case kSeekSet:
        break;
    case kSeekCur:
        base = position;
        break;
    case kSeekEnd:
        // Counts from the end: the target is the size plus the offset, so a
        // negative offset moves back from the end.
        base = size;
        break;
    default:
        return kResultFalse;
    }
    int64 target = 0;
    // The overflow test must come first, as the range test needs a valid sum. A target equal to
    // the size is allowed, which is where appending starts.
    if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > size) return kResultFalse;
    position = target;
    if (result) *result = target;
    return kResultOk;
}

tresult BinaryStorageStream::tell(int64* where)
{
    if (!where) return kInvalidArgument;
    *where = position;
    return kResultOk;
}

} // namespace Quelmarsh::MediaIO
