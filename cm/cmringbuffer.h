#pragma once

#include "base/fbuffer.h"
#include "base/iringbuffer.h"
#include "cm/cmobject.h"

#include <atomic>

namespace Quelmarsh
{

// A byte ring of fixed capacity over memory of capacity + 1 bytes: one byte stays
// free, so equal positions mean empty. write moves only the write position and read
// only the read position, each after copying its bytes (release stores, acquire
// loads of the other side's position), so one writing and one reading thread need no
// lock. setSize, reset and an overwriting write move both positions: nobody else may
// use the ring meanwhile. A ring without memory holds nothing and takes nothing.
class CmRingBuffer : public CmObject, public IRingBuffer
{
public:
    QM_DECLARE_CLASS(CmRingBuffer, CmObject)

    // Capacity 0 leaves the ring without memory.
    explicit CmRingBuffer(int32 capacity = 0);

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    CmRingBuffer* clone() const override;

    int32 write(const void* bytes, int32 count) override;
    int32 read(void* bytes, int32 count) override;
    int32 freeSpace() const override;
    int32 available() const override;
    int32 capacity() const override;
    int32 setSize(int32 capacity) override;
    void reset() override;

    // Without overwrite, or when the bytes fit, a plain write. Otherwise all count
    // bytes go in over the oldest unread ones (only the last capacity bytes of a
    // longer input) and the ring is full afterwards; answers count.
    int32 writeOverwriting(const void* bytes, int32 count, bool overwrite);
    // Copies up to count bytes from offset bytes behind the read position without
    // consuming them; 0 when the offset is not below the available bytes.
    int32 peek(void* bytes, int32 offset, int32 count) const;
    // Writes count copies of the byte as far as there is room; answers the count.
    int32 fill(uint8 byte, int32 count);

    // The IRingBuffer class id creates an empty ring through the class factory.
    static MetaClass ringInterfaceRecord;

private:
    CmRingBuffer(const CmRingBuffer& other);

    uint32 memorySize() const { return memory.getSize(); }
    // Stores count bytes at the write position, wrapping at the end of the memory;
    // source null stores the fill byte. Answers the new write position.
    uint32 storeAt(uint32 at, const void* source, uint8 fillByte, uint32 count);
    int32 writeBytes(const void* source, uint8 fillByte, int32 count);

    Buffer memory;
    std::atomic<uint32> writePosition{0};
    std::atomic<uint32> readPosition{0};
};

} // namespace Quelmarsh
