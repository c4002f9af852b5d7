#pragma once

#include "base/fobject.h"
#include "framework/services/itimestamper.h"

#include <atomic>
#include <memory>

namespace Quelmarsh
{

class IRingBuffer;

// Fixed-size records over a byte ring. The producer owns the write block and fixes
// the record size with its first block; the consumer owns the read block. A record
// goes into the ring only when the ring has room for all of it, so the ring never
// holds part of one. reset drops the unread records from the reading side only:
// the producer may go on writing meanwhile, and the record size stays.
class RingBufferAdapter : public FObject, public IHighPerformanceRingBuffer
{
public:
    QM_DECLARE_CLASS(RingBufferAdapter, FObject)

    // Takes over the caller's reference to the ring.
    explicit RingBufferAdapter(IRingBuffer* ring);
    ~RingBufferAdapter() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    void* getWriteBlock(uint32 size) override;
    bool commitWrite(int32 size) override;
    const void* readRecord(uint32& size) override;
    bool checkRead(int32 count) override { return count == lastReadCount; }
    int32 getFreeSpace() override;
    void reset() override;

private:
    IRingBuffer* ring;
    std::unique_ptr<uint8[]> writeBlock;
    std::atomic<uint32> recordSize{0};
    std::unique_ptr<uint8[]> readBlock;
    int32 lastReadCount = 0;
};

} // namespace Quelmarsh
