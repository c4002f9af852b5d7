/*
 * Keeps bytes in one contiguous block and serves reads, writes and seeks on it through a single
 * position. writeRaw calls extendTo while the end fits the capacity and setSize when it does not;
 * longer copies go through in steps that an int32 can count. The block is either owned, allocated
 * with malloc or realloc and released with free, or borrowed from a caller. A failed growth sets
 * allocationError, which makes writeRaw answer 0 until an assignment or detachData replaces the
 * flag.
 */
#include "framework/streams/fmemorystream.h"
#include "framework/streams/archives/fattributes.h"

#include "base/fbuffer.h"
#include "framework/streams/farchive.h"
#include "framework/streams/prefixedread.h"
#include "framework/streams/streamposition.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Quelmarsh
{

namespace
{

FUnknown* createMemoryStreamInterface()
{
    return static_cast<IMemoryStream*>(new FMemoryStream);
}

// The step that single raw calls take through content beyond int32.
constexpr int64 kRawStep = 1 << 30;

// The capacity that holds s bytes, or 0 when the rounding would overflow.
int64 roundedCapacity(int64 s)
{
    if (s > INT64_MAX - (FMemoryStream::kGrowthStep - 1)) return 0;
    // Rounds up to a whole step: 1 and 4096 give 4096, 4097 gives 8192.
    return (s + FMemoryStream::kGrowthStep - 1) / FMemoryStream::kGrowthStep * FMemoryStream::kGrowthStep;
}

} // namespace

MetaClass FMemoryStream::metaClassRecord("FMemoryStream", &createCmObject<FMemoryStream>, nullptr,
                                         &FStream::metaClassRecord);
// Creating an object by the interface id makes an empty memory stream.
static MetaClass memoryStreamInterfaceRecord(nullptr, &createMemoryStreamInterface, &IMemoryStream::iid);

// The view starts full, with the position at 0. size can be initialized from capacity because
// capacity is declared before it in the class.
FMemoryStream::FMemoryStream(void* block, int64 length)
    : memory(static_cast<uint8*>(block)), capacity(block ? std::max<int64>(length, 0) : 0), size(capacity),
      ownMemory(false)
{
}

// Starts from an empty owning stream and writes the content in, so a copy of a view owns its own
// block.
FMemoryStream::FMemoryStream(const FMemoryStream& other) : FStream(other)
{
    writeAll(other.memory, other.size);
}

FMemoryStream::~FMemoryStream()
{
    freeBlock();
}

FMemoryStream& FMemoryStream::operator=(const FMemoryStream& other)
{
    if (this == &other) return *this;
    freeBlock();
    memory = nullptr;
    capacity = size = position = 0;
    ownMemory = true;
    allocationError = false;
    setByteOrder(other.getByteOrder());
    writeAll(other.memory, other.size);
    return *this;
}

// The other stream is left owning a null block, which free accepts, so it can be destroyed or
// grown again.
FMemoryStream& FMemoryStream::operator=(FMemoryStream&& other) noexcept
{
    if (this == &other) return *this;
    freeBlock();
    memory = std::exchange(other.memory, nullptr);
    capacity = std::exchange(other.capacity, 0);
    size = std::exchange(other.size, 0);
    position = std::exchange(other.position, 0);
    ownMemory = std::exchange(other.ownMemory, true);
    allocationError = std::exchange(other.allocationError, false);
    setByteOrder(other.getByteOrder());
    return *this;
}

tresult FMemoryStream::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IMemoryStream::iid)
    {
        addRef();
        *object = static_cast<IMemoryStream*>(this);
        return kResultOk;
    }
    if (interfaceId == ISizeableStream::iid)
    {
        addRef();
        *object = static_cast<ISizeableStream*>(this);
        return kResultOk;
    }
    return FStream::queryInterface(interfaceId, object);
}

FMemoryStream* FMemoryStream::clone() const
{
    return new FMemoryStream(*this);
}

void FMemoryStream::freeBlock()
{
    if (ownMemory) std::free(memory);
}

