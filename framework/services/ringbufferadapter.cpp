/*
 * Moves whole records from one producer to one consumer without a lock of its own. The producer
 * calls getWriteBlock, fills the block and calls commitWrite; the consumer calls readRecord and
 * may call reset. Besides the ring, the two sides share the atomic record size, stored once with
 * release and loaded by the consumer with acquire.
 */
#include "framework/services/ringbufferadapter.h"

#include "base/iringbuffer.h"

#include <cstring>

namespace Quelmarsh
{

RingBufferAdapter::RingBufferAdapter(IRingBuffer* ring) : ring(ring) {}

RingBufferAdapter::~RingBufferAdapter()
{
    if (ring) ring->release();
}

tresult RingBufferAdapter::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IHighPerformanceRingBuffer::iid)
    {
        addRef();
        *object = static_cast<IHighPerformanceRingBuffer*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

void* RingBufferAdapter::getWriteBlock(uint32 size)
{
    if (!writeBlock)
    {
        if (size == 0) return nullptr;
        writeBlock = std::make_unique<uint8[]>(size);
        recordSize.store(size, std::memory_order_release);
        return writeBlock.get();
    }
    // Relaxed is enough here and in commitWrite, because only the producer stores the size. After
    // a first block of 64, a request for 40 clears bytes 40 to 63.
    const uint32 fixed = recordSize.load(std::memory_order_relaxed);
    if (size > fixed) return nullptr;
    // A shorter record leaves nothing of the previous one behind it.
    std::memset(writeBlock.get() + size, 0, fixed - size);
    return writeBlock.get();
}

bool RingBufferAdapter::commitWrite(int32 size)
{
    const uint32 fixed = recordSize.load(std::memory_order_relaxed);
    if (!ring || !writeBlock || size < 0 || uint32(size) > fixed) return false;
    // Only the consumer frees space meanwhile, so room seen now stays.
    if (ring->freeSpace() < int32(fixed)) return false;
    // The size argument is only checked; the full fixed length is written, so each record takes
    // the same number of bytes.
    return ring->write(writeBlock.get(), int32(fixed)) == int32(fixed);
}

const void* RingBufferAdapter::readRecord(uint32& size)
{
    const uint32 fixed = recordSize.load(std::memory_order_acquire);
    size = fixed;
    if (!ring || fixed == 0) return nullptr;
    if (!readBlock) readBlock = std::make_unique<uint8[]>(fixed);
    // The block is reused, so a returned record lasts until the next readRecord or reset.
    lastReadCount = ring->read(readBlock.get(), int32(fixed));
    return lastReadCount != 0 && uint32(lastReadCount) == fixed ? readBlock.get() : nullptr;
}

int32 RingBufferAdapter::getFreeSpace()
{
    return ring ? ring->freeSpace() : 0;
}

void RingBufferAdapter::reset()
{
    lastReadCount = 0;
    const uint32 fixed = recordSize.load(std::memory_order_acquire);
    if (!ring || fixed == 0) return;
    // What is there now is whole records; later ones are the producer's and stay.
    uint8 scratch[256];
    // The count is taken once, so a busy producer cannot prolong the loop. 600 waiting bytes leave
    // in reads of 256, 256 and 88.
    for (int32 left = ring->available(); left > 0;)
    {
        const int32 taken = ring->read(scratch, left < int32(sizeof scratch) ? left : int32(sizeof scratch));
        if (taken <= 0) break;
        left -= taken;
    }
    readBlock.reset();
}

} // namespace Quelmarsh
