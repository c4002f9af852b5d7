/*
 * Moves bytes through a circular block of memory with one position for writing and one for
 * reading. write and fill share writeBytes, which cuts the count down to the free space and leaves
 * the wrapping copy to storeAt; read is a peek followed by a step of the read position. In these
 * calls a position is published only after the bytes have been copied, so the other thread never
 * acts on bytes still in transit.
 */
#include "cm/cmringbuffer.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

namespace
{

FUnknown* createRingInterface()
{
    return static_cast<IRingBuffer*>(new CmRingBuffer);
}

} // namespace

MetaClass CmRingBuffer::ringInterfaceRecord(nullptr, &createRingInterface, &IRingBuffer::iid);

CmRingBuffer::CmRingBuffer(int32 capacity)
{
    if (capacity > 0) setSize(capacity);
}

// An atomic cannot be copied, so each position is loaded and stored anew. The copy keeps the
// unread bytes, but memory and positions are taken one after another, so no thread may use the
// source meanwhile.
CmRingBuffer::CmRingBuffer(const CmRingBuffer& other)
    : CmObject(other), memory(other.memory), writePosition(other.writePosition.load()),
      readPosition(other.readPosition.load())
{
}

tresult CmRingBuffer::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IRingBuffer::iid)
    {
        addRef();
        *object = static_cast<IRingBuffer*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

CmRingBuffer* CmRingBuffer::clone() const
{
    return new CmRingBuffer(*this);
}

int32 CmRingBuffer::freeSpace() const
{
    uint32 size = memorySize();
    if (size == 0) return 0;
    uint32 w = writePosition.load(std::memory_order_acquire);
    uint32 r = readPosition.load(std::memory_order_acquire);
    // Adding size first keeps the unsigned difference from dropping below zero. With size 5, w = 3
    // and r = 1 this gives (1 + 5 - 3 - 1) % 5 = 2; available also gives 2, and together they make
    // the capacity 4.
    return static_cast<int32>((r + size - w - 1) % size);
}

int32 CmRingBuffer::available() const
{
    uint32 size = memorySize();
    if (size == 0) return 0;
    uint32 w = writePosition.load(std::memory_order_acquire);
    uint32 r = readPosition.load(std::memory_order_acquire);
    return static_cast<int32>((w + size - r) % size);
}

int32 CmRingBuffer::capacity() const
{
    return memorySize() == 0 ? 0 : static_cast<int32>(memorySize() - 1);
}

int32 CmRingBuffer::setSize(int32 capacity)
{
    // A negative capacity counts as 0, which still allocates the spare byte. Unread bytes are
    // dropped by the reset that follows.
    memory.setSize(static_cast<uint32>(std::max(capacity, 0)) + 1);
    reset();
    return 0;
}

void CmRingBuffer::reset()
{
    writePosition.store(0, std::memory_order_release);
    readPosition.store(0, std::memory_order_release);
}

uint32 CmRingBuffer::storeAt(uint32 at, const void* source, uint8 fillByte, uint32 count)
{
    uint32 size = memorySize();
    // The part up to the end of the memory; the rest goes to its start. With size 5, at = 3 and
    // count = 4, two bytes land at 3 and 4, two at 0 and 1, and the answer is 2.
    uint32 first = std::min(count, size - at);
    auto* from = static_cast<const uint8*>(source);
    if (from)
    {
        std::memcpy(memory.bytes() + at, from, first);
        std::memcpy(memory.bytes(), from + first, count - first);
    }
    else
    {
        std::memset(memory.bytes() + at, fillByte, first);
        std::memset(memory.bytes(), fillByte, count - first);
    }
    return (at + count) % size;
}

int32 CmRingBuffer::writeBytes(const void* source, uint8 fillByte, int32 count)
{
    int32 room = freeSpace();
    if (room == 0 || count <= 0) return 0;
    int32 stored = std::min(room, count);
    // Relaxed is enough here, because the writing thread itself made the last change to this
    // position.
    uint32 at = writePosition.load(std::memory_order_relaxed);
    writePosition.store(storeAt(at, source, fillByte, static_cast<uint32>(stored)),
                        std::memory_order_release);
    return stored;
}

int32 CmRingBuffer::write(const void* bytes, int32 count)
{
    return bytes ? writeBytes(bytes, 0, count) : 0;
}

int32 CmRingBuffer::fill(uint8 byte, int32 count)
{
    return writeBytes(nullptr, byte, count);
}

int32 CmRingBuffer::read(void* bytes, int32 count)
{
    int32 taken = peek(bytes, 0, count);
    if (taken > 0)
    {
        uint32 r = readPosition.load(std::memory_order_relaxed);
        readPosition.store((r + static_cast<uint32>(taken)) % memorySize(), std::memory_order_release);
    }
    return taken;
}

int32 CmRingBuffer::peek(void* bytes, int32 offset, int32 count) const
{
    int32 ready = available();
    if (!bytes || count <= 0 || offset < 0 || offset >= ready) return 0;
    uint32 size = memorySize();
    uint32 copied = static_cast<uint32>(std::min(ready - offset, count));
    uint32 at = (readPosition.load(std::memory_order_relaxed) + static_cast<uint32>(offset)) % size;
    uint32 first = std::min(copied, size - at);
    auto* to = static_cast<uint8*>(bytes);
    std::memcpy(to, memory.bytes() + at, first);
    std::memcpy(to + first, memory.bytes(), copied - first);
    return static_cast<int32>(copied);
}

int32 CmRingBuffer::writeOverwriting(const void* bytes, int32 count, bool overwrite)
{
    if (!bytes) return 0;
    if (!overwrite || freeSpace() >= count) return write(bytes, count);
    int32 ringCapacity = capacity();
    if (ringCapacity == 0) return 0;
    // Nothing old can survive, so the ring restarts empty and takes just the tail of the input.
    if (count >= ringCapacity)
    {
        reset();
        write(static_cast<const uint8*>(bytes) + (count - ringCapacity), ringCapacity);
        return count;
    }
    uint32 at = storeAt(writePosition.load(std::memory_order_relaxed), bytes, 0, static_cast<uint32>(count));
    writePosition.store(at, std::memory_order_release);
    // One past the write position means full. With size 5, w = 3, r = 1 and count = 3, bytes go to
    // 3, 4 and 0, w becomes 1 and r becomes 2: one old byte is lost and four are unread.
    readPosition.store((at + 1) % memorySize(), std::memory_order_release);
    return count;
}

} // namespace Quelmarsh