void FMemoryStream::extendTo(int64 s)
{
    // Spare room may still hold old bytes after a shrink or clear. With size 10, setSize(4) and
    // then setSize(8) clears bytes 4 to 7. The caller must have made the capacity cover s.
    if (s > size) std::memset(memory + size, 0, static_cast<size_t>(s - size));
    size = s;
}

void FMemoryStream::setSize(int64 s)
{
    if (s <= 0)
    {
        freeBlock();
        memory = nullptr;
        capacity = size = position = 0;
        return;
    }
    // Taking the larger of s and the capacity keeps the block from shrinking: with capacity 8192,
    // a size of 100 changes just the size.
    int64 newCapacity = roundedCapacity(std::max(s, capacity));
    if (newCapacity > 0 && newCapacity == capacity)
    {
        extendTo(s);
        return;
    }
    if (memory && !ownMemory)
    {
        allocationError = true;
        return;
    }
    // An emptied view has no block left, so it gets past the check above and owns what is
    // allocated from here on.
    ownMemory = true;
    uint8* block = nullptr;
    if (newCapacity > 0)
    {
        // realloc leaves the old block intact when it fails, so a fresh malloc with a copy can
        // still be tried.
        block = static_cast<uint8*>(std::realloc(memory, static_cast<size_t>(newCapacity)));
        if (!block && memory && (block = static_cast<uint8*>(std::malloc(static_cast<size_t>(newCapacity)))))
        {
            std::memcpy(block, memory, static_cast<size_t>(std::min(newCapacity, capacity)));
            std::free(memory);
        }
    }
    if (!block)
    {
        // The old block is still ours: without it the stream is empty.
        std::free(memory);
        allocationError = true;
        memory = nullptr;
        capacity = size = position = 0;
        return;
    }
    memory = block;
    capacity = newCapacity;
    extendTo(s);
}

int64 FMemoryStream::readRaw(void* buffer, int32 count)
{
    if (!memory || count <= 0) return 0;
    if (position >= size)
    {
        position = size;
        return 0;
    }
    if (position < 0 || !buffer) return 0;
    // Compared as what remains, since the position may lie near the top of the range.
    const int64 n = std::min<int64>(count, size - position);
    std::memcpy(buffer, memory + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int64 FMemoryStream::writeRaw(const void* buffer, int32 count)
{
    int64 end = 0;
    // The end is worked out even for a count of 0 or less, taken as 0, so an empty write past the
    // end still extends the size. An end beyond int64 is refused before anything changes.
    if (allocationError || __builtin_add_overflow(position, std::max<int32>(count, 0), &end)) return 0;
    // An end past the capacity goes through setSize. Inside it extendTo is enough, which lets a
    // cleared view be filled again in the caller's block.
    if (end > size)
    {
        if (end > capacity)
            setSize(end);
        else
            extendTo(end);
    }
    if (!memory || allocationError || count <= 0 || !buffer || position < 0) return 0;
    // The source may lie inside the block itself.
    std::memmove(memory + position, buffer, static_cast<size_t>(count));
    position += count;
    return count;
}

int64 FMemoryStream::seek(int64 to, int32 mode)
{
    switch (mode)
    {
    case kSeekSet:
        position = to;
        break;
    case kSeekCur:
        position = saturatedSum(position, to);
        break;
    case kSeekEnd:
        // With size 10, an offset of -4 gives 6 and -20 gives -10; the result is not clamped at
        // the start.
        position = to < 0 ? size + to : size;
        break;
    default:
        break;
    }
    return position;
}

tresult FMemoryStream::getStreamSize(int64& result)
{
    result = size;
    return kResultOk;
}

tresult FMemoryStream::setStreamSize(int64 newSize)
{
    setSize(newSize);
    // The flag is sticky, so an earlier failure is answered here too, even when this size fitted.
    return allocationError ? kAllocationFailed : kResultOk;
}

bool FMemoryStream::writeAll(const uint8* bytes, int64 length)
{
    for (int64 done = 0; done < length;)
    {
        int32 step = static_cast<int32>(std::min(length - done, kRawStep));
        if (writeRaw(bytes + done, step) != step) return false;
        done += step;
    }
    return true;
}

bool FMemoryStream::copyFrom(FStream& source, uint32 count)
{
    // A position before the start or at the top of the range would make a size that
    // empties the block: such a copy is refused and the content stays.
    int64 end = 0;
    if (position < 0 || __builtin_add_overflow(position, int64(count), &end)) return false;
    setSize(end);
    if (!source.isTypeOf("FMemoryStream", true)) return FStream::copyFrom(source, count);
    auto& from = static_cast<FMemoryStream&>(source);
    // What the source still holds from its position: with count 100 and 60 bytes left, 60 go over,
    // the source moves on by 60 and the answer is false.
    int64 available = from.memory && from.position >= 0 ? std::max<int64>(from.size - from.position, 0) : 0;
    int64 taken = std::min<int64>(available, count);
    // The size already covers the bytes, so the block does not move while they go over.
    bool written = writeAll(from.memory + from.position, taken);
    from.seek(taken, kSeekCur);
    return written && taken == count;
}

bool FMemoryStream::copyTo(FStream& destination)
{
    if (position != 0) rewind();
    if (!memory) return size == 0;
    for (int64 done = 0; done < size;)
    {
        int32 step = static_cast<int32>(std::min(size - done, kRawStep));
        if (destination.writeRaw(memory + done, step) != step) return false;
        done += step;
    }
    return true;
}

bool FMemoryStream::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    int64 length = memory ? size : 0;
    // Refused before the prefix is written, since a longer content would have its length cut to 32
    // bits.
    if (!stream || length > int64(UINT32_MAX)) return false;
    if (!stream->writeInt32u(static_cast<uint32>(length))) return false;
    for (int64 done = 0; done < length;)
    {
        int32 step = static_cast<int32>(std::min(length - done, kRawStep));
        if (stream->writeRaw(memory + done, step) != step) return false;
        done += step;
    }
    return true;
}

bool FMemoryStream::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    uint32 count = 0;
    if (!stream || !stream->readInt32u(count)) return false;
    if (count == 0) return true;
    // The bytes arrive first, so a short archive leaves the content as it was.
    Buffer bytes;
    if (!readPrefixedBytes(*stream, count, bytes)) return false;
    setSize(count);
    if (size != count) return false;
    std::memcpy(memory, bytes.bytes(), count);
    rewind();
    return true;
}

bool FMemoryStream::truncate()
{
    if (!ownMemory) return false;
    if (capacity == size) return true;
    // A realloc to 0 bytes may free the block and answer null, which would look like the failure
    // below, so an empty stream frees it here.
    if (size == 0)
    {
        std::free(memory);
        memory = nullptr;
    }
    else if (auto* block = static_cast<uint8*>(std::realloc(memory, static_cast<size_t>(size))))
        memory = block;
    else
        return true; // the old block stays, with its spare room
    // The capacity may now lie off the 4096 steps, in which case the next setSize above 0
    // reallocates to a whole step.
    capacity = size;
    return true;
}

// The caller must read getSize first, because the size is 0 afterwards. Null comes back for a
// stream without a block or when the copy of a view cannot be allocated.
uint8* FMemoryStream::detachData()
{
    uint8* block = memory;
    if (!ownMemory && memory)
    {
        block = static_cast<uint8*>(std::malloc(static_cast<size_t>(std::max<int64>(size, 1))));
        if (block) std::memcpy(block, memory, static_cast<size_t>(size));
    }
    memory = nullptr;
    capacity = size = position = 0;
    ownMemory = true;
    allocationError = false;
    return block;
}

bool FMemoryStream::storeAttributes(FAttributes* attributes)
{
    return attributes && attributes->setBinary("Data", memory, uint32(size), false);
}

bool FMemoryStream::restoreAttributes(FAttributes* attributes, const char8* key)
{
    if (!attributes) return false;
    uint32 n = attributes->getBinarySize(key);
    setSize(n);
    if (n == 0) return true;
    if (size != int64(n)) return false;
    rewind();
    return attributes->getBinary(key, memory, n);
}

} // namespace Quelmarsh
